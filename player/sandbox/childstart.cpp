// SPDX-License-Identifier: MIT
#include "childstart.h"

#include "messages.h"
#include "signalwait.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

// Every capability let go, in every set, for good: the bounding set
// first, while dropping from it is still allowed.
bool dropPrivilege()
{
    for (int capability = 0; capability <= CAP_LAST_CAP + 32; ++capability) {
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL)
            return false;
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return false;
    __user_cap_header_struct header{ _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0
            && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

[[noreturn]] void cannotDrop()
{
    static const char line[] = "towers-play: cannot take the solver's privileges away\n";
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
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
[[noreturn]] void ChildStart::startSolver(char **argv, char **env, int input, int output, pid_t parent,
                                          bool boxed)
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
    // Nothing of towers-play's reaches a boxed solver but its standard
    // descriptors: not even one towers-play was started with.
    if (boxed && (close_range(3, ~0U, 0) != 0 || !dropPrivilege()))
        cannotDrop();
    execvpe(argv[0], argv, env);
    cannotStart(argv[0]);
}
