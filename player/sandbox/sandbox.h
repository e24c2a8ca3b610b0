// SPDX-License-Identifier: MIT
#ifndef SANDBOX_H
#define SANDBOX_H

#include <QByteArray>
#include <QList>
#include <QString>

#include "bounds.h"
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
    enum Outcome {
        Exited,          // the solver ended by itself: `code` is its status
        Signalled,       // the solver was killed: `code` is the signal
        TimedOut,        // the solver was still running at the timeout
        Stopped,         // the solver was stopped (job control): `code` is the signal
        Interrupted,     // Ctrl-C or a signal to end
        NoNamespace,     // no network namespace could be made: `message`
        WindowFailed,    // the window did not start listening: `message`
    };

    // The window's log, a piece at a time as the pipe gives it.
    using LogSink = std::function<void(const char *data, qint64 size)>;

    struct Setup {
        QString window;
        bool show = false;
        QList<QByteArray> solver; // the program and its arguments
        int disks = 0;
        int timeoutMs = 0;
        // The solver's standard input: -1 for /dev/null.
        int inputFile = -1;
        // Whether the solver's standard output and error are kept (see
        // Result::output) rather than passed through to ours.
        bool keepOutput = false;
        Bounds bounds;
        // The solver's box: its environment, its folders, or none.
        SolverBox::Options box;
    };

    // What the namespace's own UDP counters say of the run, IPv4 and IPv6
    // apart, the run's own probes not counted.
    struct Datagrams {
        qint64 received = 0;   // reached a socket (the window's: it is the only one)
        qint64 queueFull = 0;  // dropped: the receiving socket's queue was full
        qint64 noPort = 0;     // sent over IPv4 to a port no one listens on
        qint64 received6 = 0;  // reached a socket over IPv6 (none listens)
        qint64 noPort6 = 0;    // sent over IPv6 to a port no one listens on
        bool known = false;    // false where the counters could not be read
    };

    // How the window ended, when it ended before the run ended it.
    struct WindowEnd {
        bool ended = false;
        bool signalled = false; // `code` a signal, else an exit status
        int code = 0;
    };

    // The first move the window refused, by its bytes: the log says only
    // that one was. `restarts` and `command` place it as the log does:
    // restarts before it, and commands since the last of them.
    struct Refusal {
        bool known = false;
        qint64 restarts = 0;
        qint64 command = 0;
        QByteArray datagram;
    };

    struct Result {
        Outcome outcome = WindowFailed;
        int code = 0;
        QString message;
        double seconds = 0; // from the solver's start to its end
        WindowEnd window;
        Datagrams datagrams;
        Refusal firstRefusal;
        // Processes the solver left behind that the run ended.
        int leftBehind = 0;
        // What the solver wrote filled its box's space: writes were refused.
        bool diskFull = false;
        // The first bytes the window wrote, for a window that failed to
        // start; the log itself went to the sink.
        QByteArray windowError;
        // The solver's output with Setup::keepOutput: a bounded head and
        // tail of it, byte for byte, with what was cut between them said.
        QByteArray output;
        // The bound that stopped the solver, where one did.
        Bounds::Kind stoppedBy = Bounds::None;
    };

    static Result run(const Setup &setup, const LogSink &log);
};

#endif // SANDBOX_H
