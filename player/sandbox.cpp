// SPDX-License-Identifier: MIT
#include "sandbox.h"

#include "interruption.h"
#include "keptoutput.h"
#include "protocol.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// How long a window is given to start listening, and to take in what is
// still queued for it once the solver has ended.
const int StartMs = 20000;
const int DrainMs = 3000;
// After the queue is empty: the window writes its line after the move.
const int SettleMs = 100;
const int EndMs = 3000;
const int StepMs = 10;
// What is kept of the log of a window that failed to start.
const int WindowErrorBytes = 4096;

// What the process in the namespace tells towers-play, in one write.
struct Report {
    int outcome;
    int code;
    double seconds;
    char message[240];
};

// argv and environment, made before the fork: the child that enters the
// namespace only calls what is safe after a fork.
class Arguments
{
public:
    explicit Arguments(const QList<QByteArray> &list)
    {
        for (const QByteArray &item : list)
            strings.emplace_back(item.constData(), size_t(item.size()));
    }
    void add(const std::string &item) { strings.push_back(item); }
    char **pointers()
    {
        list.clear();
        for (std::string &item : strings)
            list.push_back(&item[0]);
        list.push_back(nullptr);
        return list.data();
    }

private:
    std::vector<std::string> strings;
    std::vector<char *> list;
};

Arguments environment(const char *replaced, const std::string &added)
{
    Arguments result({});
    const size_t length = strlen(replaced);
    for (char **variable = environ; variable && *variable; ++variable) {
        if (strncmp(*variable, replaced, length) != 0 || (*variable)[length] != '=')
            result.add(*variable);
    }
    if (!added.empty())
        result.add(added);
    return result;
}

volatile sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

void pause(int ms)
{
    timespec interval{ 0, long(ms) * 1000000L };
    nanosleep(&interval, nullptr);
}

long long nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

[[noreturn]] void finish(int channel, Report report)
{
    ssize_t written = write(channel, &report, sizeof report);
    (void)written;
    _exit(0);
}

Report reportOf(Sandbox::Outcome outcome, const char *message, int error = 0)
{
    Report report{};
    report.outcome = outcome;
    if (error)
        snprintf(report.message, sizeof report.message, "%s: %s", message, strerror(error));
    else
        snprintf(report.message, sizeof report.message, "%s", message);
    return report;
}

bool writeFile(const char *path, const char *text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t length = ssize_t(strlen(text));
    const bool written = write(file, text, size_t(length)) == length;
    return close(file) == 0 && written;
}

// As root a network namespace is enough; anyone else makes a user
// namespace first, in which they may make one, and stays themselves in it.
int enterNamespace()
{
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0)
        return 0;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return errno;
    char map[64];
    if (!writeFile("/proc/self/setgroups", "deny"))
        return errno ? errno : EIO;
    snprintf(map, sizeof map, "%u %u 1\n", unsigned(uid), unsigned(uid));
    if (!writeFile("/proc/self/uid_map", map))
        return errno ? errno : EIO;
    snprintf(map, sizeof map, "%u %u 1\n", unsigned(gid), unsigned(gid));
    if (!writeFile("/proc/self/gid_map", map))
        return errno ? errno : EIO;
    return 0;
}

// A new namespace's loopback is down: nothing could reach 127.0.0.1.
int bringLoopbackUp()
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return errno;
    ifreq request{};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    int error = 0;
    if (ioctl(probe, SIOCGIFFLAGS, &request) != 0) {
        error = errno;
    } else {
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        if (ioctl(probe, SIOCSIFFLAGS, &request) != 0)
            error = errno;
    }
    close(probe);
    return error;
}

// The window's socket in this namespace's /proc/net/udp: -1 while there is
// none, else the bytes queued for it.
long long queuedForWindow()
{
    const int file = open("/proc/self/net/udp", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[16384];
    size_t length = 0;
    ssize_t got = 0;
    while (length < sizeof text - 1
           && (got = read(file, text + length, sizeof text - 1 - length)) > 0)
        length += size_t(got);
    close(file);
    text[length] = '\0';
    char port[8];
    snprintf(port, sizeof port, ":%04X", unsigned(Protocol::Port));
    // "  sl  local_address rem_address   st tx_queue rx_queue ..."
    for (char *line = strchr(text, '\n'); line && line[1]; line = strchr(line + 1, '\n')) {
        char local[64], remote[64], state[8], queues[40];
        if (sscanf(line + 1, "%*s %63s %63s %7s %39s", local, remote, state, queues) != 4)
            continue;
        const char *at = strstr(local, port);
        if (!at || strlen(at) != 5)
            continue;
        const char *colon = strchr(queues, ':');
        return colon ? strtoll(colon + 1, nullptr, 16) : 0;
    }
    return -1;
}

[[noreturn]] void startWindow(char **argv, char **env, int log, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    dup2(log, STDERR_FILENO);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execve(argv[0], argv, env);
    fprintf(stderr, "towers-play: cannot start %s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

[[noreturn]] void startSolver(char **argv, char **env, int input, int output)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
    if (in >= 0)
        dup2(in, STDIN_FILENO);
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    environ = env;
    execvp(argv[0], argv);
    fprintf(stderr, "towers-play: cannot start %s: %s\n", argv[0], strerror(errno));
    _exit(127);
}

// Ends a process that is not expected to end by itself, then reaps it.
void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const long long deadline = nowMs() + EndMs;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (nowMs() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        pause(StepMs);
    }
}

// Made after the PID namespace, this process's next child is that
// namespace's first process, and goes on with the run; this one only
// passes a request to stop on, and waits for it to end.
void continueAsFirstProcess(int report)
{
    const pid_t first = fork();
    if (first < 0)
        finish(report, reportOf(Sandbox::WindowFailed, "cannot start a run", errno));
    if (first == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        return;
    }
    bool passedOn = false;
    while (waitpid(first, nullptr, WNOHANG) == 0) {
        if (stopRequested && !passedOn && first > 0) {
            kill(first, SIGTERM);
            passedOn = true;
        }
        pause(StepMs);
    }
    _exit(0);
}

struct Child {
    char **windowArgv;
    char **windowEnv;
    char **solverArgv;
    char **solverEnv;
    int log;
    int report;
    int input;
    int output;
    int timeoutMs;
};

[[noreturn]] void runInNamespace(const Child &child, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    signal(SIGINT, requestStop);
    signal(SIGTERM, requestStop);
    if (const int error = enterNamespace())
        finish(child.report, reportOf(Sandbox::NoNamespace, "cannot make a network namespace",
                                      error));
    if (const int error = bringLoopbackUp())
        finish(child.report, reportOf(Sandbox::NoNamespace,
                                      "cannot bring up the loopback of a new network namespace",
                                      error));

    // When the first process of a PID namespace ends, the kernel ends
    // every process left in it: also one the solver detached from its
    // process group, which the group's end would miss. Where no PID
    // namespace can be made, the group's end is all there is.
    if (unshare(CLONE_NEWPID) == 0)
        continueAsFirstProcess(child.report);

    const pid_t self = getpid();
    const pid_t window = fork();
    if (window < 0)
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the window", errno));
    if (window == 0)
        startWindow(child.windowArgv, child.windowEnv, child.log, self);
    close(child.log);

    const long long startDeadline = nowMs() + StartMs;
    while (queuedForWindow() < 0) {
        if (waitpid(window, nullptr, WNOHANG) != 0)
            finish(child.report, reportOf(Sandbox::WindowFailed,
                                          "the window ended before it listened for datagrams"));
        if (stopRequested || nowMs() > startDeadline) {
            end(window);
            finish(child.report,
                   stopRequested ? reportOf(Sandbox::Interrupted, "interrupted")
                                 : reportOf(Sandbox::WindowFailed,
                                            "the window did not listen for datagrams within "
                                            "20 s"));
        }
        pause(StepMs);
    }

    const long long started = nowMs();
    const pid_t solver = fork();
    if (solver < 0) {
        end(window);
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the solver", errno));
    }
    if (solver == 0)
        startSolver(child.solverArgv, child.solverEnv, child.input, child.output);
    setpgid(solver, solver);

    Report report{};
    report.outcome = Sandbox::TimedOut;
    const long long deadline = started + child.timeoutMs;
    siginfo_t info{};
    // Waited for without reaping: while the solver is a zombie its group
    // cannot be another's, and ending it reaches nothing else.
    while (nowMs() <= deadline && !stopRequested) {
        info.si_pid = 0;
        if (waitid(P_PID, id_t(solver), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == solver) {
            report.outcome = info.si_code == CLD_EXITED ? Sandbox::Exited : Sandbox::Signalled;
            report.code = info.si_status;
            break;
        }
        pause(StepMs);
    }
    if (stopRequested && report.outcome == Sandbox::TimedOut)
        report.outcome = Sandbox::Interrupted;
    report.seconds = double(nowMs() - started) / 1000.0;
    if (solver > 0)
        kill(-solver, SIGKILL);
    waitpid(solver, nullptr, 0);

    // What the solver sent last may still wait in the window's queue.
    const long long drainDeadline = nowMs() + DrainMs;
    while (!stopRequested && queuedForWindow() > 0 && nowMs() < drainDeadline)
        pause(StepMs);
    pause(SettleMs);
    end(window);
    finish(child.report, report);
}

} // namespace

Sandbox::Result Sandbox::run(const Setup &setup, const LogSink &log)
{
    Result result;
    Arguments windowArgv({ QFile::encodeName(setup.window) });
    Arguments windowEnv = setup.show
            ? environment("QT_QPA_PLATFORM", std::string())
            : environment("QT_QPA_PLATFORM", "QT_QPA_PLATFORM=offscreen");
    Arguments solverArgv(setup.solver);
    Arguments solverEnv = environment("TOWERS_DISKS",
                                      "TOWERS_DISKS=" + std::to_string(setup.disks));

    int logPipe[2];
    int report[2];
    int output[2] = { -1, -1 };
    if (pipe2(logPipe, O_CLOEXEC) != 0) {
        result.message = QStringLiteral("cannot make a pipe: %1").arg(strerror(errno));
        return result;
    }
    if (pipe2(report, O_CLOEXEC) != 0 || (setup.keepOutput && pipe2(output, O_CLOEXEC) != 0)) {
        result.message = QStringLiteral("cannot make a pipe: %1").arg(strerror(errno));
        for (const int end : { logPipe[0], logPipe[1], report[0], report[1] })
            close(end);
        return result;
    }
    const Child child{ windowArgv.pointers(), windowEnv.pointers(), solverArgv.pointers(),
                       solverEnv.pointers(),  logPipe[1],           report[1],
                       setup.inputFile,       output[1],            setup.timeoutMs };
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(logPipe[0]);
        close(report[0]);
        if (output[0] >= 0)
            close(output[0]);
        runInNamespace(child, parent);
    }
    close(logPipe[1]);
    close(report[1]);
    if (output[1] >= 0)
        close(output[1]);
    if (pid < 0) {
        result.message = QStringLiteral("cannot start a run: %1").arg(strerror(errno));
        close(logPipe[0]);
        close(report[0]);
        if (output[0] >= 0)
            close(output[0]);
        return result;
    }

    // The pipes are read to their ends, bounded by the longest a run can
    // take, so that a window that fills its pipe never blocks.
    Report received{};
    QByteArray reportBytes;
    KeptOutput kept;
    const qint64 longest = qint64(setup.timeoutMs) + StartMs + DrainMs + 2 * EndMs + 10000;
    QElapsedTimer clock;
    clock.start();
    bool signalled = false;
    pollfd channels[3] = { { logPipe[0], POLLIN, 0 }, { report[0], POLLIN, 0 },
                           { output[0], POLLIN, 0 } };
    int open = output[0] >= 0 ? 3 : 2;
    while (open > 0) {
        if (Interruption::requested() && !signalled && pid > 0) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        if (clock.elapsed() > longest && pid > 0)
            kill(pid, SIGKILL);
        if (poll(channels, 3, 100) < 0 && errno != EINTR)
            break;
        for (pollfd &channel : channels) {
            if (channel.fd < 0 || !(channel.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t got = read(channel.fd, buffer, sizeof buffer);
            if (got > 0) {
                if (channel.fd == logPipe[0]) {
                    if (result.windowError.size() < WindowErrorBytes)
                        result.windowError.append(
                                buffer, int(qMin<qint64>(got, WindowErrorBytes
                                                                 - result.windowError.size())));
                    if (log)
                        log(buffer, got);
                } else if (channel.fd == report[0]) {
                    reportBytes.append(buffer, int(got));
                } else {
                    kept.append(buffer, got);
                }
            } else if (got == 0 || errno != EINTR) {
                close(channel.fd);
                channel.fd = -1;
                --open;
            }
        }
    }
    for (const pollfd &channel : channels) {
        if (channel.fd >= 0)
            close(channel.fd);
    }
    waitpid(pid, nullptr, 0);
    if (setup.keepOutput)
        result.output = kept.bytes();

    if (reportBytes.size() != int(sizeof received)) {
        result.outcome = Interruption::requested() ? Interrupted : WindowFailed;
        result.message = QStringLiteral("the run ended without a word");
        return result;
    }
    memcpy(&received, reportBytes.constData(), sizeof received);
    result.outcome = Outcome(received.outcome);
    result.code = received.code;
    result.seconds = received.seconds;
    result.message = QString::fromLocal8Bit(received.message);
    if (Interruption::requested())
        result.outcome = Interrupted;
    if (result.outcome != WindowFailed)
        result.windowError.clear();
    return result;
}
