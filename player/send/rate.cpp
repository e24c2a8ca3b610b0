// SPDX-License-Identifier: MIT
#include "rate.h"

void Rate::sample(qint64 nowNs, double count)
{
    samples.append({ nowNs, count });
    // Keep one sample at least a span old, so that the rate always looks
    // back a whole span once the run is that long.
    while (samples.size() > 2 && nowNs - samples[1].ns >= SpanNs)
        samples.removeFirst();
}

double Rate::perSecond() const
{
    if (samples.size() < 2)
        return 0;
    const Sample &first = samples.first();
    const Sample &last = samples.last();
    if (last.ns - first.ns < LeastNs)
        return 0;
    return (last.count - first.count) * 1e9 / double(last.ns - first.ns);
}

double Rate::secondsFor(double left, qint64 intervalNs) const
{
    const double rate = perSecond();
    if (rate > 0)
        return left / rate;
    return left * double(intervalNs) / 1e9;
}
