// SPDX-License-Identifier: MIT
#include "sandbox.h"

#include "datagramtap.h"
#include "interruption.h"
#include "keptoutput.h"
#include "leftbehind.h"
#include "messages.h"
#include "portqueue.h"
#include "protocol.h"
#include "signalwait.h"
#include "temporaryfolder.h"
#include "udpcounters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Guards against a hang, none of them spent in a run that goes well: the
// window's start until it listens, the window taking in what is still
// queued for it once the solver has ended, a process asked to end.
const int StartMs = 20000;
const int DrainMs = 3000;
const int EndMs = 3000;
// A socket's binding and its queue make no event to wait for: they are
// looked at this often, a lookup costing a few microseconds.
const qint64 LookNs = 250000;
// What is kept of the log of a window that failed to start.
const int WindowErrorBytes = 4096;
// No command: the window reads it and writes nothing.
const char Sentinel[] = "\n";

// What the process in the namespace tells towers-play, in one write.
struct Report {
    int outcome;
    int code;
    double seconds;
    int windowEnded;
    int windowSignalled;
    int windowCode;
    int leftBehind;
    int countersKnown;
    qint64 received;
    qint64 queueFull;
    qint64 noPort;
    qint64 received6;
    qint64 noPort6;
    int refusalKnown;
    qint64 refusalRestarts;
    qint64 refusalCommand;
    int refusalSize;
    char refusalDatagram[Protocol::ReceiveSize];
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

// Ours, without the variables named in `replaced`, with `added`.
Arguments environment(const std::vector<std::string> &replaced,
                      const std::vector<std::string> &added)
{
    Arguments result({});
    for (char **variable = environ; variable && *variable; ++variable) {
        bool kept = true;
        for (const std::string &name : replaced)
            kept = kept
                    && (strncmp(*variable, name.c_str(), name.size()) != 0
                        || (*variable)[name.size()] != '=');
        if (kept)
            result.add(*variable);
    }
    for (const std::string &variable : added)
        result.add(variable);
    return result;
}

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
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

// The PID namespace's first process mounts a proc of its own, in a mount
// namespace of its own, so that the run's processes find themselves in
// /proc as in a container: /proc/self is theirs, and no process outside
// the run is there. Where the kernel refuses (a proc of which parts are
// hidden, as in some containers, may not be mounted again by a user
// namespace), the run goes on with the machine's /proc, as it did before
// there was one of its own.
bool mountOwnProc()
{
    return unshare(CLONE_NEWNS) == 0
            // Nothing mounted here may reach the machine's own mounts.
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

// The window and the solver are started by vfork(): the child borrows
// this process's memory until it runs its program, so nothing of the
// player's memory is copied for it (a run's dearest step after the
// window's own start). Until then it only makes system calls, and
// changes nothing in that memory: no stdio, no allocation, no globals.
[[noreturn]] void cannotStart(const char *program)
{
    char line[512];
    // strerror() may translate, and allocate to: the English words do not.
    const int length = snprintf(line, sizeof line, "%scannot start %s: %s\n", Messages::Prefix,
                                program, strerrordesc_np(errno));
    if (length > 0) {
        ssize_t written = write(STDERR_FILENO, line, size_t(qMin<int>(length, sizeof line - 1)));
        (void)written;
    }
    _exit(127);
}

[[noreturn]] void startWindow(char **argv, char **env, int log, pid_t parent)
{
    SignalWait::release();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
    }
    dup2(log, STDERR_FILENO);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execve(argv[0], argv, env);
    cannotStart(argv[0]);
}

// A session of its own keeps the solver off the terminal: opening
// /dev/tty fails instead of stopping it, and the terminal's Ctrl-C and
// Ctrl-Z do not reach it.
[[noreturn]] void startSolver(char **argv, char **env, int input, int output, pid_t parent)
{
    SignalWait::release();
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int in = input >= 0 ? input : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0 && in != STDIN_FILENO)
        dup2(in, STDIN_FILENO);
    // The given file is the solver's input, and no other descriptor.
    if (input > STDERR_FILENO && input != output)
        close(input);
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
    }
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execvpe(argv[0], argv, env);
    cannotStart(argv[0]);
}

// Reaps `pid` if it has ended, keeping how.
bool reaped(pid_t pid, Report *report)
{
    siginfo_t info{};
    if (pid <= 0 || waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid)
        return false;
    if (report) {
        report->windowEnded = 1;
        report->windowSignalled = info.si_code == CLD_EXITED ? 0 : 1;
        report->windowCode = info.si_status;
    }
    return true;
}

// As the namespace's first process, this one inherits what the solver's
// processes leave when they end: reaped as they come, all but the solver,
// which stays unreaped until its group is ended (see below), and the
// window, whose end is kept.
void reapOthers(pid_t solver, pid_t window, bool *windowGone, Report *report)
{
    for (int count = 0; count < 1000; ++count) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid <= 0
            || info.si_pid == solver)
            return;
        if (info.si_pid == window) {
            *windowGone = reaped(window, report);
            continue;
        }
        waitpid(info.si_pid, nullptr, WNOHANG);
    }
}

// Ends a process that is not expected to end by itself, then reaps it.
void end(pid_t pid, SignalWait &events)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // One the solver stopped takes the signal only once it goes on.
    kill(pid, SIGCONT);
    const qint64 deadline = nowNs() + EndMs * 1000000LL;
    while (!reaped(pid, nullptr)) {
        const qint64 left = deadline - nowNs();
        if (left <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        events.wait(left);
    }
}

// Made after the PID namespace, this process's next child is that
// namespace's first process, and goes on with the run; this one only
// passes a request to stop on, and waits for it to end.
void continueAsFirstProcess(int report, SignalWait &events)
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
        events.wait(-1);
        if (events.stopRequested() && !passedOn && first > 0) {
            kill(first, SIGTERM);
            passedOn = true;
        }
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

// Waits until the window listens; false, with the report made, if it
// ends or fails to first.
bool awaitListening(const PortQueue &port, pid_t window, SignalWait &events, Report *report)
{
    const qint64 deadline = nowNs() + StartMs * 1000000LL;
    bool news = false;
    while (port.queued() < 0) {
        if (news && reaped(window, nullptr)) {
            *report = reportOf(Sandbox::WindowFailed,
                               "the window ended before it listened for datagrams");
            return false;
        }
        const qint64 left = deadline - nowNs();
        if (events.stopRequested() || left <= 0) {
            end(window, events);
            *report = events.stopRequested()
                    ? reportOf(Sandbox::Interrupted, "interrupted")
                    : reportOf(Sandbox::WindowFailed,
                               "the window did not listen for datagrams within 20 s");
            return false;
        }
        news = events.wait(qMin(LookNs, left));
    }
    return true;
}

// Waits for the solver to end, to be stopped, or to run out of time.
// Waited for without reaping: while the solver is a zombie its group
// cannot be another's, and ending it reaches nothing else.
void awaitSolver(pid_t solver, pid_t window, int timeoutMs, SignalWait &events,
                 bool *windowGone, Report *report)
{
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000LL;
    report->outcome = Sandbox::TimedOut;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(solver), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == solver) {
            report->outcome = info.si_code == CLD_EXITED ? Sandbox::Exited
                    : info.si_code == CLD_STOPPED || info.si_code == CLD_TRAPPED
                    ? Sandbox::Stopped
                    : Sandbox::Signalled;
            report->code = info.si_status;
            return;
        }
        reapOthers(solver, window, windowGone, report);
        if (events.stopRequested()) {
            report->outcome = Sandbox::Interrupted;
            return;
        }
        const qint64 left = deadline - nowNs();
        if (left <= 0)
            return;
        events.wait(left);
    }
}

// Every line of the log is written once the window has read a datagram
// sent after the solver's last: it reads one datagram at a time and
// writes a command's line before it reads the next. So what is queued is
// left to be read, then one datagram that is no command is sent and its
// reading awaited. The counters tell when it has arrived (loopback may
// deliver it a moment after the send returns), the queue when it is read.
// Returns the counters as they were before it was sent, and whether it was.
UdpCounters awaitLastLine(const PortQueue &port, SignalWait &events, bool *sent)
{
    const qint64 deadline = nowNs() + DrainMs * 1000000LL;
    const auto waiting = [&]() { return !events.stopRequested() && nowNs() < deadline; };
    while (port.queued() > 0 && waiting())
        events.wait(LookNs);
    const UdpCounters before = UdpCounters::read();
    if (port.queued() < 0 || !waiting())
        return before;
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in window{};
    window.sin_family = AF_INET;
    window.sin_port = htons(Protocol::Port);
    window.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    *sent = probe >= 0
            && sendto(probe, Sentinel, sizeof Sentinel - 1, 0,
                      reinterpret_cast<const sockaddr *>(&window), sizeof window)
                    == ssize_t(sizeof Sentinel - 1);
    if (probe >= 0)
        close(probe);
    if (!*sent)
        return before;
    const auto arrived = [&]() {
        if (!before.known)
            return true;
        const UdpCounters now = UdpCounters::read().since(before);
        return now.received + now.queueFull + now.noPort > 0;
    };
    while (!arrived() && waiting())
        events.wait(LookNs);
    while (port.queued() > 0 && waiting())
        events.wait(LookNs);
    return before;
}

void killSolver(pid_t solver)
{
    if (solver > 0) {
        kill(-solver, SIGKILL);
        kill(solver, SIGKILL);
    }
}

// Ends what the solver left behind, counted where the solver ended by
// itself (a solver ended at the timeout leaves nothing: it was running),
// and the solver's group, then reaps the solver.
void endSolver(LeftBehind::Scope scope, pid_t window, pid_t solver, Report *report)
{
    const bool ended = report->outcome == Sandbox::Exited
            || report->outcome == Sandbox::Signalled;
    // A solver still running goes first, its session's group with it: it
    // must not see its children end before it and say so on the
    // terminal, as a shell says "Killed".
    if (!ended)
        killSolver(solver);
    const int left = LeftBehind::end(scope, window, solver);
    if (ended)
        report->leftBehind = left;
    killSolver(solver);
    waitpid(solver, nullptr, 0);
    // A window the solver held still takes in what is queued all the same.
    if (window > 0)
        kill(window, SIGCONT);
}

// The first move the window refused, as the tap saw it: unknown where the
// tap missed a datagram, for then its board is no longer the window's.
void keepRefusal(DatagramTap &tap, Report *report)
{
    tap.take();
    if (!tap.hasRefusal() || tap.missed())
        return;
    const DatagramTap::Refusal &refusal = tap.firstRefusal();
    report->refusalKnown = 1;
    report->refusalRestarts = refusal.restarts;
    report->refusalCommand = refusal.command;
    report->refusalSize = int(qMin<qsizetype>(refusal.datagram.size(),
                                              qsizetype(sizeof report->refusalDatagram)));
    memcpy(report->refusalDatagram, refusal.datagram.constData(), size_t(report->refusalSize));
}

void keepCounters(const UdpCounters &counters, Report *report)
{
    report->countersKnown = counters.known ? 1 : 0;
    report->received = counters.received;
    report->queueFull = counters.queueFull + counters.queueFull6;
    report->noPort = counters.noPort;
    report->received6 = counters.received6;
    report->noPort6 = counters.noPort6;
}

// Once the window's last line is written, the counters are kept and the
// window is ended, unless it ended first.
void endWindow(const PortQueue &port, const UdpCounters &start, pid_t window, bool windowGone,
               SignalWait &events, DatagramTap &tap, Report *report)
{
    windowGone = windowGone || reaped(window, report);
    if (windowGone) {
        keepCounters(UdpCounters::read().since(start), report);
    } else {
        bool sent = false;
        const UdpCounters before = awaitLastLine(port, events, &sent);
        UdpCounters counters = UdpCounters::read();
        // The datagram that was no command is not the solver's.
        if (sent && counters.received > before.received)
            --counters.received;
        else if (sent && counters.noPort > before.noPort)
            --counters.noPort;
        else if (sent && counters.queueFull > before.queueFull)
            --counters.queueFull;
        keepCounters(counters.since(start), report);
        if (!reaped(window, report))
            end(window, events);
    }
    keepRefusal(tap, report);
    if (events.stopRequested())
        report->outcome = Sandbox::Interrupted;
}

[[noreturn]] void runInNamespace(const Child &child, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    SignalWait events;
    if (const int error = enterNamespace())
        finish(child.report, reportOf(Sandbox::NoNamespace, "cannot make a network namespace",
                                      error));
    if (const int error = bringLoopbackUp())
        finish(child.report, reportOf(Sandbox::NoNamespace,
                                      "cannot bring up the loopback of a new network namespace",
                                      error));

    // When the first process of a PID namespace ends, the kernel ends
    // every process left in it: also one the solver detached from its
    // session, which the group's end would miss. Where no PID namespace
    // can be made, the group's end is all there is.
    LeftBehind::Scope scope = LeftBehind::Session;
    if (unshare(CLONE_NEWPID) == 0) {
        continueAsFirstProcess(child.report, events);
        scope = mountOwnProc() ? LeftBehind::WholeNamespace : LeftBehind::Unseen;
    }

    const pid_t self = getpid();
    const pid_t window = vfork();
    if (window < 0)
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the window", errno));
    if (window == 0)
        startWindow(child.windowArgv, child.windowEnv, child.log, self);
    close(child.log);

    const PortQueue port(Protocol::Port);
    Report report{};
    if (!awaitListening(port, window, events, &report))
        finish(child.report, report);

    // Opened before the solver starts, so that it misses none of its
    // datagrams; where no raw socket may be had, refusals go unnamed.
    DatagramTap tap;
    tap.open();
    const UdpCounters start = UdpCounters::read();
    const qint64 started = nowNs();
    const pid_t solver = vfork();
    if (solver < 0) {
        end(window, events);
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the solver", errno));
    }
    if (solver == 0)
        startSolver(child.solverArgv, child.solverEnv, child.input, child.output, self);

    bool windowGone = false;
    awaitSolver(solver, window, child.timeoutMs, events, &windowGone, &report);
    report.seconds = double(nowNs() - started) / 1e9;
    endSolver(scope, windowGone ? 0 : window, solver, &report);
    endWindow(port, start, window, windowGone, events, tap, &report);
    finish(child.report, report);
}

} // namespace

namespace {

// A headless window with no XDG_RUNTIME_DIR makes one of its own in the
// temporary folder, and leaves it there: it is given one for the run.
// A shown one keeps the user's, where a Wayland display is found.
QByteArray runtimeFolder(bool show)
{
    if (show && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return QByteArray();
    QByteArray path = TemporaryFolder::path() + "/towers-runtime-XXXXXX";
    return mkdtemp(path.data()) ? path : QByteArray(); // made 0700, as it must be
}

void closeAll(std::initializer_list<int> ends)
{
    for (const int end : ends) {
        if (end >= 0)
            close(end);
    }
}

// The pipes of a run, read by towers-play as they come.
struct Channels {
    int log[2] = { -1, -1 };
    int report[2] = { -1, -1 };
    int output[2] = { -1, -1 };

    bool make(bool keepOutput)
    {
        if (pipe2(log, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0
            || (keepOutput && pipe2(output, O_CLOEXEC) != 0)) {
            closeAll({ log[0], log[1], report[0], report[1], output[0], output[1] });
            return false;
        }
        if (keepOutput) {
            // A solver that prints without end is slowed the less, the more
            // a pipe holds.
            fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
            fcntl(output[0], F_SETFL, O_NONBLOCK);
        }
        return true;
    }
};

// What the namespace's process reported, in its one write.
void take(const QByteArray &bytes, Sandbox::Result *result)
{
    Report received{};
    if (bytes.size() != int(sizeof received)) {
        result->outcome = Interruption::requested() ? Sandbox::Interrupted : Sandbox::WindowFailed;
        result->message = QStringLiteral("the run ended without a word");
        return;
    }
    memcpy(&received, bytes.constData(), sizeof received);
    result->outcome = Sandbox::Outcome(received.outcome);
    result->code = received.code;
    result->seconds = received.seconds;
    result->message = QString::fromLocal8Bit(received.message);
    result->window.ended = received.windowEnded != 0;
    result->window.signalled = received.windowSignalled != 0;
    result->window.code = received.windowCode;
    result->leftBehind = received.leftBehind;
    result->datagrams.known = received.countersKnown != 0;
    result->datagrams.received = received.received;
    result->datagrams.queueFull = received.queueFull;
    result->datagrams.noPort = received.noPort;
    result->datagrams.received6 = received.received6;
    result->datagrams.noPort6 = received.noPort6;
    result->firstRefusal.known = received.refusalKnown != 0;
    result->firstRefusal.restarts = received.refusalRestarts;
    result->firstRefusal.command = received.refusalCommand;
    result->firstRefusal.datagram = QByteArray(received.refusalDatagram,
                                               qBound(0, received.refusalSize,
                                                      int(sizeof received.refusalDatagram)));
}

// The signals that end towers-play, let in only while it waits, so that
// one that comes between the look at Interruption and the wait still ends
// the wait.
class HeldSignals
{
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP })
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
    const sigset_t *whileWaiting() const { return &previous; }

private:
    sigset_t previous;
};

// What the run's pipes bring: the log, handed on, the namespace's
// process's report and the solver's output, kept.
struct Intake {
    int logEnd;
    int reportEnd;
    const Sandbox::LogSink &log;
    Sandbox::Result &result;
    QByteArray reportBytes;
    std::unique_ptr<KeptOutput> kept;

    void take(int channel, const char *data, qint64 size)
    {
        if (channel == logEnd) {
            if (result.windowError.size() < WindowErrorBytes)
                result.windowError.append(
                        data, int(qMin<qint64>(size, WindowErrorBytes - result.windowError.size())));
            if (log)
                log(data, size);
        } else if (channel == reportEnd) {
            reportBytes.append(data, int(size));
        } else if (kept) {
            kept->append(data, size);
        }
    }
};

// Reads the run's pipes as they come, until the namespace's process has
// reported and the window's log has ended, and hands the log on.
Sandbox::Result follow(pid_t pid, const Sandbox::Setup &setup, int logEnd, int reportEnd,
                       int outputEnd, const Sandbox::LogSink &log)
{
    Sandbox::Result result;
    Intake intake{ logEnd, reportEnd, log, result, QByteArray(),
                   std::unique_ptr<KeptOutput>(setup.keepOutput ? new KeptOutput : nullptr) };
    // A guard for the namespace's process itself, whose own guards bound
    // each of its waits.
    const qint64 longest = qint64(setup.timeoutMs) + StartMs + 2 * DrainMs + 2 * EndMs + 10000;
    QElapsedTimer clock;
    clock.start();
    std::vector<char> buffer(1 << 20);
    bool signalled = false;
    bool killed = false;
    pollfd channels[3] = { { logEnd, POLLIN, 0 }, { reportEnd, POLLIN, 0 },
                           { outputEnd, POLLIN, 0 } };
    {
        const HeldSignals held;
        while (channels[0].fd >= 0 || channels[1].fd >= 0) {
            if (Interruption::requested() && !signalled && pid > 0) {
                kill(pid, SIGTERM);
                signalled = true;
            }
            const qint64 left = longest - clock.elapsed();
            if (left <= 0 && !killed && pid > 0) {
                kill(pid, SIGKILL);
                killed = true;
            }
            const timespec bound{ time_t(left / 1000), long(left % 1000) * 1000000L };
            if (ppoll(channels, 3, killed ? nullptr : &bound, held.whileWaiting()) < 0
                && errno != EINTR)
                break;
            for (pollfd &channel : channels) {
                if (channel.fd < 0 || !(channel.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t got = read(channel.fd, buffer.data(), buffer.size());
                if (got > 0) {
                    intake.take(channel.fd, buffer.data(), got);
                } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                    close(channel.fd);
                    channel.fd = -1;
                }
            }
        }
    }
    closeAll({ channels[0].fd, channels[1].fd });
    // A process of the solver's that escaped its end (where there is no
    // PID namespace) may hold the output open: what the pipe held at the
    // end is taken, without waiting for more of what it goes on writing.
    if (channels[2].fd >= 0) {
        ssize_t got;
        for (int reads = 0;
             reads < 16 && (got = read(channels[2].fd, buffer.data(), buffer.size())) > 0; ++reads)
            intake.take(channels[2].fd, buffer.data(), got);
        close(channels[2].fd);
    }
    if (intake.kept)
        result.output = intake.kept->bytes();
    waitpid(pid, nullptr, 0);

    take(intake.reportBytes, &result);
    if (Interruption::requested())
        result.outcome = Sandbox::Interrupted;
    if (result.outcome != Sandbox::WindowFailed)
        result.windowError.clear();
    return result;
}

} // namespace

Sandbox::Result Sandbox::run(const Setup &setup, const LogSink &log)
{
    Result result;
    const QByteArray runtime = runtimeFolder(setup.show);
    std::vector<std::string> added;
    if (!setup.show)
        added.push_back("QT_QPA_PLATFORM=offscreen");
    if (!runtime.isEmpty())
        added.push_back("XDG_RUNTIME_DIR=" + runtime.toStdString());
    Arguments windowArgv({ QFile::encodeName(setup.window) });
    Arguments windowEnv = environment({ "QT_QPA_PLATFORM", runtime.isEmpty() ? "" : "XDG_RUNTIME_DIR" },
                                      added);
    Arguments solverArgv(setup.solver);
    Arguments solverEnv = environment({ "TOWERS_DISKS" },
                                      { "TOWERS_DISKS=" + std::to_string(setup.disks) });

    Channels channels;
    if (!channels.make(setup.keepOutput)) {
        result.message = QStringLiteral("cannot make a pipe: %1").arg(strerror(errno));
        if (!runtime.isEmpty())
            QDir(QFile::decodeName(runtime)).removeRecursively();
        return result;
    }
    const Child child{ windowArgv.pointers(),   windowEnv.pointers(), solverArgv.pointers(),
                       solverEnv.pointers(),    channels.log[1],      channels.report[1],
                       setup.inputFile,         channels.output[1],   setup.timeoutMs };
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        closeAll({ channels.log[0], channels.report[0], channels.output[0] });
        runInNamespace(child, parent);
    }
    closeAll({ channels.log[1], channels.report[1], channels.output[1] });
    if (pid < 0) {
        result.message = QStringLiteral("cannot start a run: %1").arg(strerror(errno));
        closeAll({ channels.log[0], channels.report[0], channels.output[0] });
    } else {
        result = follow(pid, setup, channels.log[0], channels.report[0], channels.output[0], log);
    }
    if (!runtime.isEmpty())
        QDir(QFile::decodeName(runtime)).removeRecursively();
    return result;
}
