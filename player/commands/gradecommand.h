// SPDX-License-Identifier: MIT
#ifndef GRADECOMMAND_H
#define GRADECOMMAND_H

#include <QCommandLineOption>

#include "classgrading.h"
#include "gradingoptions.h"
#include "subcommand.h"

// towers-play grade SOLVER... [-- COMMAND...]: test for a class. Every
// solver is run for every count as test runs one, several solvers side
// by side; a line per solver in the order given, a summary, a table at a
// terminal, and one JUnit and one JSON report for the class.
class GradeCommand : public Subcommand
{
public:
    GradeCommand();

    QString argumentsHelp() const override;
    QList<QCommandLineOption> options() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    struct Student {
        QString path; // as given
        QString name; // as lines name it
        QString missing; // why it cannot be run, found before the first run
    };

    int takeJobs(const QCommandLineParser &parser);
    int takeSolvers(const QStringList &arguments);
    QList<ClassGrading::Solver> solvers() const;
    QString missing(const QString &path) const;
    void print(int index, const QList<GradedRun> &runs) const;
    void printTable(const ClassGrading &grading) const;
    int machineFault(const GradedRun &run) const;
    // False when a report asked for could not be written.
    bool writeReports(const ClassGrading &grading) const;

    GradingOptions grading;
    QCommandLineOption jobsOption;
    QCommandLineOption jsonOption;
    int jobs = 1;
    QString json;
    QList<Student> students;
    QList<QByteArray> command; // empty: each path is run itself
};

#endif // GRADECOMMAND_H
