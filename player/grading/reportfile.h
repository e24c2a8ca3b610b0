// SPDX-License-Identifier: MIT
#ifndef REPORTFILE_H
#define REPORTFILE_H

#include <QByteArray>
#include <QString>

// Where a report goes (JUnit, JSON): exactly the path given, and nowhere
// else. A file of its own is replaced whole, so that a CI server never
// reads half of one, and a report that could not be written whole leaves
// the earlier file as it was. The file standard output already is (as
// /dev/stdout names it) is written into after what is there; so is a
// pipe or a device named by the path itself, without waiting for a
// reader that is not there. A symbolic link is never followed: given as
// the path it is refused before the runs; one put there during them is
// replaced by the report.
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
