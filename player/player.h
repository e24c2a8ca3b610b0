// SPDX-License-Identifier: MIT
#ifndef PLAYER_H
#define PLAYER_H

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QUdpSocket>

#include <cstdio>

#include "pace.h"
#include "rate.h"

// Plays the window over UDP: sends commands to it, for a solve the moves
// of the standard solution, for a play the lines of a stream and for a
// replay the commands a log records, at a pace the window can follow.
// Each operation returns the exit status; every summary counts what
// reached the socket, and nothing else.
class Player
{
public:
    Player(const QHostAddress &host, quint16 port, int delayMs);

    // Waits for Enter on `keys` (a terminal, read and written) before
    // each command; "q" stops.
    void setStep(FILE *keys) { stepKeys = keys; }

    int send(const QList<QByteArray> &datagrams);
    // Restarts with `disks` disks and moves them all from the left peg to
    // the right one.
    int solve(int disks);
    // Sends the commands of a stream read from `input`, one per line, as
    // they are read, each checked first on the model of the board.
    int play(int input, const QString &name, bool strict);
    // Sends again the commands that a window's log records.
    int replay(int input, const QString &name);

    // What a game of `datagrams` takes at this pace, said before it starts
    // when it is longer than a minute.
    QString duration(double datagrams) const;

private:
    enum Outcome { Sent, Refused, Stopped, Interrupted, SendFailed };

    bool open();
    // Sends one datagram of a paced sequence, waiting for its turn (and
    // for Enter, when stepping, with `note` said of it).
    Outcome sendPaced(const QByteArray &datagram, const QString &note = QString());
    Outcome sendAll(const QList<QByteArray> &datagrams, const QHash<int, QString> &notes = {});
    static const char *summaryPrefix(Outcome outcome);
    bool write(const QByteArray &datagram);
    // After the last datagram: did the kernel report that nothing listens?
    bool noneListening();
    bool waitForStep(const QByteArray &datagram, const QString &note);
    void announce(double datagrams, const char *one, const char *more);
    void reportProgress(bool last);
    void clearProgress();
    int end(Outcome outcome);
    QString address() const;

    QUdpSocket socket;
    QHostAddress host;
    quint16 port;
    Pace pace;
    Rate rate;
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
