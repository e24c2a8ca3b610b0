// SPDX-License-Identifier: MIT
#include "pace.h"

#include <cerrno>
#include <cmath>

Pace::Pace(qint64 delayMs)
    : interval(qMax(delayMs * 1000000, MinimumIntervalNs))
{
}

qint64 Pace::waitNs(qint64 nowNs) const
{
    return qMax<qint64>(0, next - nowNs);
}

void Pace::sent(qint64 nowNs, bool restart)
{
    // A datagram late by less than an interval was held back by the sleep
    // and the system call, not by its producer: the next one keeps to the
    // schedule, or every such delay would come off the rate. Later than
    // that, the producer was slow, and is followed from now on.
    if (restart)
        next = nowNs + qMax(interval, AfterRestartNs);
    else if (next > 0 && nowNs - next < interval)
        next += interval;
    else
        next = nowNs + interval;
}

double Pace::secondsFor(double datagrams) const
{
    return qMax(0.0, datagrams - 1) * double(interval) / 1e9;
}

timespec Pace::toTimespec(qint64 ns)
{
    timespec time;
    time.tv_sec = time_t(ns / 1000000000);
    time.tv_nsec = long(ns % 1000000000);
    return time;
}

bool Pace::sleep(qint64 ns, const volatile std::sig_atomic_t &stop)
{
    timespec left = toTimespec(ns);
    while (!stop && (left.tv_sec > 0 || left.tv_nsec > 0)) {
        timespec rest{ 0, 0 };
        if (nanosleep(&left, &rest) == 0)
            break;
        if (errno != EINTR)
            break;
        left = rest;
    }
    return !stop;
}

QString Pace::durationText(double seconds)
{
    const double s = std::round(seconds);
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(std::floor(s / 60)).arg(std::fmod(s, 60));
    if (s < 86400)
        return QStringLiteral("%1 h %2 min")
                .arg(std::floor(s / 3600))
                .arg(std::floor(std::fmod(s, 3600) / 60));
    const double days = std::floor(s / 86400);
    if (days < 1000)
        return QStringLiteral("%1 %2 %3 h")
                .arg(days)
                .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"))
                .arg(std::floor(std::fmod(s, 86400) / 3600));
    return QStringLiteral("%1 years").arg(s / (365.25 * 86400), 0, 'g', 3);
}

QString Pace::clockText(double seconds)
{
    const double s = std::floor(qMax(0.0, seconds));
    const double days = std::floor(s / 86400);
    const int rest = int(s - days * 86400);
    const int h = rest / 3600, m = rest / 60 % 60, sec = rest % 60;
    QString text = h > 0 || days > 0
            ? QStringLiteral("%1:%2:%3")
                      .arg(h)
                      .arg(m, 2, 10, QLatin1Char('0'))
                      .arg(sec, 2, 10, QLatin1Char('0'))
            : QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
    if (days > 0)
        text.prepend(QStringLiteral("%1 %2 ").arg(days).arg(days == 1 ? QStringLiteral("day")
                                                                      : QStringLiteral("days")));
    return text;
}
