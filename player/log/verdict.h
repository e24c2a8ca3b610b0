// SPDX-License-Identifier: MIT
#ifndef VERDICT_H
#define VERDICT_H

#include <QList>
#include <QString>

#include "tally.h"

// What a game came to, as a window's log tells it: the board and its
// counts, the refusals, and what else the log held. watch, test and
// replay speak from this one value, and check from the same counts of a
// stream it played on the model; none of them judges a log again.
struct Verdict {
    // A refusal: its line of the log, its place among the commands the
    // window took since the restart (the refused one is not named), and
    // the board it was refused on.
    struct Refusal {
        qint64 line = 0;
        qint64 restarts = 0; // before it
        qint64 command = 0;
        bool afterRestart = false;
        BoardModel board;
    };
    // The refusals kept to be reported; the count goes on beyond them.
    static constexpr int KeptRefusals = 20;

    Tally tally;
    qint64 lines = 0;      // lines of the log
    qint64 junk = 0;       // lines that are not the window's
    qint64 restarts = 0;
    qint64 strayMoves = 0; // moves the board as followed did not allow
    QList<Refusal> refusals;

    bool isSolved() const { return tally.isSolved(); }
    int disks() const { return tally.board().disks(); }
    // No restart, no move, no refusal: the window said nothing.
    bool loggedNothing() const;
    // Nothing refused, nothing the board does not allow, and solved.
    bool passed() const;
    // Why the last game may be short, when a lost datagram can explain it.
    QString lossHint() const;
    // The texts every command that reports a game says it in, each said
    // here once. "3 moves carried out, 1 refused":
    QString countsText() const;
    // "the board of 2 disks is solved, in 3 moves (the minimum is 3)", or
    // "the board of 2 disks is not solved":
    QString boardText() const;
    // check's and play's last word, of the stream played on the model:
    // "3 moves carried out, 0 refused; the board is solved, in the
    // minimum 3 moves".
    QString summary() const;
    // watch's last word, of a log: its lines, then what they did and the
    // board, or that the window said nothing.
    QString logSummary() const;
};

#endif // VERDICT_H
