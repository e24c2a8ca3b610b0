// SPDX-License-Identifier: MIT
#include "interruption.h"

#include <cstring>
#include <initializer_list>

namespace {

// Keeps the first signal that asks to stop in one flag, which other code polls. catchInterrupt()
// installs the handler that sets it; endBySignal() later puts the default action back and raises
// the same signal. This list is shared by the handler's setup, stopSignals() and isStopSignal().
const int StopSignals[] = { SIGINT, SIGTERM, SIGHUP };

} // namespace

volatile std::sig_atomic_t Interruption::flag = 0;

void Interruption::catchInterrupt()
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = &Interruption::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns with EINTR
    for (const int signal : StopSignals)
        sigaction(signal, &action, nullptr);
}

sigset_t Interruption::stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals)
        sigaddset(&set, signal);
    return set;
}

bool Interruption::isStopSignal(int signal)
{
    for (const int stop : StopSignals) {
        if (signal == stop)
            return true;
    }
    return false;
}

void Interruption::handle(int signal)
{
    // A SIGTERM after a SIGINT changes nothing, so what() and endBySignal() speak of the same
    // signal.
    if (!flag)
        flag = signal;
}

const char *Interruption::what()
{
    switch (flag) {
    case SIGTERM:
        return "interrupted by SIGTERM";
    case SIGHUP:
        return "interrupted by SIGHUP";
    default:
        return "interrupted";
    }
}

void Interruption::endBySignal()
{
    const int signal = flag;
    if (!signal)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // Unblocked only once the default action is in place, or a pending signal would go to
    // handle(). Left blocked, the raised signal would merely wait.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}
