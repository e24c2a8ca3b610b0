// SPDX-License-Identifier: MIT
#ifndef PLAYER_H
#define PLAYER_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstdio>

// Plays the window over UDP: sends commands to it, for a solve the moves
// of the standard solution and for a play the lines of a stream, at a
// pace the window can follow.
class Player
{
public:
    // The window cannot acknowledge anything, and the kernel drops what
    // its socket cannot hold: never send moves faster than this.
    static const int MinimumIntervalMicroseconds = 200;

    Player(const QHostAddress &host, quint16 port, int delayMs);

    bool send(const QByteArray &datagram);
    // Restarts with `disks` disks and moves them all from the left peg to
    // the right one.
    bool solve(int disks);
    // Sends the commands of a stream, one per line, as they are read, each
    // checked first on the model of the board. Returns the exit status.
    int play(FILE *input, bool strict);

private:
    // Sends one datagram of a paced sequence, waiting for its turn.
    bool sendPaced(const QByteArray &datagram);
    void reportProgress(bool last);

    QUdpSocket socket;
    QHostAddress host;
    quint16 port;
    qint64 intervalNs = 0;
    qint64 nextSendNs = 0;
    double sent = 0;
    double total = 0; // 0: not known beforehand
    QElapsedTimer clock;
    qint64 lastReportNs = 0;
    bool terminal = false;
};

#endif // PLAYER_H
