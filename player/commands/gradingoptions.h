// SPDX-License-Identifier: MIT
#ifndef GRADINGOPTIONS_H
#define GRADINGOPTIONS_H

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include "bounds.h"
#include "solverbox.h"
#include "solverrun.h"

class QCommandLineParser;

// The options of the commands that grade solvers (test, grade): the
// counts of disks, the timeout, what a pass demands, the window, the
// solver's input and output, the JUnit report.
class GradingOptions
{
public:
    struct Values {
        QList<int> disks;
        int timeoutMs = 0;
        bool minimum = false;
        bool show = false;
        bool keepOutput = false;
        QString window;
        QString junit;
        QString input; // the solver's standard input; empty for /dev/null
        bool everyCount = false; // run a solver's counts after a timeout too
        Bounds bounds;
        SolverBox::Options box;
    };

    GradingOptions();

    QList<QCommandLineOption> options() const;
    // ExitStatus::Done, or the status once what is wrong is said.
    int read(const QCommandLineParser &parser);
    // Before the first run: the window is a program, the report can be
    // written where it is asked for, the solver's input can be read.
    // ExitStatus::Done, or the status once what is wrong is said.
    int check() const;
    const Values &values() const { return taken; }
    // What every run of a solver is given, but its command.
    SolverRun::Setup runSetup() const;

    // Says why no run can be had here (no namespace, no window), for
    // `solvers` ("the solver", "the solvers"), and returns the status.
    int machineFault(const RunRecord &run, const char *solvers) const;
    // Why `program` cannot be run as the solver's command: empty when it
    // can (a path to a program, or a program on PATH).
    static QString notAProgram(const QString &program);

private:
    QCommandLineOption disks;
    QCommandLineOption timeout;
    QCommandLineOption minimum;
    QCommandLineOption show;
    QCommandLineOption window;
    QCommandLineOption keepOutput;
    QCommandLineOption junit;
    QCommandLineOption input;
    QCommandLineOption everyCount;
    Values taken;

    // The bounds on each run's solver: --processes, --memory, --disk, --files.
    QList<QCommandLineOption> boundsOptions() const;
    int readBounds(const QCommandLineParser &parser);
    QCommandLineOption processes;
    QCommandLineOption memory;
    QCommandLineOption disk;
    QCommandLineOption files;

    // The solver's box: --env, --weaker-sandbox.
    QList<QCommandLineOption> boxOptions() const;
    int readBox(const QCommandLineParser &parser);
    QCommandLineOption environment;
    QCommandLineOption weakerSandbox;
};

#endif // GRADINGOPTIONS_H
