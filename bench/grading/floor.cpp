// SPDX-License-Identifier: MIT
// The parts of a grading run that no player can spare, each alone:
//
//   bench_grading_floor namespaces
//   bench_grading_floor window PROGRAM
//
// `namespaces` makes what a run of `towers-play test` makes before its
// window starts (a network namespace, a user namespace first where this is
// not root, its loopback up, a PID namespace and its first process) and
// ends. `window` makes the same and starts PROGRAM in it as a run does
// (headless, its standard input and output on /dev/null), waits until
// something is bound to UDP port 45454, kills it and prints the
// microseconds from its fork to the port bound and the CPU time it took
// meanwhile: "WINDOW_US CPU_US".
#include "portqueue.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int Port = 45454;
// How often the port is looked at: the floor is late by at most this.
const long LookNs = 100 * 1000;
// A window that never binds is a broken floor, not a slow one.
const long long LongestUs = 20LL * 1000 * 1000;

[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "bench_grading_floor: %s: %s\n", what, strerror(errno));
    exit(1);
}

long long nowUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

void writeFile(const char *path, const std::string &text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0 || write(file, text.data(), text.size()) != ssize_t(text.size()))
        fail(path);
    close(file);
}

// As the player does it: root needs the network namespace alone.
void enterNetworkNamespace()
{
    if (geteuid() == 0 && unshare(CLONE_NEWNET) == 0)
        return;
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        fail("unshare");
    writeFile("/proc/self/setgroups", "deny");
    writeFile("/proc/self/uid_map", uid + " " + uid + " 1\n");
    writeFile("/proc/self/gid_map", gid + " " + gid + " 1\n");
}

void bringLoopbackUp()
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (probe < 0 || ioctl(probe, SIOCGIFFLAGS, &request) != 0)
        fail("loopback");
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    if (ioctl(probe, SIOCSIFFLAGS, &request) != 0)
        fail("loopback");
    close(probe);
}

// Returns in the PID namespace's first process; the process that made the
// namespace waits for it and ends with it.
void becomeFirstProcess()
{
    if (unshare(CLONE_NEWPID) != 0)
        return; // the player goes on without one too
    const pid_t first = fork();
    if (first < 0)
        fail("fork");
    if (first == 0)
        return;
    int status = 0;
    waitpid(first, &status, 0);
    exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

[[noreturn]] void startWindow(const char *program)
{
    const int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        dup2(nothing, STDIN_FILENO);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
}

int timeWindow(const char *program)
{
    PortQueue port(Port);
    const long long started = nowUs();
    const pid_t window = fork();
    if (window < 0)
        fail("fork");
    if (window == 0)
        startWindow(program);
    const timespec look{ 0, LookNs };
    long long bound = 0;
    while (port.queued() < 0) {
        if (waitpid(window, nullptr, WNOHANG) == window) {
            fprintf(stderr, "bench_grading_floor: %s ended before it bound the port\n", program);
            return 1;
        }
        if (nowUs() - started > LongestUs) {
            fprintf(stderr, "bench_grading_floor: %s did not bind the port\n", program);
            break;
        }
        nanosleep(&look, nullptr);
    }
    bound = nowUs();
    kill(window, SIGKILL);
    rusage usage{};
    wait4(window, nullptr, 0, &usage);
    const long long cpuUs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL
            + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    printf("%lld %lld\n", bound - started, cpuUs);
    return bound - started > LongestUs ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool window = argc == 3 && strcmp(argv[1], "window") == 0;
    if (!window && !(argc == 2 && strcmp(argv[1], "namespaces") == 0)) {
        fprintf(stderr, "usage: bench_grading_floor namespaces | window PROGRAM\n");
        return 2;
    }
    enterNetworkNamespace();
    bringLoopbackUp();
    fflush(stdout);
    becomeFirstProcess();
    return window ? timeWindow(argv[2]) : 0;
}
