// SPDX-License-Identifier: MIT
#ifndef INTERRUPTION_H
#define INTERRUPTION_H

#include <csignal>

// Ctrl-C (SIGINT), and a signal to end (SIGTERM, SIGHUP: a CI cancelling a
// job, a terminal closed), as a request to stop, so that a long game can
// end with its progress line cleared and a summary of what was done.
// Waits and reads are not restarted after the signal: they return, and
// the caller looks at requested(). Once its last line is said, the
// program ends by that signal itself, so that a shell loop around it
// stops as it stops for any program the signal kills.
class Interruption
{
public:
    static void catchInterrupt();
    static bool requested() { return flag != 0; }
    static const volatile std::sig_atomic_t &stop() { return flag; }
    // The signal that asked to stop, or 0.
    static int signalNumber() { return flag; }
    // "interrupted" for Ctrl-C, "interrupted by SIGTERM" for the others,
    // for the line said before the end.
    static const char *what();
    // Ends the process by the signal that asked it to stop, with the
    // signal's default action; returns only when none did.
    static void endBySignal();
    // The signals that ask to stop: SIGINT, SIGTERM and SIGHUP.
    static sigset_t stopSignals();
    static bool isStopSignal(int signal);

private:
    static void handle(int);
    static volatile std::sig_atomic_t flag;
};

#endif // INTERRUPTION_H
