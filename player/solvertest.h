// SPDX-License-Identifier: MIT
#ifndef SOLVERTEST_H
#define SOLVERTEST_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "sandbox.h"

// towers-play test: runs a solver once for each count of disks, each time
// against a fresh window in a namespace of its own, and grades it from the
// window's log with what watch reads a log with. One line a run, one
// summary, and a JUnit report when asked for.
class SolverTest
{
public:
    struct Options {
        QList<int> disks;
        int timeoutMs = 0;
        bool minimum = false;
        bool show = false;
        bool keepOutput = false;
        QString window;
        QString junit;
        QList<QByteArray> command;
    };

    explicit SolverTest(const Options &options);

    // Returns the exit status.
    int run();

    // "3", "1-8" or "3,5,10" into counts; false with `error` set.
    static bool parseDisks(const QString &text, QList<int> *disks, QString *error);

private:
    struct Verdict {
        int disks = 0;
        bool passed = false;
        QString summary; // the run's line, without its count of disks
        QStringList details;
        double seconds = 0;
        QByteArray output;
    };

    Sandbox::Setup setupFor(int disks, int outputFile) const;
    Verdict judge(int disks, const Sandbox::Result &result) const;
    void print(const Verdict &verdict) const;
    bool writeJunit(const QList<Verdict> &verdicts) const;

    Options options;
};

#endif // SOLVERTEST_H
