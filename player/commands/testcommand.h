// SPDX-License-Identifier: MIT
#ifndef TESTCOMMAND_H
#define TESTCOMMAND_H

#include "gradingoptions.h"
#include "solverrun.h"
#include "subcommand.h"

// towers-play test -- SOLVER: runs a solver once for each count of disks,
// each time against a fresh window in a namespace of its own, and grades
// each run from the window's log. One line a run, one summary, and a
// JUnit report when asked for.
class TestCommand : public Subcommand
{
public:
    TestCommand();

    QString argumentsHelp() const override;
    QList<QCommandLineOption> options() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    // The solver's program can be run at all.
    int checkSolver() const;
    void print(const SolverRun::Report &report) const;

    GradingOptions grading;
    QList<QByteArray> command;
    QString solverName;
};

#endif // TESTCOMMAND_H
