// SPDX-License-Identifier: MIT
#ifndef COMMAND_H
#define COMMAND_H

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include "protocol.h"

// One datagram, decoded, and the datagrams a sender makes. Decoding looks
// at nothing but the bytes it is given, so it runs without a socket.
class Command
{
public:
    enum Kind {
        None,    // not a command: dropped without a word; the pass goes on
        Restart, // "RE" and a disk count; the pass ends
        Move,    // "MV" and two peg digits
        BadMove  // "MV" with a bad or missing peg digit: nothing is done, the pass ends
    };

    // `size` is what the socket reported: the bytes received, or -1 when
    // the read failed. Only the first Protocol::ReceiveSize bytes count.
    static Command decode(const char *data, qint64 size);
    // The same for a whole datagram as it was sent.
    static Command decode(const QByteArray &datagram);

    static QByteArray restart(int count);
    static QByteArray move(int source, int destination);

    // Room for the longest line: ten bytes of text and a restart's words.
    struct LineBuffer {
        char16_t data[64];
    };

    // The debug line a carried-out command writes; moveResult is the move
    // rule's answer (1 moved, 0 refused). Empty for a dropped datagram.
    // Built only when a line is written, into the caller's buffer, so that
    // writing it allocates nothing: most datagrams of a busy stream are
    // moves whose text nobody would otherwise look at.
    QStringView logLine(int moveResult, LineBuffer &buffer) const;
    // The same line as a string of its own.
    QString logLine(int moveResult = 1) const;

    // The datagram up to its first NUL, byte for character.
    QLatin1String text() const { return QLatin1String(bytes, textSize); }

    Kind kind = None;
    // How many of the received bytes the window acted on: for a Restart, 2
    // plus the bytes the count scan took (white space, sign and digits when a
    // number was read; none when no number was read); for a Move, 4; for a
    // BadMove, 2 plus the good peg digit before the bad or missing one (2 or
    // 3); for None, 0. Never more than the received bytes (at most
    // Protocol::ReceiveSize), never past a NUL that ends the count text.
    int actedOn = 0;
    // Stop reading datagrams until the socket reports again.
    bool endsPass() const { return kind == Restart || kind == BadMove; }
    int count = 0;
    int source = -1;
    int destination = -1;

private:
    // The received bytes, kept as they came; text() reads them as Latin-1.
    char bytes[Protocol::ReceiveSize] = {};
    int textSize = 0;
};

#endif // COMMAND_H
