// SPDX-License-Identifier: MIT
#ifndef WATCH_H
#define WATCH_H

#include <QByteArray>

#include <cstdio>

#include "logfollower.h"

// Follows a window's log line by line: the board from its restarts and
// moves, the refusals with their line numbers, and whether and how well
// the board is solved. Lines that are not the window's pass through
// untouched. On a terminal the board is drawn below them and redrawn in
// place, never wider than the terminal; elsewhere each refusal is one
// line, and the end one summary. The log passes when nothing was refused
// and its last board is solved.
class Watch
{
public:
    Watch(FILE *output, bool terminal);

    // Reads `input` to its end; returns the exit status.
    int run(int input, const QString &name);

    // What the log came to, once it has been read.
    const Verdict &verdict() const { return follower.verdict(); }

private:
    // One line of the log, without its line end: its first bytes and its
    // whole length.
    void showLine(const QByteArray &head, qint64 size);
    // Draws the board again on a terminal, after what has been shown;
    // false when the output cannot be written.
    bool show();
    // The last word: the summary line, or the final board on a terminal.
    bool finish();
    QString status() const;
    QString picture(int width) const;
    void erase();
    bool written();

    FILE *output;
    bool terminal;
    LogFollower follower;
    QByteArray pending; // lines to print above the board
    bool changed = true; // since the board was last drawn
    int shownLines = 0; // the board's lines now on the terminal
    int writeError = 0;
};

#endif // WATCH_H
