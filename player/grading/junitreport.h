// SPDX-License-Identifier: MIT
#ifndef JUNITREPORT_H
#define JUNITREPORT_H

#include <QList>
#include <QString>

#include "solverrun.h"

// A JUnit XML report of solvers' runs, as CI servers show it: a test
// suite per solver, a test case per count of disks. A run that failed is
// a failure; one the window failed, or that was interrupted, an error;
// one not run, skipped.
class JunitReport
{
public:
    struct Case {
        SolverRun::Report report;
        bool run = true;    // false: not run, `reason` says why
        QString reason;
    };

    // A suite named `name` of the runs of `solver`.
    void addSuite(const QString &name, const QString &solver, const QList<Case> &cases,
                  bool keptOutput);
    // Writes the report to `path` (see ReportFile); false, having said
    // why, when it fails.
    bool write(const QString &path) const;

private:
    struct Suite {
        QString name;
        QString solver;
        QList<Case> cases;
        bool keptOutput = false;
    };
    QByteArray document() const;

    QList<Suite> suites;
};

#endif // JUNITREPORT_H
