// SPDX-License-Identifier: MIT
#ifndef RATE_H
#define RATE_H

#include <QList>
#include <QtGlobal>

// The rate a run really goes at, measured over its last few seconds: what
// the time left is reckoned from, once the run has one. The pace says how
// fast a run may go; the machine, the producer or a stop can hold it back.
class Rate
{
public:
    // How far back the rate looks, and how long a run must have gone
    // before it has a rate at all.
    static constexpr qint64 SpanNs = 3000000000;
    static constexpr qint64 LeastNs = 500000000;

    // `count` commands had gone by `nowNs`.
    void sample(qint64 nowNs, double count);
    // Commands a second, or 0 while the run has no rate yet.
    double perSecond() const;
    // The seconds `left` more commands take: at the measured rate once
    // there is one, else at `intervalNs` apart.
    double secondsFor(double left, qint64 intervalNs) const;

private:
    struct Sample {
        qint64 ns;
        double count;
    };
    QList<Sample> samples;
};

#endif // RATE_H
