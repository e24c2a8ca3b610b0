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
        Bounds bounds;
        SolverBox::Options box;
    };

    GradingOptions();

    QList<QCommandLineOption> options() const;
    // ExitStatus::Done, or the status once what is wrong is said.
    int take(const QCommandLineParser &parser);
    // Before the first run: the window is a program, the report can be
    // written where it is asked for, the solver's input can be read.
    // ExitStatus::Done, or the status once what is wrong is said.
    int check() const;
    const Values &values() const { return taken; }
    // What every run of a solver is given, but its command.
    SolverRun::Setup runSetup() const;

    // "3", "1-8" or "3,5,10" into counts; false with `error` set.
    static bool parseDisks(const QString &text, QList<int> *disks, QString *error);

private:
    QCommandLineOption disks;
    QCommandLineOption timeout;
    QCommandLineOption minimum;
    QCommandLineOption show;
    QCommandLineOption window;
    QCommandLineOption keepOutput;
    QCommandLineOption junit;
    QCommandLineOption input;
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
