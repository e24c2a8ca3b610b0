// SPDX-License-Identifier: MIT
#ifndef PACE_H
#define PACE_H

#include <QString>
#include <QtGlobal>

#include <csignal>
#include <ctime>

// When the next datagram of a sequence may go. The window cannot
// acknowledge anything and the kernel drops what its socket cannot hold,
// so a sender keeps to an interval. Every duration is a 64-bit count of
// nanoseconds: a delay of hours must not wrap where `long` has 32 bits.
class Pace
{
public:
    // Never faster than this, whatever the delay asked for: in any span of
    // time, no more datagrams go than the span holds intervals, and one.
    static constexpr qint64 MinimumIntervalNs = 200000;
    // A restart makes the window rebuild and repaint its board; the
    // command after it waits at least this long.
    static constexpr qint64 AfterRestartNs = 20000000;

    explicit Pace(qint64 delayMs);

    qint64 intervalNs() const { return interval; }
    // How long to wait at `nowNs` before the next datagram; 0 for none.
    qint64 waitNs(qint64 nowNs) const;
    // A datagram went at `nowNs`. A producer slower than the pace is
    // followed as it goes, never caught up with in a burst; a datagram a
    // little late does not put off the ones after it.
    void sent(qint64 nowNs, bool restart);
    // The time `datagrams` more take, the first going at once.
    double secondsFor(double datagrams) const;

    static timespec toTimespec(qint64 ns);
    // Sleeps for `ns`, or until `stop` turns true; false when stopped.
    static bool sleep(qint64 ns, const volatile std::sig_atomic_t &stop);
    // A duration as a person reads it: "42 s", "3 min 20 s", "3 days 15 h".
    static QString durationText(double seconds);
    // A duration as a clock: "0:42", "1:03:20", "3 days 15:00:00".
    static QString clockText(double seconds);

private:
    qint64 interval;
    qint64 next = 0;
};

#endif // PACE_H
