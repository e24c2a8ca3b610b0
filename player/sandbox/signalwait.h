// SPDX-License-Identifier: MIT
#ifndef SIGNALWAIT_H
#define SIGNALWAIT_H

#include <QtGlobal>

#include <csignal>

// Waits for a child's news (SIGCHLD: it ended, or was stopped) and for a
// request to stop (SIGINT, SIGTERM, SIGHUP: a terminal closed), each the
// moment it comes. The
// signals are held blocked and taken one at a time, so none is missed
// between a look at the children and the next wait, and no handler runs
// in the middle of anything.
class SignalWait
{
public:
    SignalWait();
    // Waits until a signal comes, or `nanoseconds` pass (below 0: no
    // bound); true when a signal came.
    bool wait(qint64 nanoseconds);
    bool stopRequested() const { return stop; }
    // In a child about to run a program: no signal blocked, as a program
    // expects to start.
    static void release();

private:
    sigset_t awaited;
    bool stop = false;
};

#endif // SIGNALWAIT_H
