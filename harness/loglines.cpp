// SPDX-License-Identifier: MIT
#include "loglines.h"

#include "standardsolution.h"

// Builds the expected log text by plain concatenation; solution() chains restart() and move() into
// the output of a whole game from peg 0 to peg 2.
QByteArray LogLines::restart(const QByteArray &text, int count)
{
    return text + " Restart the game with " + QByteArray::number(count) + " Disk(s) \n";
}

QByteArray LogLines::move(const QByteArray &text, int source, int destination)
{
    return text + " Move a disk from " + QByteArray::number(source) + " to "
            + QByteArray::number(destination) + " \n";
}

QByteArray LogLines::refusal()
{
    return "Error while moving \n";
}

QByteArray LogLines::solution(int disks)
{
    QByteArray lines = restart("RE" + QByteArray::number(disks), disks);
    StandardSolution::play(disks, 0, 2, [&](int source, int destination) {
        // A move from 0 to 2 adds "MV02 Move a disk from 0 to 2 " and a line end.
        lines += move("MV" + QByteArray::number(source) + QByteArray::number(destination), source,
                      destination);
        return true;
    });
    return lines;
}
