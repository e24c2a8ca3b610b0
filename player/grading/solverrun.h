// SPDX-License-Identifier: MIT
#ifndef SOLVERRUN_H
#define SOLVERRUN_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "runrecord.h"
#include "sandbox.h"
#include "verdict.h"

// One run of a solver with one count of disks against a window of its
// own, judged from the window's log as the log streams in: what test and
// grade report of each run.
class SolverRun
{
public:
    struct Setup {
        QString window;
        bool show = false;
        int timeoutMs = 0;
        bool minimum = false;
        QString input; // the solver's standard input; empty for /dev/null
        QList<QByteArray> command; // {} stands for the count
        Bounds bounds;
        SolverBox::Options box;
    };

    // The solver's output as it comes, for a printer that shows it live.
    using OutputSink = Sandbox::OutputSink;

    static RunRecord run(const Setup &setup, int disks, const OutputSink &output = {});
    // The solver's command as run lines name it: as given, {} left out,
    // long paths shortened to their folder and name.
    static QString nameOf(const QList<QByteArray> &command);

private:
    static void judge(const Setup &setup, const Verdict &verdict, RunRecord *record);
    // What a failed run's lines below it say: the refusals, the board
    // where it matters, and what became of the solver's datagrams.
    static void explain(const Verdict &verdict, const RunRecord &record, QStringList *details);
};

#endif // SOLVERRUN_H
