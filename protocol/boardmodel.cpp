// SPDX-License-Identifier: MIT
#include "boardmodel.h"

BoardModel::BoardModel(int disks)
{
    restart(disks);
}

// Clearing every peg first lets this run in the middle of a game. With 3 disks, the left peg then
// holds 0, 1, 2 from the bottom up.
void BoardModel::restart(int disks)
{
    diskCount = disks;
    for (QList<int> &disksOnPeg : pegs)
        disksOnPeg.clear();
    for (int i = 0; i < disks; ++i)
        pegs[0].append(i);
}

// The board changes only on Moved. Both pegs must be 0 to 2, as the array index is not checked.
BoardModel::MoveResult BoardModel::move(int source, int destination)
{
    const MoveResult result = tryMove(source, destination);
    if (result == Moved)
        pegs[size_t(destination)].append(pegs[size_t(source)].takeLast());
    return result;
}

BoardModel::MoveResult BoardModel::tryMove(int source, int destination) const
{
    const QList<int> &from = pegs[size_t(source)];
    const QList<int> &to = pegs[size_t(destination)];
    // Asked first, so an empty peg moved onto itself answers SamePeg, not SourceEmpty.
    if (source == destination)
        return SamePeg;
    if (from.isEmpty())
        return SourceEmpty;
    // A higher number is a narrower disk: 2 may not go onto 5.
    if (!to.isEmpty() && to.last() > from.last())
        return OntoNarrower;
    return Moved;
}

bool BoardModel::isSolved() const
{
    return pegs[2].size() == diskCount;
}
