// SPDX-License-Identifier: MIT
#ifndef WATCH_H
#define WATCH_H

#include <QByteArray>
#include <QStringList>

#include <cstdio>

#include "boardmodel.h"

// Follows a window's log line by line: the board from its restarts and
// moves, the refusals with their line numbers, and whether and how well
// the board is solved. Lines that are not the window's pass through
// untouched. On a terminal the board is drawn below them and redrawn in
// place; elsewhere each refusal is one line, and the end one summary.
class Watch
{
public:
    Watch(FILE *output, bool terminal);

    // Reads `input` to its end; returns the exit status.
    int run(int input, const QString &name);

    // One line of the log, without its line end.
    void take(const QByteArray &line);
    // Draws the board again on a terminal, after what has been taken.
    void show();
    // The last word: the summary line, or the final board on a terminal.
    void finish();

private:
    QString status() const;
    void erase();

    FILE *output;
    bool terminal;
    BoardModel board;
    int lineNumber = 0;
    int moves = 0;
    int refusals = 0;
    int movesSinceRestart = 0;
    int refusalsSinceRestart = 0;
    bool solvedSaid = false;
    QByteArray pending; // lines to print above the board
    bool changed = true; // since the board was last drawn
    int shownLines = 0; // the board's lines now on the terminal
};

#endif // WATCH_H
