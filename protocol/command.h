// SPDX-License-Identifier: MIT
#ifndef COMMAND_H
#define COMMAND_H

#include <QByteArray>
#include <QString>

// One datagram, decoded, and the datagrams a sender makes. Decoding looks
// at nothing but the bytes it is given, so it runs without a socket.
class Command
{
public:
    enum Kind {
        None,    // not a command: dropped without a word
        Restart, // "RE" and a disk count
        Move     // "MV" and two peg digits
    };

    // `size` is what the socket reported: the bytes received, or -1 when
    // the read failed. Only the first Protocol::ReceiveSize bytes count.
    static Command decode(const char *data, qint64 size);
    // The same for a whole datagram as it was sent.
    static Command decode(const QByteArray &datagram);

    static QByteArray restart(int count);
    static QByteArray move(int source, int destination);

    // The debug line a carried-out command writes; moveResult is the move
    // rule's answer (1 moved, 0 refused). Empty for a dropped datagram.
    QString logLine(int moveResult = 1) const;

    Kind kind = None;
    bool endsPass = false; // stop reading datagrams until the next report
    int count = 0;
    int source = -1;
    int destination = -1;
    QString text; // the datagram up to its first NUL, byte for character
};

#endif // COMMAND_H
