// SPDX-License-Identifier: MIT
#include "namespaceprocess.h"

#include "childstart.h"
#include "datagramtap.h"
#include "leftbehind.h"
#include "namespacereport.h"
#include "portqueue.h"
#include "procfile.h"
#include "protocol.h"
#include "sandbox.h"
#include "signalwait.h"
#include "udpcounters.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace NamespaceProcess;

namespace {

// A socket's binding and its queue make no event to wait for: they are
// looked at this often, a lookup costing a few microseconds.
const qint64 LookNs = 250000;
// No command: the window reads it and writes nothing.
const char Sentinel[] = "\n";

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void finish(int channel, NamespaceReport report)
{
    if (report.outcome == Sandbox::Signalled && report.stoppedBy == Bounds::None)
        report.stoppedBy = Bounds::stoppedBy(report.code);
    const QByteArray bytes = report.toBytes();
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(channel, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno != EINTR)
            break;
        done += qMax<ssize_t>(written, 0);
    }
    _exit(0);
}

NamespaceReport reportOf(Sandbox::Outcome outcome, const char *message, int error = 0)
{
    NamespaceReport report;
    report.outcome = outcome;
    report.message = QString::fromLocal8Bit(message);
    if (error)
        report.message += QStringLiteral(": ") + QString::fromLocal8Bit(strerror(error));
    return report;
}

// The most memory one of the solver's processes held, as the kernel kept
// it for the children this process has reaped: the solver and what it
// left, the window being reaped after it.
qint64 peakMemoryOfReaped()
{
    rusage usage{};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? qint64(usage.ru_maxrss) * 1024 : -1;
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
    if (ProcFile::mapOwnIds(uid, gid) != 0)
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

// Reaps `pid` if it has ended, keeping how.
bool reaped(pid_t pid, NamespaceReport *report)
{
    siginfo_t info{};
    if (pid <= 0 || waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid)
        return false;
    if (report) {
        report->window.ended = true;
        report->window.signalled = info.si_code != CLD_EXITED;
        report->window.code = info.si_status;
    }
    return true;
}

// As the namespace's first process, this one inherits what the solver's
// processes leave when they end: reaped as they come, all but the solver,
// which stays unreaped until its group is ended (see below), and the
// window, whose end is kept.
void reapOthers(pid_t solver, pid_t window, bool *windowGone, NamespaceReport *report)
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


// Waits until the window listens; false, with the report made, if it
// ends or fails to first.
bool awaitListening(const PortQueue &port, pid_t window, SignalWait &events,
                    NamespaceReport *report)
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
                 bool *windowGone, NamespaceReport *report)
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
void endSolver(LeftBehind::Scope scope, pid_t window, pid_t solver, NamespaceReport *report)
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
void keepRefusal(DatagramTap &tap, NamespaceReport *report)
{
    tap.readCopies();
    report->tapped.known = tap.complete();
    report->tapped.seen = tap.seen();
    report->tapped.offPegs = tap.offPegs();
    report->tapped.highestPeg = tap.highestPeg();
    if (!tap.hasRefusal() || tap.missed())
        return;
    const DatagramTap::Refusal &refusal = tap.firstRefusal();
    report->firstRefusal.known = true;
    report->firstRefusal.restarts = refusal.restarts;
    report->firstRefusal.command = refusal.command;
    report->firstRefusal.datagram = refusal.datagram;
}

void keepCounters(const UdpCounters &counters, NamespaceReport *report)
{
    report->datagrams.known = counters.known;
    report->datagrams.received = counters.received;
    report->datagrams.queueFull = counters.queueFull + counters.queueFull6;
    report->datagrams.noPort = counters.noPort;
    report->datagrams.received6 = counters.received6;
    report->datagrams.noPort6 = counters.noPort6;
}

// Once the window's last line is written, the counters are kept and the
// window is ended, unless it ended first.
void endWindow(const PortQueue &port, const UdpCounters &start, pid_t window, bool windowGone,
               SignalWait &events, DatagramTap &tap, NamespaceReport *report)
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

// The box's maker, forked before the window so that the box is built
// while the window starts; its first process waits for a byte on `go`.
struct Box {
    pid_t maker = 0;
    pid_t first = 0;
    int news = -1;
    int go = -1;
};

bool forkBox(const Child &child, Box *box)
{
    int news[2], go[2];
    if (pipe2(news, O_CLOEXEC) != 0)
        return false;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(news[0]);
        close(news[1]);
        return false;
    }
    box->maker = fork();
    if (box->maker == 0) {
        close(news[0]);
        close(go[1]);
        close(child.report);
        close(child.log);
        SolverBox::make(*child.box, child.bounds, child.solverArgv, child.solverEnv, child.input,
                        child.output, news[1], go[0]);
    }
    close(news[1]);
    close(go[0]);
    box->news = news[0];
    box->go = go[1];
    return box->maker > 0;
}

bool readNews(int channel, SolverBox::News *news)
{
    ssize_t got;
    do
        got = read(channel, news, sizeof *news);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof *news);
}

// Why the box could not be made, as the maker or its first process said.
NamespaceReport refusedBox(const SolverBox::News &news)
{
    const QString what =
            QString::fromLocal8Bit(news.what, int(strnlen(news.what, sizeof news.what)));
    NamespaceReport report = reportOf(Sandbox::NoNamespace, SolverBox::Refused);
    report.message = QStringLiteral("%1: %2: %3; --weaker-sandbox runs the solver without one")
                             .arg(QLatin1String(SolverBox::Refused), what,
                                  QString::fromLocal8Bit(strerror(news.error)));
    return report;
}

// What the maker said: the box's first process, or why there is none.
bool awaitBox(Box *box, NamespaceReport *report)
{
    SolverBox::News news{};
    const bool told = readNews(box->news, &news);
    waitpid(box->maker, nullptr, 0);
    if (told && !news.failed && news.first > 0) {
        box->first = news.first;
        return true;
    }
    *report = told ? refusedBox(news) : reportOf(Sandbox::NoNamespace, SolverBox::Refused);
    return false;
}

// Waits for the box's first process to tell how the solver ended, or
// for the timeout; the box is ended in any case.
void awaitBoxedSolver(const Box &box, pid_t window, int timeoutMs, long long diskBytes,
                      int processes, SignalWait &events, bool *windowGone,
                      NamespaceReport *report)
{
    const qint64 started = nowNs();
    const qint64 deadline = started + qint64(timeoutMs) * 1000000LL;
    report->outcome = Sandbox::TimedOut;
    bool reapedFirst = false;
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(box.first), &info, WEXITED | WNOHANG) == 0
            && info.si_pid == box.first) {
            reapedFirst = true;
            SolverBox::News news{};
            if (!readNews(box.news, &news)) {
                *report = reportOf(Sandbox::WindowFailed, "the solver's box ended without a word");
            } else if (news.failed) {
                *report = refusedBox(news);
            } else {
                report->outcome = RunRecord::Outcome(news.outcome);
                report->code = news.code;
                report->leftBehind = news.leftBehind;
                report->diskFull = news.diskFull;
                report->peakMemory = news.peakMemory;
                report->seconds = news.seconds;
            }
            break;
        }
        reapOthers(box.first, window, windowGone, report);
        if (events.stopRequested()) {
            report->outcome = Sandbox::Interrupted;
            break;
        }
        const qint64 left = deadline - nowNs();
        if (left <= 0)
            break;
        events.wait(left);
    }
    if (!reapedFirst) {
        report->seconds = double(nowNs() - started) / 1e9;
        // The box's space, seen through its first process's root.
        char space[64];
        snprintf(space, sizeof space, "/proc/%d/root/tmp", int(box.first));
        report->diskFull = SolverBox::spaceFull(space, diskBytes);
        // A solver that used up its processes was held there by the bound
        // until the timeout: the kernel refused it every process more.
        if (report->outcome == Sandbox::TimedOut && processes > 0
            && SolverBox::processesIn(box.first) >= processes)
            report->stoppedBy = Bounds::Processes;
        // The end of the box's first process ends all the box holds.
        kill(box.first, SIGKILL);
        waitpid(box.first, nullptr, 0);
    }
    close(box.news);
    // A window the solver held still takes in what is queued all the same.
    if (window > 0)
        kill(window, SIGCONT);
}

// The run's network namespace, with its loopback up, and its PID
// namespace where one may be made: how far what the solver leaves behind
// can be seen.
LeftBehind::Scope enterRunNamespaces(const Child &child, SignalWait &events)
{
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
    if (unshare(CLONE_NEWPID) != 0)
        return LeftBehind::Session;
    continueAsFirstProcess(child.report, events);
    return mountOwnProc() ? LeftBehind::WholeNamespace : LeftBehind::Unseen;
}

// The window is listening and the box made: the box's first process is
// told to start the solver, and tells how it ended.
[[noreturn]] void runBoxedSolver(const Child &child, const Box &box, pid_t window,
                                 const PortQueue &port, SignalWait &events,
                                 NamespaceReport report)
{
    // Opened before the solver starts, so that it misses none of its
    // datagrams; where no raw socket may be had, refusals go unnamed.
    DatagramTap tap;
    tap.open();
    const UdpCounters start = UdpCounters::read();
    const char go = 1;
    if (write(box.go, &go, 1) != 1) {
        end(window, events);
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the solver", errno));
    }
    close(box.go);
    bool windowGone = false;
    awaitBoxedSolver(box, window, child.timeoutMs, child.box->diskBytes, child.bounds.processes,
                     events, &windowGone, &report);
    endWindow(port, start, window, windowGone, events, tap, &report);
    finish(child.report, report);
}

// Without a box (--weaker-sandbox): the solver is this process's child.
[[noreturn]] void runSolver(const Child &child, LeftBehind::Scope scope, pid_t window,
                            const PortQueue &port, SignalWait &events, NamespaceReport report)
{
    DatagramTap tap;
    tap.open();
    const UdpCounters start = UdpCounters::read();
    const qint64 started = nowNs();
    const pid_t self = getpid();
    const pid_t solver = vfork();
    if (solver < 0) {
        end(window, events);
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the solver", errno));
    }
    if (solver == 0 && !child.bounds.applyToSolver())
        _exit(127);
    if (solver == 0)
        ChildStart::startSolver(child.solverArgv, child.solverEnv, child.input, child.output, self);

    bool windowGone = false;
    awaitSolver(solver, window, child.timeoutMs, events, &windowGone, &report);
    report.seconds = double(nowNs() - started) / 1e9;
    endSolver(scope, windowGone ? 0 : window, solver, &report);
    report.peakMemory = peakMemoryOfReaped();
    endWindow(port, start, window, windowGone, events, tap, &report);
    finish(child.report, report);
}

} // namespace

[[noreturn]] void NamespaceProcess::run(const Child &child, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    SignalWait events;
    const LeftBehind::Scope scope = enterRunNamespaces(child, events);

    Box box;
    if (child.box) {
        // Should the run have no PID namespace, the box's first process,
        // orphaned by its maker, is still this one's to wait for.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (!forkBox(child, &box))
            finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start a run", errno));
    }

    const pid_t self = getpid();
    const pid_t window = vfork();
    if (window < 0)
        finish(child.report, reportOf(Sandbox::WindowFailed, "cannot start the window", errno));
    if (window == 0)
        ChildStart::startWindow(child.windowArgv, child.windowEnv, child.log, self);
    close(child.log);

    const PortQueue port(Protocol::Port);
    NamespaceReport report;
    if (!awaitListening(port, window, events, &report))
        finish(child.report, report);
    if (!child.box)
        runSolver(child, scope, window, port, events, report);
    if (!awaitBox(&box, &report)) {
        end(window, events);
        finish(child.report, report);
    }
    runBoxedSolver(child, box, window, port, events, report);
}
