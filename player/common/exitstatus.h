// SPDX-License-Identifier: MIT
#ifndef EXITSTATUS_H
#define EXITSTATUS_H

#include <csignal>

// The exit statuses of towers-play, the same for every command. --help and
// towers-play(6) list them; a script reads nothing else.
namespace ExitStatus {
enum : int {
    Done = 0,
    // Sending or writing failed, or the checks refused: a move or line the
    // window refuses or drops, an unsolved board, a replay that will differ;
    // a solver's run that failed, or a run that could not be had at all (no
    // network namespace of its own, no window).
    Failed = 1,
    // Bad usage, or input that cannot be read or is not of the kind asked
    // for (a log given to check, commands given to replay, nothing at all).
    BadInput = 2,
    // Ended by Ctrl-C, as a shell reports a program killed by SIGINT.
    Interrupted = 128 + SIGINT,
};
}

#endif // EXITSTATUS_H
