// SPDX-License-Identifier: MIT
#ifndef GRADEDRUN_H
#define GRADEDRUN_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "junitreport.h"
#include "solverrun.h"

// One count of one solver of a class, as grade keeps it: what its line,
// the JUnit report and the JSON report say of it. A run is made in a
// process of its own and carried to towers-play as a line of JSON, so it
// keeps the facts the reports need rather than the whole of the run.
class GradedRun
{
public:
    SolverRun::Report report; // its disks, standing, words, seconds, output, outcome
    bool run = true;          // false: not run, `reason` says why
    QString reason;
    qint64 moves = 0;         // since the latest restart
    qint64 refusals = 0;
    qint64 dropped = -1;      // the solver's datagrams that reached no socket; below 0: unknown
    bool measured = false;    // the counts above are a run's: it was had, and not cut short

    static GradedRun of(const SolverRun::Report &report);
    // A count that was not run, and why.
    static GradedRun notRun(int disks, const QString &reason);
    // A run failed before it could be had (the solver is missing): the
    // solver's fault, as a failed run is.
    static GradedRun failed(int disks, const QString &summary);
    // A run whose process ended without telling of it.
    static GradedRun lost(int disks);

    bool passed() const { return run && report.passed(); }
    bool timedOut() const { return run && report.result.outcome == Sandbox::TimedOut; }
    // What a run's line and the JSON report give as its reason.
    QString verdict() const { return run ? report.summary : reason; }

    // One line, with its line end, and back: false for a line that is
    // not one.
    QByteArray toLine() const;
    static bool fromLine(const QByteArray &line, GradedRun *run);

    QJsonObject toJson() const;
    JunitReport::Case toCase() const;
};

#endif // GRADEDRUN_H
