// SPDX-License-Identifier: MIT
#ifndef CHILDSTART_H
#define CHILDSTART_H

#include <sys/types.h>

// The window and the solver, each started by vfork() from the run's
// process in the namespace: the child borrows that process's memory until
// it runs its program, so nothing of the player's memory is copied for it
// (a run's dearest step after the window's own start). Until then it only
// makes system calls, and changes nothing in that memory: no stdio, no
// allocation, no globals. Everything here runs in such a child.
namespace ChildStart {

[[noreturn]] void startWindow(char **argv, char **env, int log, pid_t parent);
// A boxed solver starts with no capability, and can gain none.
[[noreturn]] void startSolver(char **argv, char **env, int input, int output, pid_t parent,
                              bool boxed = false);

} // namespace ChildStart

#endif // CHILDSTART_H
