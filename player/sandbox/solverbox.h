// SPDX-License-Identifier: MIT
#ifndef SOLVERBOX_H
#define SOLVERBOX_H

#include <QByteArray>
#include <QList>

#include "bounds.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The solver's box inside the run: a user, mount, IPC and PID namespace
// of its own, with no capability left to it, a root of its own that shows
// the system read-only, its own files over a layer of the run's, an empty
// HOME and /tmp, and nothing else of the machine's. The window stays
// outside, where the solver can neither see nor signal it.
//
// The run's first process forks the box's maker (make()), which builds
// it, then forks the box's first process: that one starts the solver,
// waits for it and tells the run how it ended, in one News.
namespace SolverBox {

// What begins the one line of a run that could not make the box.
constexpr char Refused[] = "cannot make the solver's box";

// What the teacher asks of the box.
struct Options {
    // NAME=VALUE, added to the solver's environment.
    QList<QByteArray> environment;
    // test: the current folder is the solver's own; grade: it is the class's.
    bool showsCurrentFolder = true;
    // No box: the solver runs as towers-play does, in the run's network
    // and PID namespaces only.
    bool weaker = false;
};

// One of the solver's own folders, shown at its own path.
struct Folder {
    std::string path;
    // The box's user cannot read it where it is: a copy of it is shown.
    bool copied = false;
};

// Made by towers-play before the run, read by the run's processes.
struct Plan {
    std::vector<Folder> folders;
    std::string workingFolder;
    // Where the box's space is made, hidden from the box's maker alone.
    std::string space = "/tmp";
    long long diskBytes = 0;
    // Who runs in the box, as the machine sees them.
    uid_t uid = 0;
    gid_t gid = 0;
};

// How the box went: made or not, and how its solver ended.
struct News {
    pid_t first;    // from the maker: the box's first process
    int failed;     // the box could not be made: `what` and `error` say why
    int error;
    int outcome;    // a Sandbox::Outcome: Exited, Signalled or Stopped
    int code;
    int leftBehind;
    int diskFull;   // what the solver wrote filled the box's space
    long long peakMemory; // the most memory one of the solver's processes held, in bytes
    double seconds;
    char what[160];
};

Plan plan(const Options &options, const QList<QByteArray> &command, const Bounds &bounds);
// The solver's environment: what a program needs, and what the teacher named.
QList<QByteArray> environment(const Options &options, int disks);

// Whether what the box holds at `path` (its /tmp, or the box's root seen
// from outside) has reached `diskBytes`.
bool spaceFull(const char *path, long long diskBytes);
// The processes in the PID namespace whose first process is `first`, it
// among them, as this process's /proc shows them; -1 where unknown.
int processesIn(pid_t first);

// Run in a process forked for it: builds the box, starts its first
// process, writes that process's pid to `news` (or a News that failed)
// and ends. The first process starts the solver once a byte comes on
// `go`, and writes to `news` how it ended.
[[noreturn]] void make(const Plan &plan, const Bounds &bounds, char **argv, char **env, int input,
                       int output, int news, int go);

} // namespace SolverBox

#endif // SOLVERBOX_H
