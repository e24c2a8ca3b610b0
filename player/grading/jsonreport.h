// SPDX-License-Identifier: MIT
#ifndef JSONREPORT_H
#define JSONREPORT_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "runrecord.h"

// A report of one JSON object per solver per line (JSON Lines), as a
// gradebook or a spreadsheet takes it without parsing English. Its keys
// come in the order towers-play(6) gives, the same on every line, so a
// reader that goes by position, or a person, finds each where it was.
// Written where it is asked for as the JUnit report is: a file replaced
// whole, or written into when it is standard output, a pipe or a device.
class JsonReport
{
public:
    // The line of one solver: its path as given, its name as lines give
    // it, and its runs, one for each count.
    void add(const QString &solver, const QString &name, const QList<RunRecord> &runs);
    // Writes the report to `path`; false, having said why, when it fails.
    bool write(const QString &path) const;

    // One run's object, its keys in their order.
    static QByteArray runObject(const RunRecord &run);

private:
    QByteArray lines;
};

#endif // JSONREPORT_H
