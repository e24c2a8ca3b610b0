// SPDX-License-Identifier: MIT
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The monotonic clock keeps a change of the system time out of the difference between two
// readings.
double nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// User and system time together: 1.25 s and 0.5 s give 1750 ms.
double cpuMs(const rusage &usage)
{
    const double seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return seconds * 1e3;
}

// Must be called while the process still has its memory: a zombie's status has no VmHWM line, and
// the result would be -1.
long peakOf(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE *file = fopen(path, "re");
    if (!file)
        return -1;
    char line[256];
    long kiB = -1;
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "VmHWM:", 6) == 0)
            kiB = strtol(line + 6, nullptr, 10);
    }
    fclose(file);
    return kiB;
}

std::string readAll(int file)
{
    std::string text;
    // The child wrote through the same open file description, which left the shared offset at the
    // end; without the rewind nothing would be read.
    lseek(file, 0, SEEK_SET);
    char buffer[65536];
    ssize_t got = 0;
    while ((got = read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(got));
    return text;
}

// Runs in the forked child and never returns: either the program replaces it or it exits with 127.
[[noreturn]] void start(const std::vector<std::string> &arguments, int output,
                        Process::Watch watch)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    // The copies made by dup2 lack close-on-exec, so they outlive the exec while the original
    // descriptor closes. Sharing one offset, standard output and error land in the order they are
    // written.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (watch == Process::PeakMemory) {
        // The stop holds the child before the exec until followTraced has set its options.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
    }
    execvp(argv[0], argv.data());
    fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(errno));
    // Skips the exit handlers and stdio buffers inherited from the parent, which exit() would run
    // and flush a second time.
    _exit(127);
}

// Passes on every signal the process is sent, and reads its peak at its
// exit stop, when its memory is still there to be read.
int followTraced(pid_t pid, long *peakKiB, rusage *usage)
{
    int status = 0;
    waitpid(pid, &status, 0); // its own SIGSTOP, before the exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    // Ends once wait4 reports an exit or a fatal signal instead of a stop; usage then holds the
    // figures of that last wait.
    while (wait4(pid, &status, 0, usage) == pid && WIFSTOPPED(status)) {
        // Ptrace events sit above the low 16 bits of the status; an ordinary signal stop leaves 0
        // there.
        const int event = status >> 16;
        int signal = WSTOPSIG(status);
        if (event == PTRACE_EVENT_EXIT)
            *peakKiB = peakOf(pid);
        // These stops come from the tracing, and a delivered SIGTRAP would by default kill the
        // program. Another signal, such as SIGTERM, is handed on by the PTRACE_CONT below.
        if (event != 0 || signal == SIGTRAP)
            signal = 0;
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(long(signal)));
    }
    return status;
}

} // namespace

Measurement Process::run(const std::vector<std::string> &arguments, Watch watch)
{
    Measurement measurement;
    const int output = memfd_create("bench-grading-output", MFD_CLOEXEC);
    if (output < 0) {
        perror("bench_grading: memfd_create");
        exit(1);
    }
    // Empties the buffers before fork copies them, so pending text can't be written by both
    // processes.
    fflush(stdout);
    fflush(stderr);
    const double started = nowMs();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("bench_grading: fork");
        exit(1);
    }
    if (pid == 0)
        start(arguments, output, watch);
    rusage usage{};
    int status = 0;
    if (watch == PeakMemory)
        status = followTraced(pid, &measurement.peakKiB, &usage);
    else
        wait4(pid, &status, 0, &usage);
    // Taken before the output is read back, so that copying a long output doesn't count as run
    // time.
    measurement.wallMs = nowMs() - started;
    measurement.cpuMs = cpuMs(usage);
    // A program killed by SIGKILL, signal 9, gives 137.
    measurement.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    measurement.output = readAll(output);
    close(output);
    return measurement;
}
