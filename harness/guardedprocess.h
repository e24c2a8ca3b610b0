// SPDX-License-Identifier: MIT
#ifndef GUARDEDPROCESS_H
#define GUARDEDPROCESS_H

#include <QProcess>
#include <QString>

// A child process the harness starts and stops, that is never signalled
// unless its pid is above 0. Under a broken emulator QProcess can report
// a started process with pid -1, and QProcess itself (its kill(), its
// terminate(), its destructor while running) passes the pid on to
// kill(2) unchecked in Qt 5.15, where kill(-1) ends every process the
// user may signal. Such a process is let go of instead, and the test fails
// with the reason.
class GuardedProcess : public QProcess
{
    Q_OBJECT

public:
    explicit GuardedProcess(QObject *parent = nullptr);
    ~GuardedProcess() override;

    // waitForStarted(), and false when the pid is unusable.
    bool waitForStartedSafely(int timeoutMs = 10000);
    // Asks it to end, then ends it; true once it has. False, with nothing
    // signalled, when its pid is not above 0.
    bool stop(int timeoutMs = 5000);
    // Ends it at once, pid permitting.
    bool killSafely(int timeoutMs = 5000);
    // Why the last start or stop failed, for the test's message.
    QString failure() const { return reason; }

private:
    bool pidIsSafe();

    QString reason;
};

#endif // GUARDEDPROCESS_H
