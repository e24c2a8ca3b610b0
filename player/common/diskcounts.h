// SPDX-License-Identifier: MIT
#ifndef DISKCOUNTS_H
#define DISKCOUNTS_H

#include <QList>
#include <QString>

// The counts of disks a solver is run with, as a command line asks for
// them: one count, a range, or a list of either.
class DiskCounts
{
public:
    // "3", "1-8" or "3,5,10" into counts; false with `error` set.
    static bool parse(const QString &text, QList<int> *disks, QString *error);
};

#endif // DISKCOUNTS_H
