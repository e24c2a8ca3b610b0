// SPDX-License-Identifier: MIT
#ifndef LEFTBEHIND_H
#define LEFTBEHIND_H

#include <sys/types.h>

// The processes a solver left running when it ended, ended in turn. Run
// in the run's namespace, by its first process.
class LeftBehind
{
public:
    enum Scope {
        // A PID namespace with a /proc of its own: every process in it but
        // its first, the window and the solver is the solver's doing.
        WholeNamespace,
        // No PID namespace: the machine's /proc, where the solver's are
        // those of its session (one that made a session of its own is
        // out of reach).
        Session,
        // A PID namespace seen through the machine's /proc, whose numbers
        // are not the namespace's: nothing can be told apart, and what is
        // left ends with the namespace.
        Unseen,
    };

    // How many were ended.
    static int end(Scope scope, pid_t window, pid_t solver);

    // What the NUL-terminated text of /proc/PID/stat says: whether the
    // process still runs (it is neither a zombie nor dead), and its
    // session. Apart from reading it, so that fixed texts can stand for
    // a kernel's.
    static bool runsByStat(const char *stat, pid_t *session);
};

#endif // LEFTBEHIND_H
