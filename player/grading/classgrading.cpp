// SPDX-License-Identifier: MIT
#include "classgrading.h"

#include "interruption.h"
#include "messages.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Grades solvers in forked worker processes and gathers their records over pipes. run() queues the
// solvers, starts workers up to the limit and waits; each worker goes through its counts with
// runCounts() and writes one line a record. readRuns() turns those lines back into records, and
// finish() reaps the worker and fills the gaps. The parent alone keeps results, and tellKnown()
// passes them on in the order given, whichever worker ends first.
const int MostDefaultJobs = 8;

bool writeAll(int channel, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
                write(channel, bytes.constData() + done, size_t(bytes.size() - done));
        // An interrupted write is tried again from where it stopped. Its -1 counts as nothing
        // written, so done never goes back.
        if (written < 0 && errno != EINTR)
            return false;
        done += qMax<ssize_t>(written, 0);
    }
    return true;
}

} // namespace

// At least one job, since with none run() would start no worker and mark the whole queue as lost.
ClassGrading::ClassGrading(const SolverRun::Setup &setup, const QList<int> &disks, int jobs,
                           bool everyCount)
    : setup(setup), disks(disks), jobs(qMax(1, jobs)), everyCount(everyCount)
{
    sigemptyset(&outside);
}

int ClassGrading::defaultJobs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const long count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                                   : sysconf(_SC_NPROCESSORS_ONLN);
    // 16 processors give 8 jobs, and a failed sysconf(), which answers -1, gives 1.
    return int(qBound(1L, count, long(MostDefaultJobs)));
}

// Meant for one call on an object: results and complete are appended to, and told goes on from
// where it was.
void ClassGrading::run(const QList<Solver> &given, const Known &tell)
{
    solvers = given;
    known = tell;
    QList<int> queue;
    for (int index = 0; index < solvers.size(); ++index) {
        results.append(QList<RunRecord>());
        // A solver that cannot be run counts as complete from the start, as the failed records
        // below are all it will get.
        complete.append(!solvers[index].missing.isEmpty());
        if (solvers[index].missing.isEmpty()) {
            queue << index;
            continue;
        }
        for (const int count : disks)
            results[index] << RunRecord::failed(count, solvers[index].missing);
    }

    // A request to stop is let in only while the class waits, so that one
    // that comes between the look at Interruption and the wait still ends
    // the wait.
    const sigset_t held = Interruption::stopSignals();
    sigprocmask(SIG_BLOCK, &held, &outside);
    for (;;) {
        tellKnown();
        if (Interruption::requested() && !stopping)
            stop();
        while (!stopping && int(workers.size()) < jobs && !queue.isEmpty()) {
            const int next = queue.takeFirst();
            if (!start(next))
                markRest(next);
        }
        if (workers.empty())
            break;
        awaitNews();
    }
    // Only a stop leaves solvers in the queue, so these are marked not run rather than lost.
    for (const int never : queue)
        markRest(never);
    tellKnown();
    // A stop signal still held back is delivered here, to the handler.
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

void ClassGrading::awaitNews()
{
    std::vector<pollfd> channels;
    for (const Worker &worker : workers)
        channels.push_back({ worker.channel, POLLIN, 0 });
    if (ppoll(channels.data(), nfds_t(channels.size()), nullptr, &outside) < 0) {
        // The handler has run: run() looks at the flag next and passes the stop on to the workers.
        if (errno == EINTR)
            return;
        // Nothing to wait with: each is read to its end in turn.
        for (pollfd &channel : channels)
            channel.revents = POLLIN;
    }
    // From the last to the first, so that an erase moves only workers already seen and an index
    // means the same one in both lists.
    for (size_t index = channels.size(); index-- > 0;) {
        if (channels[index].revents & (POLLIN | POLLHUP | POLLERR))
            readRuns(&workers[index]);
        if (workers[index].channel < 0)
            workers.erase(workers.begin() + long(index));
    }
}

bool ClassGrading::start(int solver)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    // What is buffered here would be written again by the worker.
    fflush(stdout);
    fflush(stderr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        for (const Worker &other : workers)
            close(other.channel);
        // Should towers-play end without a word, its runs end as if
        // asked to, leaving nothing behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        sigprocmask(SIG_SETMASK, &outside, nullptr);
        // A parent that ended before prctl() took hold sends no signal; the changed parent process
        // tells of it.
        if (getppid() != parent)
            _exit(0);
        work(solvers[solver], ends[1]);
    }
    // With the parent's copy of the write end closed, the worker's end shows as end of file. It is
    // closed before the next fork, so no later worker inherits it.
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    Worker worker;
    worker.solver = solver;
    worker.pid = pid;
    worker.channel = ends[0];
    workers.push_back(worker);
    return true;
}

// Hands each record to `each` as soon as it is there. At a request to stop it returns without
// records for the counts left; for a class, markRest() adds those.
void ClassGrading::runCounts(const SolverRun::Setup &setup, const QList<int> &disks,
                             bool everyCount, const Each &each,
                             const SolverRun::OutputSink &output)
{
    QString spent;
    for (const int count : disks) {
        RunRecord run;
        if (!spent.isEmpty()) {
            run = RunRecord::notRun(count, spent);
        } else if (Interruption::requested()) {
            return;
        } else {
            run = SolverRun::run(setup, count, output);
            // With counts 3, 5 and 7 and a timeout at 5, 7 is not run but still gets a record, so
            // the caller has one for each count.
            if (run.outcome == Sandbox::TimedOut && !everyCount)
                spent = QStringLiteral("not run: the run of %1 did not end within the timeout")
                                .arg(Messages::count(count, "disk", "disks"));
        }
        if (!each(run) || run.interrupted || run.machineFault())
            return;
    }
}

void ClassGrading::work(const Solver &solver, int channel)
{
    SolverRun::Setup own = setup;
    own.command = solver.command;
    runCounts(own, disks, everyCount,
              [channel](const RunRecord &run) { return writeAll(channel, run.toBytes()); });
    close(channel);
    // Leaves without the exit handlers and stream buffers copied from the parent, which are the
    // parent's to run and flush.
    _exit(0);
}

void ClassGrading::readRuns(Worker *worker)
{
    char buffer[1 << 16];
    const ssize_t got = read(worker->channel, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
        return;
    if (got <= 0) {
        finish(worker);
        return;
    }
    // A read may end in the middle of a record; that piece stays in pending until its line end
    // comes.
    worker->pending.append(buffer, int(got));
    QList<RunRecord> &runs = results[worker->solver];
    int end;
    while ((end = int(worker->pending.indexOf('\n'))) >= 0) {
        RunRecord run;
        QString error;
        if (!RunRecord::fromBytes(worker->pending.left(end), &run, &error)) {
            // A worker's record that cannot be read is the machine's fault:
            // the solver's runs are not read as zeros.
            run = RunRecord();
            run.disks = runs.size() < disks.size() ? disks[runs.size()] : 0;
            run.message = QStringLiteral("a run's record could not be read: %1").arg(error);
            run.summary = run.message;
        }
        worker->pending.remove(0, end + 1);
        // Each count in its turn, or none.
        if (runs.size() >= disks.size() || disks[runs.size()] != run.disks)
            continue;
        runs << run;
        // Only the first fault is kept, and it stops the whole class, as the other solvers would
        // be run on the same machine.
        if (run.machineFault() && !faulted) {
            machineFault = run;
            faulted = true;
            stop();
        }
    }
}

void ClassGrading::finish(Worker *worker)
{
    close(worker->channel);
    worker->channel = -1;
    if (worker->pid > 0)
        waitpid(worker->pid, nullptr, 0);
    const QList<RunRecord> &runs = results[worker->solver];
    // Taken before markRest(), which fills the list up and would hide that runs are missing.
    bool cut = runs.size() < disks.size();
    for (const RunRecord &run : runs)
        cut = cut || run.interrupted;
    complete[worker->solver] = !cut;
    markRest(worker->solver);
}

void ClassGrading::markRest(int solver)
{
    QList<RunRecord> &runs = results[solver];
    const QString reason = faulted ? QStringLiteral("not run: no run can be had here")
                                   : QStringLiteral("not run: %1")
                                             .arg(QLatin1String(Interruption::what()));
    // The number of records held is also the index of the next count: with counts 3, 5, 7 and one
    // record, 5 and 7 are added. A full list is left as it is.
    while (runs.size() < disks.size()) {
        const int count = disks[runs.size()];
        runs << (stopping ? RunRecord::notRun(count, reason) : RunRecord::lost(count));
    }
}

void ClassGrading::stop()
{
    stopping = true;
    // Ctrl-C reaches every process of the terminal's group, the workers
    // too; a signal to towers-play alone is passed on.
    for (const Worker &worker : workers) {
        // A pid of -1 would have kill() signal every process this one may signal.
        if (worker.pid > 0)
            kill(worker.pid, SIGTERM);
    }
}

// Goes no further than the first solver with runs missing: if the second is done before the first,
// it waits, and both are told of once the first is done.
void ClassGrading::tellKnown()
{
    // Once stopped, what is known goes to the reports alone.
    while (!stopping && told < solvers.size() && results[told].size() == disks.size()) {
        if (known)
            known(told, results[told]);
        ++told;
    }
}
