// SPDX-License-Identifier: MIT
#ifndef SANDBOX_H
#define SANDBOX_H

#include <QByteArray>
#include <QList>
#include <QString>

// One run of a solver against a window of its own, in a network namespace
// of their own that holds nothing but a loopback: the solver's datagrams
// reach that window alone, and a window the user has open, on the same
// port, sees none of them. The window's standard error comes back as its
// log. However the run ends, nothing the solver started outlives it: the
// run has a PID namespace of its own where one can be made, and the
// solver's process group is ended in any case.
class Sandbox
{
public:
    enum Outcome {
        Exited,          // the solver ended by itself: `code` is its status
        Signalled,       // the solver was killed: `code` is the signal
        TimedOut,        // the solver was still running at the timeout
        Interrupted,     // Ctrl-C or a signal to end
        NoNamespace,     // no network namespace could be made: `message`
        WindowFailed,    // the window did not start listening: `message`
    };

    struct Setup {
        QString window;
        bool show = false;
        QList<QByteArray> solver; // the program and its arguments
        int disks = 0;
        int timeoutMs = 0;
        int outputFile = -1; // the solver's standard output and error, or -1 for ours
    };

    struct Result {
        Outcome outcome = WindowFailed;
        int code = 0;
        QString message;
        QByteArray log;
        double seconds = 0; // from the solver's start to its end
    };

    static Result run(const Setup &setup);
};

#endif // SANDBOX_H
