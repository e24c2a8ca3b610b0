// SPDX-License-Identifier: MIT
#ifndef LOGLINES_H
#define LOGLINES_H

#include <QByteArray>

// The lines the window writes to standard error, spelt out here on the
// tests' side, so that the tests hold the program to them rather than to
// its own way of making them.
class LogLines
{
public:
    static QByteArray restart(const QByteArray &text, int count);
    static QByteArray move(const QByteArray &text, int source, int destination);
    static QByteArray refusal();
    // A restart with `disks` disks and the moves of the standard solution.
    static QByteArray solution(int disks);
};

#endif // LOGLINES_H
