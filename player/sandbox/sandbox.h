// SPDX-License-Identifier: MIT
#ifndef SANDBOX_H
#define SANDBOX_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "bounds.h"
#include "runrecord.h"
#include "solverbox.h"

#include <functional>

// One run of a solver against a window of its own, in a network namespace
// of their own that holds nothing but a loopback: the solver's datagrams
// reach that window alone, and a window the user has open, on the same
// port, sees none of them. The window's standard error is handed over as
// it comes, as the run's log; nothing of it is kept here. However the run
// ends, nothing the solver started outlives it: the run has a PID
// namespace (and a /proc) of its own where one can be made, and the
// solver's session is ended in any case.
class Sandbox
{
public:
    // A run's outcomes, as the record names them.
    using Outcome = RunRecord::Outcome;
    static constexpr Outcome Exited = RunRecord::Exited;
    static constexpr Outcome Signalled = RunRecord::Signalled;
    static constexpr Outcome TimedOut = RunRecord::TimedOut;
    static constexpr Outcome Stopped = RunRecord::Stopped;
    static constexpr Outcome Interrupted = RunRecord::Interrupted;
    static constexpr Outcome NoNamespace = RunRecord::NoNamespace;
    static constexpr Outcome WindowFailed = RunRecord::WindowFailed;

    // The window's log, a piece at a time as the pipe gives it.
    using LogSink = std::function<void(const char *data, qint64 size)>;
    // The solver's output and error, a piece at a time as the pipe gives
    // it, beside what Result::output keeps of it.
    using OutputSink = std::function<void(const char *data, qint64 size)>;

    struct Setup {
        QString window;
        bool show = false;
        QList<QByteArray> solver; // the program and its arguments
        int disks = 0;
        int timeoutMs = 0;
        // The solver's standard input: -1 for /dev/null.
        int inputFile = -1;
        Bounds bounds;
        // The solver's box: its environment, its folders, or none.
        SolverBox::Options box;
    };

    // What a run found, as the sandbox fills it: every fact but the
    // judge's (the count, the standing, the summary), which it leaves as
    // they were made.
    using Result = RunRecord;

    static Result run(const Setup &setup, const LogSink &log, const OutputSink &output = {});
};

#endif // SANDBOX_H
