// SPDX-License-Identifier: MIT
#ifndef GRADESCOPEREPORT_H
#define GRADESCOPEREPORT_H

#include <QList>
#include <QString>

#include "runrecord.h"

// The results.json that Gradescope's autograder reads, for the one
// solver of a submission: a test per count of disks, worth a point when
// it passed, with the run's reason as its output, and the total score.
class GradescopeReport
{
public:
    void add(const RunRecord &run) { runs << run; }
    // Writes the report to `path` (see ReportFile); `seconds` the whole
    // test's. False, having said why, when it fails.
    bool write(const QString &path, double seconds) const;

private:
    QList<RunRecord> runs;
};

#endif // GRADESCOPEREPORT_H
