// SPDX-License-Identifier: MIT
#ifndef TALLY_H
#define TALLY_H

#include <QString>
#include <QtGlobal>

#include "boardmodel.h"

// What a game has come to, for a stream of commands and for a window's log
// alike: the moves carried out and refused, those since the latest
// restart, and the board they leave against the minimum 2^n - 1.
class Tally
{
public:
    void restart(int disks);
    // A move to be played on the board: carried out or refused by it.
    BoardModel::MoveResult move(int source, int destination);
    // A move the window carried out: counted as carried out even when
    // this board does not allow it (false), for a log tells what was done.
    bool carriedOut(int source, int destination);
    // A refusal the window wrote: the board stays as it is.
    void refusal();
    // A new window's board, as one starts: no restart line tells of it.
    void startAgain();

    const BoardModel &board() const { return model; }
    bool isSolved() const { return model.isSolved(); }
    bool hasRestarted() const { return restarted; }
    qint64 moves() const { return carried; }
    qint64 refusals() const { return refused; }
    qint64 movesSinceRestart() const { return carriedSinceRestart; }
    qint64 refusalsSinceRestart() const { return refusedSinceRestart; }

    // 2^n - 1 for the board's n disks, as a whole number.
    QString minimumText() const;

private:
    BoardModel model;
    qint64 carried = 0;
    qint64 refused = 0;
    qint64 carriedSinceRestart = 0;
    qint64 refusedSinceRestart = 0;
    bool restarted = false;
};

#endif // TALLY_H
