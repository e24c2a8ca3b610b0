// SPDX-License-Identifier: MIT
#include "subject.h"

#include "cores.h"
#include "ipv4address.h"
#include "procfs.h"
#include "programenvironment.h"
#include "protocol.h"

#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Readings come from the monotonic clock, so a change to the wall clock cannot stretch or cut a
// timeout. Only differences between two readings mean anything.
qint64 nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

} // namespace

Subject::Subject(const QString &program, int onCore, const QStringList &runner)
    : path(program)
    , core(onCore)
    , runner(runner)
{
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    sender = socket(AF_INET, SOCK_DGRAM, 0);
    // Connecting a datagram socket sends nothing. It fixes the destination, so send() needs no
    // address and the program need not be listening yet.
    const sockaddr_in address = ipv4Address(INADDR_LOOPBACK, Protocol::Port);
    ::connect(sender, reinterpret_cast<const sockaddr *>(&address), sizeof address);
}

Subject::~Subject()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (errorPipe >= 0)
        close(errorPipe);
    close(sender);
}

bool Subject::start()
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the program; the dup2 action below leaves it just
    // the copy on descriptor 2.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    // The programs get what the tests give the window.
    QList<QByteArray> variables;
    for (const QString &entry : ProgramEnvironment::environment(runtimeDir.path()).toStringList())
        variables.append(entry.toLocal8Bit());
    // These pointers borrow the byte arrays' storage, so the lists must outlive the posix_spawn
    // call. A null pointer ends each array.
    std::vector<char *> environment;
    for (QByteArray &entry : variables)
        environment.push_back(entry.data());
    environment.push_back(nullptr);

    QList<QByteArray> command;
    for (const QString &word : runner)
        command.append(QFile::encodeName(word));
    command.append(QFile::encodeName(path));
    std::vector<char *> arguments;
    for (QByteArray &word : command)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // posix_spawn takes a path, not a command to look up: the runner is
    // named by its path.
    const QByteArray &program = command.first();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    // Taken before the pinning and the spawn, so the time waitUntilReady() reports includes both.
    startedAtNs = nowNs();
    // A child starts on the cores of the thread that spawns it: this
    // thread moves to the program's core for the spawn and back after.
    cpu_set_t own;
    const bool pinned = core >= 0 && sched_getaffinity(0, sizeof own, &own) == 0
            && pinThreadTo(core);
    const int failed = posix_spawn(&pid, program.constData(), &actions, nullptr, arguments.data(),
                                   environment.data());
    if (pinned)
        sched_setaffinity(0, sizeof own, &own);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy open, the pipe would never report a hang-up after the program ends.
    close(fds[1]);
    errorPipe = fds[0];
    // A failed spawn leaves pid unspecified; -1 keeps the destructor and stop() from signalling a
    // stranger.
    if (failed) {
        pid = -1;
        return false;
    }
    return true;
}

void Subject::send(const QByteArray &datagram) const
{
    ::send(sender, datagram.constData(), size_t(datagram.size()), 0);
}

qint64 Subject::waitUntilReady(const QByteArray &probe, int intervalMs, int timeoutMs)
{
    // Widened before multiplying: 15000 ms is 15000000000 ns, too large for a 32-bit int.
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    // A datagram sent before the program has bound its port is lost, hence the repeated probes.
    // The waiting read sets the pace and returns early when output arrives.
    while (nowNs() < deadline && readLines() == 0) {
        send(probe);
        readLines(intervalMs);
    }
    if (lineCount == 0)
        return -1;
    // Taken before the wait for quiet, so settling time is not counted.
    const qint64 ready = (nowNs() - startedAtNs) / 1000000;
    waitForQuiet();
    return ready;
}

// Does one poll and at most one read, and returns the total since the start, not the new lines. A
// hang-up also leads to a read, as output may remain in the pipe.
qint64 Subject::readLines(int waitMs)
{
    pollfd descriptor{ errorPipe, POLLIN, 0 };
    if (poll(&descriptor, 1, waitMs) <= 0 || !(descriptor.revents & (POLLIN | POLLHUP)))
        return lineCount;
    char buffer[65536];
    const ssize_t size = read(errorPipe, buffer, sizeof buffer);
    if (capture && size > 0)
        capture->append(buffer, int(size));
    // Counting newlines handles lines split between reads: "ab" adds 0, then "c\n" adds 1.
    for (ssize_t i = 0; i < size; ++i)
        lineCount += buffer[i] == '\n';
    return lineCount;
}

// The count is a running total: to await 5 more lines after 12, pass 17.
bool Subject::waitForLines(qint64 count, int timeoutMs)
{
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    while (readLines() < count) {
        if (nowNs() > deadline)
            return false;
        readLines(1);
    }
    return true;
}

void Subject::waitForQuiet(int quietMs, int timeoutMs)
{
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    qint64 stillSince = nowNs();
    qint64 seen = readLines();
    while (nowNs() < deadline && nowNs() - stillSince < qint64(quietMs) * 1000000) {
        // Any new line restarts the quiet period; a partial line does not.
        if (readLines(10) != seen) {
            seen = lineCount;
            stillSince = nowNs();
        }
    }
}

void Subject::waitForIdle(int quietMs, int timeoutMs)
{
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    qint64 before = cpuNanoseconds();
    while (nowNs() < deadline) {
        const qint64 stillSince = nowNs();
        while (nowNs() - stillSince < qint64(quietMs) * 1000000)
            readLines(10);
        const qint64 after = cpuNanoseconds();
        // Compares CPU time across one quiet window: 50 ms to 50.4 ms returns, 50 ms to 53 ms
        // starts another window from 53.
        if (after < 0 || after - before < 1000000)
            return;
        before = after;
    }
}

bool Subject::stop(int timeoutMs)
{
    // kill() with 0 or -1 would signal a whole group of processes.
    if (pid <= 0)
        return false;
    kill(pid, SIGTERM);
    return waitForExit(timeoutMs) >= 0;
}

qint64 Subject::processId() const
{
    return pid;
}

qint64 Subject::waitForExit(int timeoutMs)
{
    const qint64 started = nowNs();
    const qint64 deadline = started + qint64(timeoutMs) * 1000000;
    while (nowNs() < deadline) {
        readLines(); // never let its standard error fill up
        int status = 0;
        // Polling without blocking lets the loop keep draining the pipe. Once reaped, the number
        // may be reused, so pid is cleared; after a timeout it stays, and the wait can be
        // repeated.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return (nowNs() - started) / 1000000;
        }
        usleep(1000);
    }
    return -1;
}

// Reads through pid, which is -1 once the program is reaped, so take readings before stop() or
// waitForExit().
qint64 Subject::cpuNanoseconds() const
{
    return ProcFs::cpuNanoseconds(pid);
}

qint64 Subject::residentKiB() const
{
    return ProcFs::residentKiB(pid);
}
