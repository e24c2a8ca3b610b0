// SPDX-License-Identifier: MIT
#ifndef PLAYER_H
#define PLAYER_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

#include <cstdio>

#include "pace.h"

// Plays the window over UDP: sends commands to it, for a solve the moves
// of the standard solution, for a play the lines of a stream and for a
// replay the commands a log records, at a pace the window can follow.
// Each operation returns the exit status.
class Player
{
public:
    enum Status {
        Done = 0,
        Failed = 1,   // sending failed, or the checks refused
        BadInput = 2, // bad usage, or input that cannot be read
    };

    Player(const QHostAddress &host, quint16 port, int delayMs);

    // Waits for Enter on `keys` (a terminal) before each command; "q"
    // stops.
    void setStep(FILE *keys) { stepKeys = keys; }

    int send(const QList<QByteArray> &datagrams);
    // Restarts with `disks` disks and moves them all from the left peg to
    // the right one.
    int solve(int disks);
    // Sends the commands of a stream, one per line, as they are read, each
    // checked first on the model of the board.
    int play(FILE *input, const QString &name, bool strict);
    // Sends again the commands that a window's log records.
    int replay(FILE *input, const QString &name);

    // What a game of `datagrams` takes at this pace, said before it starts
    // when it is longer than a minute.
    QString duration(double datagrams) const;

private:
    enum Outcome { Sent, Refused, Stopped, Interrupted, SendFailed };

    bool open();
    // Sends one datagram of a paced sequence, waiting for its turn (and
    // for Enter, when stepping).
    Outcome sendPaced(const QByteArray &datagram);
    Outcome sendAll(const QList<QByteArray> &datagrams);
    static const char *summaryPrefix(Outcome outcome);
    bool write(const QByteArray &datagram);
    // After the last datagram: did the kernel report that nothing listens?
    bool noneListening();
    bool waitForStep(const QByteArray &datagram);
    void announce(double datagrams);
    void reportProgress(bool last);
    void clearProgress();
    int end(Outcome outcome);
    QString address() const;

    QUdpSocket socket;
    QHostAddress host;
    quint16 port;
    Pace pace;
    FILE *stepKeys = nullptr;
    Outcome lastOutcome = Sent;
    double sent = 0;
    double total = 0; // 0: not known beforehand
    QElapsedTimer clock;
    qint64 lastReportNs = 0;
    bool terminal = false;
    bool progressShown = false;
    bool keepProgress = true; // the last progress line stays on the terminal
    bool isSolve = false; // progress counts moves, not the restart
};

#endif // PLAYER_H
