// SPDX-License-Identifier: MIT
#ifndef PLAYER_H
#define PLAYER_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

// Plays the window over UDP: sends commands to it and, for a solve, the
// moves of the standard solution at a pace the window can follow.
class Player
{
public:
    // The window cannot acknowledge anything, and the kernel drops what
    // its socket cannot hold: never send moves faster than this.
    static const int MinimumIntervalMicroseconds = 200;

    Player(const QHostAddress &host, quint16 port);

    bool send(const QByteArray &datagram);
    // Restarts with `disks` disks and moves them all from the left peg to
    // the right one, `delayMs` apart (0: as fast as is safe).
    bool solve(int disks, int delayMs);

private:
    bool sendMove(int from, int to);
    void reportProgress(bool last);

    QUdpSocket socket;
    QHostAddress host;
    quint16 port;
    qint64 intervalNs = 0;
    qint64 nextSendNs = 0;
    double moves = 0;
    double total = 0;
    QElapsedTimer clock;
    qint64 lastReportNs = 0;
    bool terminal = false;
};

#endif // PLAYER_H
