// SPDX-License-Identifier: MIT
#ifndef SOLVERRUN_H
#define SOLVERRUN_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
        bool keepOutput = false;
        QString input; // the solver's standard input; empty for /dev/null
        QList<QByteArray> command; // {} stands for the count
        Bounds bounds;
        SolverBox::Options box;
    };

    enum Standing {
        Passed,
        Failed,      // the solver's fault
        WindowFault, // the window failed or ended: no verdict on the solver
        NotRun,      // no run could be had (no namespace), or interrupted
    };

    struct Report {
        int disks = 0;
        Standing standing = NotRun;
        bool interrupted = false;
        QString summary; // the run's line, without its count of disks
        QStringList details;
        double seconds = 0;
        QByteArray output;
        Verdict verdict;
        Sandbox::Result result;

        bool passed() const { return standing == Passed; }
    };

    static Report run(const Setup &setup, int disks);
    // The solver's command as run lines name it: as given, {} left out,
    // long paths shortened to their folder and name.
    static QString nameOf(const QList<QByteArray> &command);

private:
    static void judge(const Setup &setup, Report *report);
    // What a failed run's lines below it say: the refusals, the board
    // where it matters, and what became of the solver's datagrams.
    static void explain(const Report &report, QStringList *details);
};

#endif // SOLVERRUN_H
