// SPDX-License-Identifier: MIT
#include "standardsolution.h"

#include <cmath>

bool StandardSolution::play(int disks, int from, int to, const MoveHandler &move)
{
    if (disks == 0)
        return true;
    // The pegs 0, 1 and 2 add up to 3, so going from 0 to 2 leaves 1 as the spare.
    const int spare = 3 - from - to;
    return play(disks - 1, from, spare, move) && move(from, to)
            && play(disks - 1, spare, to, move);
}

double StandardSolution::moveCount(int disks)
{
    return std::pow(2.0, disks) - 1;
}
