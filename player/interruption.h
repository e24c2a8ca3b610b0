// SPDX-License-Identifier: MIT
#ifndef INTERRUPTION_H
#define INTERRUPTION_H

#include <csignal>

// Ctrl-C (SIGINT) as a request to stop, so that a long game can end with
// its progress line cleared and a summary of what was sent. Waits and
// reads are not restarted after the signal: they return, and the caller
// looks at requested().
class Interruption
{
public:
    static void catchInterrupt();
    static bool requested() { return flag != 0; }
    static const volatile std::sig_atomic_t &stop() { return flag; }

private:
    static void handle(int);
    static volatile std::sig_atomic_t flag;
};

#endif // INTERRUPTION_H
