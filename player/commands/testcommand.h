// SPDX-License-Identifier: MIT
#ifndef TESTCOMMAND_H
#define TESTCOMMAND_H

#include <QCommandLineOption>

#include "gradingoptions.h"
#include "runrecord.h"
#include "subcommand.h"

// towers-play test -- SOLVER: a grade of one solver, with a printer of its
// own: its counts run by the loop grade runs, each against a fresh window
// in a namespace of its own, each graded from the window's log. One line
// a run, one summary, and a JUnit or Gradescope report when asked for.
class TestCommand : public Subcommand
{
public:
    TestCommand();

    QString argumentsHelp() const override;
    QList<QCommandLineOption> options() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    void print(const RunRecord &run, bool outputShown) const;
    // False when a report asked for could not be written.
    bool writeReports(const QList<RunRecord> &runs, double seconds) const;

    GradingOptions grading;
    QCommandLineOption gradescopeOption;
    QString gradescope;
    QList<QByteArray> command;
    QString solverName;
};

#endif // TESTCOMMAND_H
