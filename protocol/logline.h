// SPDX-License-Identifier: MIT
#ifndef LOGLINE_H
#define LOGLINE_H

#include <QByteArray>

// One line of the window's log, read back: a restart, a move, a refusal,
// or a line that is not the window's (a toolkit warning, say).
class LogLine
{
public:
    enum Kind { Other, Restart, Move, Refusal };

    // `line` without its line end, in the local 8-bit encoding the window
    // writes.
    static LogLine parse(const QByteArray &line);

    // The datagram that makes the window write this restart or move line
    // again, or empty when no datagram does (its text cannot be sent as
    // it is written, for instance).
    QByteArray datagram() const;

    Kind kind = Other;
    QByteArray text; // a restart's or move's datagram text, as logged
    int count = 0;
    int source = -1;
    int destination = -1;
    QByteArray line;
};

#endif // LOGLINE_H
