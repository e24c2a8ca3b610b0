// SPDX-License-Identifier: MIT
#include "signalwait.h"

#include "interruption.h"

#include <cerrno>
#include <ctime>

// Blocks the signals on construction so that wait() can collect them synchronously; the mask
// survives fork and exec, hence release().
SignalWait::SignalWait()
{
    awaited = Interruption::stopSignals();
    sigaddset(&awaited, SIGCHLD);
    sigprocmask(SIG_BLOCK, &awaited, nullptr);
}

bool SignalWait::wait(qint64 nanoseconds)
{
    // 1500000000 splits into 1 s and 500000000 ns.
    timespec bound{ time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000) };
    siginfo_t info{};
    const int signal = sigtimedwait(&awaited, &info, nanoseconds < 0 ? nullptr : &bound);
    if (Interruption::isStopSignal(signal))
        stop = true;
    // A timeout or an interrupted wait gives -1, hence false; an earlier stop request stays set.
    return signal > 0;
}

void SignalWait::release()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
