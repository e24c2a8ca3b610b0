// SPDX-License-Identifier: MIT
#include "sandbox.h"

#include "interruption.h"
#include "keptoutput.h"
#include "namespaceprocess.h"
#include "temporaryfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Everything here runs in towers-play's own process: the run's set-up,
// the reading of its pipes, and its report taken in. The run itself is
// NamespaceProcess's, and the window and solver are started by ChildStart.

extern char **environ;

namespace {

// What is kept of the log of a window that failed to start.
const int WindowErrorBytes = 4096;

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

    // The solver's output always comes here, never straight to ours: what
    // it prints must not read as towers-play's own lines.
    bool make()
    {
        if (pipe2(log, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0
            || pipe2(output, O_CLOEXEC) != 0) {
            closeAll({ log[0], log[1], report[0], report[1], output[0], output[1] });
            return false;
        }
        // A solver that prints without end is slowed the less, the more
        // a pipe holds.
        fcntl(output[0], F_SETPIPE_SZ, 1 << 20);
        fcntl(output[0], F_SETFL, O_NONBLOCK);
        return true;
    }
};

// What the namespace's process reported, in its one write: a record that
// cannot be read is the machine's fault, said as such, never a run of
// zeros.
void readReport(const QByteArray &bytes, Sandbox::Result *result)
{
    if (bytes.isEmpty()) {
        result->outcome = Interruption::requested() ? Sandbox::Interrupted : Sandbox::WindowFailed;
        result->message = QStringLiteral("the run ended without a word");
        return;
    }
    QString error;
    if (!RunRecord::fromBytes(bytes, result, &error)) {
        *result = RunRecord();
        result->message = QStringLiteral("the run's report could not be read: %1").arg(error);
    }
}

// The signals that end towers-play, let in only while it waits, so that
// one that comes between the look at Interruption and the wait still ends
// the wait.
class HeldSignals
{
public:
    HeldSignals()
    {
        const sigset_t held = Interruption::stopSignals();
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
    const Sandbox::OutputSink &output;
    QByteArray windowError;
    QByteArray reportBytes;
    // Made at the first of the output: most solvers print nothing, and a
    // run need not pay for a file it does not use.
    std::unique_ptr<KeptOutput> kept;

    void add(int channel, const char *data, qint64 size)
    {
        if (channel == logEnd) {
            if (windowError.size() < WindowErrorBytes)
                windowError.append(data,
                                   int(qMin<qint64>(size, WindowErrorBytes - windowError.size())));
            if (log)
                log(data, size);
        } else if (channel == reportEnd) {
            reportBytes.append(data, int(size));
        } else {
            if (!kept)
                kept.reset(new KeptOutput);
            kept->append(data, size);
            if (output)
                output(data, size);
        }
    }
};

// Reads the run's pipes as they come, until the namespace's process has
// reported and the window's log has ended, and hands the log on.
Sandbox::Result follow(pid_t pid, const Sandbox::Setup &setup, int logEnd, int reportEnd,
                       int outputEnd, const Sandbox::LogSink &log, const Sandbox::OutputSink &output)
{
    Intake intake{ logEnd, reportEnd, log, output, QByteArray(), QByteArray(), nullptr };
    // A guard for the namespace's process itself, whose own guards bound
    // each of its waits.
    const qint64 longest = qint64(setup.timeoutMs) + NamespaceProcess::StartMs
            + 2 * NamespaceProcess::DrainMs + 2 * NamespaceProcess::EndMs + 10000;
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
                    intake.add(channel.fd, buffer.data(), got);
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
            intake.add(channels[2].fd, buffer.data(), got);
        close(channels[2].fd);
    }
    waitpid(pid, nullptr, 0);

    Sandbox::Result result;
    readReport(intake.reportBytes, &result);
    if (intake.kept)
        result.output = intake.kept->bytes();
    if (Interruption::requested())
        result.outcome = Sandbox::Interrupted;
    if (result.outcome == Sandbox::WindowFailed)
        result.windowError = intake.windowError;
    return result;
}

} // namespace

Sandbox::Result Sandbox::run(const Setup &setup, const LogSink &log, const OutputSink &output)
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
    Arguments solverEnv(SolverBox::environment(setup.box, setup.disks));
    const SolverBox::Plan box = SolverBox::plan(setup.box, setup.solver, setup.bounds);

    Channels channels;
    if (!channels.make()) {
        result.message = QStringLiteral("cannot make a pipe: %1").arg(strerror(errno));
        if (!runtime.isEmpty())
            QDir(QFile::decodeName(runtime)).removeRecursively();
        return result;
    }
    const NamespaceProcess::Child child{ windowArgv.pointers(),   windowEnv.pointers(), solverArgv.pointers(),
                       solverEnv.pointers(),    channels.log[1],      channels.report[1],
                       setup.inputFile,         channels.output[1],   setup.timeoutMs,
                       setup.bounds,            setup.box.weaker ? nullptr : &box };
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        closeAll({ channels.log[0], channels.report[0], channels.output[0] });
        NamespaceProcess::run(child, parent);
    }
    closeAll({ channels.log[1], channels.report[1], channels.output[1] });
    if (pid < 0) {
        result.message = QStringLiteral("cannot start a run: %1").arg(strerror(errno));
        closeAll({ channels.log[0], channels.report[0], channels.output[0] });
    } else {
        result = follow(pid, setup, channels.log[0], channels.report[0], channels.output[0], log,
                        output);
    }
    if (!runtime.isEmpty())
        QDir(QFile::decodeName(runtime)).removeRecursively();
    result.bounds = { setup.bounds.processes, setup.bounds.memoryBytes, setup.bounds.diskBytes,
                      setup.bounds.openFiles };
    return result;
}

