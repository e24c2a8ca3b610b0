// SPDX-License-Identifier: MIT
#include "childstart.h"

#include "messages.h"
#include "signalwait.h"

#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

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

} // namespace

[[noreturn]] void ChildStart::startWindow(char **argv, char **env, int log, pid_t parent)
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
[[noreturn]] void ChildStart::startSolver(char **argv, char **env, int input, int output, pid_t parent)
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
