// SPDX-License-Identifier: MIT
#include "diskcounts.h"

#include "protocol.h"

#include <QStringList>

// Splits the text at commas, then each part at its hyphen, and appends every count from the first
// end to the last, so "3,5-7" gives 3, 5, 6, 7 and a count named twice stays twice.
bool DiskCounts::parse(const QString &text, QList<int> *disks, QString *error)
{
    const auto count = [](const QString &part, int *value) {
        bool ok = false;
        *value = part.toInt(&ok);
        return ok && *value >= Protocol::MinDisks && *value <= Protocol::MaxDisks;
    };
    disks->clear();
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        // An empty end is no number, so "3," and "-3" are refused, as is "5-3". Counts of earlier
        // parts stay in disks after a failure.
        if (ends.size() > 2 || !count(ends.first(), &first)
            || !count(ends.size() == 2 ? ends.last() : ends.first(), &last) || last < first) {
            *error = QStringLiteral("'%1' is not a number of disks (%2 to %3), a range A-B or a "
                                    "list A,B,C of them")
                             .arg(text)
                             .arg(Protocol::MinDisks)
                             .arg(Protocol::MaxDisks);
            return false;
        }
        for (int count = first; count <= last; ++count)
            disks->append(count);
    }
    return true;
}
