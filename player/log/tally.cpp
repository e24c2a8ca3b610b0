// SPDX-License-Identifier: MIT
#include "tally.h"

#include "standardsolution.h"

// Keeps the score of a game beside its board model: the totals run on through the whole game,
// while restart() and startAgain() set a second pair of counts back to zero.
void Tally::restart(int disks)
{
    model.restart(disks);
    restarted = true;
    carriedSinceRestart = refusedSinceRestart = 0;
}

void Tally::startAgain()
{
    // The restarted flag keeps its value here, unlike in restart(), and so do the totals.
    model.restart(Protocol::StartingDisks);
    carriedSinceRestart = refusedSinceRestart = 0;
}

BoardModel::MoveResult Tally::move(int source, int destination)
{
    const BoardModel::MoveResult result = model.move(source, destination);
    if (result == BoardModel::Moved) {
        ++carried;
        ++carriedSinceRestart;
    } else {
        refusal();
    }
    return result;
}

bool Tally::carriedOut(int source, int destination)
{
    const bool allowed = model.move(source, destination) == BoardModel::Moved;
    ++carried;
    ++carriedSinceRestart;
    return allowed;
}

void Tally::refusal()
{
    ++refused;
    ++refusedSinceRestart;
}

QString Tally::minimumText() const
{
    // Far beyond 32 bits at 100 disks: a double, shown with every digit.
    return QString::number(StandardSolution::moveCount(model.disks()), 'f', 0);
}
