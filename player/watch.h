// SPDX-License-Identifier: MIT
#ifndef WATCH_H
#define WATCH_H

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdio>

#include "tally.h"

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

    // A refusal: its line of the log, and its place among the commands
    // the window took since the restart (the refused one is not named).
    struct Refusal {
        qint64 line;
        qint64 command;
    };

    // What the log came to, once it has been read.
    const Tally &result() const { return tally; }
    const QList<Refusal> &refusalsSeen() const { return refusals; }
    bool passed() const;
    // Why the last game may be short, when a lost datagram can explain it.
    QString lossHint() const;

private:
    // One line of the log, without its line end: its first bytes and its
    // whole length.
    void take(const QByteArray &head, qint64 size);
    void takeMove(int source, int destination);
    // Draws the board again on a terminal, after what has been taken;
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
    Tally tally;
    QList<Refusal> refusals;
    qint64 lineNumber = 0;
    qint64 strayMoves = 0; // moves the board as followed did not allow
    bool solvedSaid = false;
    QByteArray pending; // lines to print above the board
    bool changed = true; // since the board was last drawn
    int shownLines = 0; // the board's lines now on the terminal
    int writeError = 0;
};

#endif // WATCH_H
