// SPDX-License-Identifier: MIT
#ifndef SENDER_H
#define SENDER_H

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstdio>

#include "pace.h"
#include "rate.h"

// Sends datagrams to the window at a pace it can follow: one at a time,
// waiting for its turn (and for Enter, when stepping), with a progress
// line on a terminal. What to send is the caller's; the counts say what
// reached the socket, and nothing else.
class Sender
{
public:
    enum Outcome { Sent, Refused, Stopped, Interrupted, SendFailed };

    Sender(const QHostAddress &host, quint16 port, int delayMs);

    // Waits for Enter on `keys` (a terminal, read and written) before
    // each datagram; "q" stops.
    void setStep(FILE *keys) { stepKeys = keys; }
    // How many datagrams the run has, for its progress (0: not known).
    // A solve's progress counts its moves, not the restart before them.
    void setTotal(double datagrams, bool countsMoves = false);
    // Whether the last progress line stays on the terminal at the end.
    void setKeepProgress(bool keep) { keepProgress = keep; }

    // Sends one datagram in its turn, `note` said of it when stepping.
    Outcome send(const QByteArray &datagram, const QString &note = QString());
    // After the last datagram: hears whether anything listened, settles
    // the progress line and returns the exit status for `outcome`.
    int finish(Outcome outcome);
    // Clears the progress line, before a line of the caller's own.
    void clearProgress();

    double sent() const { return sentCount; }
    double elapsedSeconds() const { return clock.nsecsElapsed() / 1e9; }
    bool isTerminal() const { return terminal; }
    void setTerminal(bool shown) { terminal = shown; }
    // "interrupted: ", "stopped: " or nothing, for a run's summary line.
    static const char *summaryPrefix(Outcome outcome);

    // What `datagrams` take at this pace, and the same said beforehand
    // when it is longer than a minute.
    QString duration(double datagrams) const;
    double secondsFor(double datagrams) const { return pace.secondsFor(datagrams); }
    void announce(double datagrams, const char *one, const char *more);

private:
    bool open();
    bool write(const QByteArray &datagram);
    // After the last datagram: did the kernel report that nothing listens?
    bool noneListening();
    bool waitForStep(const QByteArray &datagram, const QString &note);
    void reportProgress(bool last);
    QString address() const;

    QUdpSocket socket;
    QHostAddress host;
    quint16 port;
    Pace pace;
    Rate rate;
    FILE *stepKeys = nullptr;
    Outcome lastOutcome = Sent;
    double sentCount = 0;
    double total = 0; // 0: not known beforehand
    QElapsedTimer clock;
    qint64 lastReportNs = 0;
    bool terminal = false;
    bool progressShown = false;
    bool keepProgress = true;
    bool countsMoves = false;
};

#endif // SENDER_H
