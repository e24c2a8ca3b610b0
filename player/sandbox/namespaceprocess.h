// SPDX-License-Identifier: MIT
#ifndef NAMESPACEPROCESS_H
#define NAMESPACEPROCESS_H

#include "bounds.h"
#include "solverbox.h"

#include <sys/types.h>

// The run's own process, forked from towers-play: it makes the run's
// namespaces, becomes the first process of its PID namespace, starts the
// window and the solver (see ChildStart), waits for the facts of the run
// and writes them to towers-play in one report (NamespaceReport) before
// it ends, and with it everything the run started.
namespace NamespaceProcess {

// Guards against a hang, none of them spent in a run that goes well: the
// window's start until it listens, the window taking in what is still
// queued for it once the solver has ended, a process asked to end.
const int StartMs = 20000;
const int DrainMs = 3000;
const int EndMs = 3000;

// What the process is given, made before the fork: argv and environment
// as the children's exec calls take them, and the pipes' ends.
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
    Bounds bounds;
    // The solver's box; none with --weaker-sandbox.
    const SolverBox::Plan *box;
};

[[noreturn]] void run(const Child &child, pid_t parent);

} // namespace NamespaceProcess

#endif // NAMESPACEPROCESS_H
