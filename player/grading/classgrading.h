// SPDX-License-Identifier: MIT
#ifndef CLASSGRADING_H
#define CLASSGRADING_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <csignal>
#include <functional>
#include <vector>
#include <sys/types.h>

#include "runrecord.h"
#include "solverrun.h"

// The runs of a class of solvers: each solver's counts one after another,
// in a process of its own forked from this one, at most `jobs` such
// processes at once. A run makes namespaces, which a process of one
// thread alone may do, and waits for its end, so side by side runs are
// side by side processes; each tells towers-play of its runs a line at a
// time. The runs are the same whatever `jobs` is: only when they happen
// differs, and the solvers are told of in the order given.
class ClassGrading
{
public:
    struct Solver {
        QList<QByteArray> command; // {} stands for the count
        QString missing;           // why it cannot be run at all, or empty
    };
    // Told of each solver once all its runs are known and every solver
    // before it has been told of.
    using Known = std::function<void(int solver, const QList<RunRecord> &runs)>;
    // Told of each run of a solver as it ends; false stops its other counts.
    using Each = std::function<bool(const RunRecord &run)>;

    // `everyCount`: a solver's counts after one that timed out are run all
    // the same, rather than marked not run.
    ClassGrading(const SolverRun::Setup &setup, const QList<int> &disks, int jobs,
                 bool everyCount);

    // The counts of one solver, one after another, in this process: the
    // loop of every grading, a class's or test's. A solver that did not end
    // in time would not for its other counts either, so unless `everyCount`
    // they are not run, said so. Stops at a request to stop, or when `each`
    // says.
    static void runCounts(const SolverRun::Setup &setup, const QList<int> &disks, bool everyCount,
                          const Each &each, const SolverRun::OutputSink &output = {});

    // Runs the class, until every run is known, or a request to stop
    // came, or a run found that no run can be had here (see fault()).
    // The runs that were not had are then marked not run, with why.
    void run(const QList<Solver> &solvers, const Known &known);

    // Every solver's runs, one for each count.
    const QList<QList<RunRecord>> &runs() const { return results; }
    // Whether every run of `solver` is known as it was had or meant to be
    // (not cut short by a stop).
    bool graded(int solver) const { return complete.value(solver); }
    // The run that found that none can be had (no network namespace, no
    // window), when one did.
    const RunRecord *fault() const { return faulted ? &machineFault : nullptr; }

    // The default for `jobs`: the processors this process may use, within
    // 1 and 8.
    static int defaultJobs();

private:
    struct Worker {
        int solver = -1;
        pid_t pid = -1;
        int channel = -1;
        QByteArray pending;
    };

    bool start(int solver);
    // Waits for a worker's next run or its end, or a request to stop.
    void awaitNews();
    [[noreturn]] void work(const Solver &solver, int channel);
    void readRuns(Worker *worker);
    void finish(Worker *worker);
    void stop();
    void tellKnown();
    // The runs of `solver` not yet known: not run when the class stopped,
    // else lost.
    void markRest(int solver);

    SolverRun::Setup setup;
    QList<int> disks;
    int jobs;
    bool everyCount;
    QList<Solver> solvers;
    QList<QList<RunRecord>> results;
    QList<bool> complete;
    std::vector<Worker> workers;
    Known known;
    int told = 0;
    bool stopping = false;
    bool faulted = false;
    RunRecord machineFault;
    sigset_t outside; // the signal mask that the wait lets in and a worker starts with
};

#endif // CLASSGRADING_H
