// SPDX-License-Identifier: MIT
#ifndef REPORTFILE_H
#define REPORTFILE_H

#include <QByteArray>
#include <QString>

// Where a report goes (JUnit, JSON): a file of its own is replaced whole,
// so that a CI server never reads half of one; anything else the path
// names (a pipe, a terminal, a device, or the file standard output
// already is) is written into as it is, for replacing it would put a
// plain file where it was, or lose what was written there.
class ReportFile
{
public:
    // Writes `bytes` to `path`; false, having said why, when it fails.
    static bool write(const QString &path, const QByteArray &bytes);
    // Whether a report could be written to `path`, asked before the first
    // run so that a wrong path is said before the runs, not after.
    static bool canWrite(const QString &path, QString *error);
};

#endif // REPORTFILE_H
