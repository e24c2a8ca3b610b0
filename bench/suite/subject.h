// SPDX-License-Identifier: MIT
#ifndef SUBJECT_H
#define SUBJECT_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "command.h"
#include "protocol.h"

#include <sys/types.h>

// One program under measurement, started with its standard error on a
// pipe whose lines are the program's acknowledgements. Plain POSIX calls
// throughout, so that the measuring side costs as little as it can and the
// program, not the benchmark, sets the pace.
class Subject
{
public:
    // With a core, the program runs on that core alone; with a runner
    // (a command and its options, valgrind for one), the program is
    // started as the runner's last argument.
    explicit Subject(const QString &program, int onCore = -1, const QStringList &runner = {});
    ~Subject();

    bool start();
    // Sends the probe every intervalMs until the first line comes back,
    // then waits until the program is quiet. Returns the milliseconds from
    // the start of the process to that first line, or -1.
    qint64 waitUntilReady(const QByteArray &probe = Command::restart(Protocol::StartingDisks),
                          int intervalMs = 1, int timeoutMs = 15000);
    // Sends one datagram to the command port.
    void send(const QByteArray &datagram) const;
    // Reads what has arrived on standard error, waiting up to waitMs for
    // something; returns the lines so far.
    qint64 readLines(int waitMs = 0);
    bool waitForLines(qint64 count, int timeoutMs = 10000);
    void waitForQuiet(int quietMs = 200, int timeoutMs = 10000);
    // Waits until the program has used less than a millisecond of CPU time
    // in quietMs: its paints and whatever else follows the lines are done.
    void waitForIdle(int quietMs = 500, int timeoutMs = 30000);
    // Ends the program (SIGTERM) and waits for it; false if it had ended
    // already or does not end within timeoutMs.
    bool stop(int timeoutMs = 30000);

    // From now on, what arrives on standard error is also appended here.
    void captureOutput(QByteArray *into) { capture = into; }

    qint64 lines() const { return lineCount; }
    qint64 processId() const;
    // Waits for the program to end, reading its standard error meanwhile;
    // returns the milliseconds it took, or -1.
    qint64 waitForExit(int timeoutMs);
    qint64 cpuNanoseconds() const;
    qint64 residentKiB() const;

private:
    QString path;
    int core = -1;
    QStringList runner;
    QTemporaryDir runtimeDir;
    pid_t pid = -1;
    int errorPipe = -1;
    int sender = -1;
    qint64 lineCount = 0;
    QByteArray *capture = nullptr;
    qint64 startedAtNs = 0;
};

#endif // SUBJECT_H
