// SPDX-License-Identifier: MIT
#ifndef STANDARDSOLUTION_H
#define STANDARDSOLUTION_H

#include <functional>

// The shortest way to carry a tower from one peg to another: 2^n - 1
// moves, made one at a time so that even a tower of 100 disks never has
// its moves held in memory.
class StandardSolution
{
public:
    // Called with each move's source and destination peg; returning false
    // stops the solution there.
    using MoveHandler = std::function<bool(int source, int destination)>;

    // Returns false when the handler stopped it.
    static bool play(int disks, int from, int to, const MoveHandler &move);

    // 2^n - 1, as a double: it is far beyond any integer type at 100 disks.
    static double moveCount(int disks);
};

#endif // STANDARDSOLUTION_H
