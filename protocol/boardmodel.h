// SPDX-License-Identifier: MIT
#ifndef BOARDMODEL_H
#define BOARDMODEL_H

#include <QList>

#include <array>

#include "protocol.h"

// The rules of the puzzle as the window applies them, for a sender that
// wants to know beforehand what the window will make of its commands. It
// shares no code with the window's own board, so it can serve as an
// independent check of it.
class BoardModel
{
public:
    enum MoveResult {
        Moved,
        SourceEmpty,  // no disk on the source peg
        OntoNarrower, // the destination's top disk is narrower
        SamePeg       // source and destination are one peg
    };

    explicit BoardModel(int disks = Protocol::StartingDisks);

    void restart(int disks);
    MoveResult move(int source, int destination);
    // What move() would answer, with the board left as it is.
    MoveResult tryMove(int source, int destination) const;

    int disks() const { return diskCount; }
    // A peg's disks, bottom first; disk 0 is the widest.
    const QList<int> &peg(int peg) const { return pegs[size_t(peg)]; }
    // Every disk on the right peg.
    bool isSolved() const;

private:
    int diskCount = 0;
    std::array<QList<int>, Protocol::PegCount> pegs;
};

#endif // BOARDMODEL_H
