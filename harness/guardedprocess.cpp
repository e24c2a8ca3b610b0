// SPDX-License-Identifier: MIT
#include "guardedprocess.h"

// Puts a pid check before each signal to a child process. Starting, stopping and killing pass
// through pidIsSafe(), which on an unusable pid records the reason and sets the state to
// NotRunning, so that later calls find nothing to signal and return true.
GuardedProcess::GuardedProcess(QObject *parent)
    : QProcess(parent)
{
}

GuardedProcess::~GuardedProcess()
{
    // Before QProcess's own destructor, which would kill what is running.
    stop();
}

bool GuardedProcess::pidIsSafe()
{
    // The state comes first because a process that is not running has pid 0, which is no fault.
    if (state() == NotRunning || processId() > 0)
        return true;
    reason = QStringLiteral("%1 was reported started with pid %2: not signalled, let go of "
                            "(a broken emulator?)")
                     .arg(program())
                     .arg(processId());
    qCritical("%s", qPrintable(reason));
    // QProcess must not signal it either, not even when destroyed.
    setProcessState(NotRunning);
    return false;
}

bool GuardedProcess::waitForStartedSafely(int timeoutMs)
{
    if (!waitForStarted(timeoutMs)) {
        reason = QStringLiteral("%1 did not start: %2").arg(program(), errorString());
        return false;
    }
    return pidIsSafe();
}

bool GuardedProcess::stop(int timeoutMs)
{
    if (state() == NotRunning)
        return true;
    if (!pidIsSafe())
        return false;
    terminate();
    if (waitForFinished(timeoutMs))
        return true;
    // The timeout applies to each stage, so a stubborn process can take twice timeoutMs, 10
    // seconds by default.
    return killSafely(timeoutMs);
}

bool GuardedProcess::killSafely(int timeoutMs)
{
    if (state() == NotRunning)
        return true;
    if (!pidIsSafe())
        return false;
    kill();
    if (waitForFinished(timeoutMs))
        return true;
    reason = QStringLiteral("%1 (pid %2) did not end").arg(program()).arg(processId());
    return false;
}
