// SPDX-License-Identifier: MIT
#ifndef JUNITREPORT_H
#define JUNITREPORT_H

#include <QDateTime>
#include <QList>
#include <QString>

#include "runrecord.h"

// A JUnit XML report of solvers' runs, as CI servers show it: a test
// suite per solver, a test case per count of disks, with the totals and
// the suite's time and host that the common schema asks for. A run that
// failed is a failure; one the window failed, or that was interrupted, an
// error; one not run, skipped.
class JunitReport
{
public:
    // A suite named `name` of the runs of `solver`, begun at `started`.
    void addSuite(const QString &name, const QString &solver, const QList<RunRecord> &runs,
                  bool keptOutput, const QDateTime &started);
    // Writes the report to `path` (see ReportFile); false, having said
    // why, when it fails.
    bool write(const QString &path) const;

private:
    struct Suite {
        QString name;
        QString solver;
        QList<RunRecord> runs;
        bool keptOutput = false;
        QDateTime started;
    };
    struct Totals {
        int tests = 0;
        int failures = 0;
        int errors = 0;
        int skipped = 0;
        double seconds = 0;

        void add(const RunRecord &run);
        void add(const Totals &other);
    };
    QByteArray document() const;

    QList<Suite> suites;
};

#endif // JUNITREPORT_H
