// SPDX-License-Identifier: MIT
#include "leftbehind.h"

#include "procfile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
// Some of glibc's headers for these (Debian 12's cross ones, Debian 13's)
// declare them without C linkage, so that C++ would look for names no
// library has.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>
#include <vector>

namespace {

// What /proc/PID/stat says of a process that is still running, or false
// for one that is gone or only waits to be reaped.
bool running(pid_t pid, pid_t *session)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    char text[1024];
    if (ProcFile::read(path, text, sizeof text) <= 0)
        return false;
    return LeftBehind::runsByStat(text, session);
}

// Signalled through a pidfd where there is one, so that the process
// looked at is the process ended, however soon its number is reused.
bool endIf(pid_t pid, LeftBehind::Scope scope, pid_t solver)
{
    pid_t session = 0;
    if (pid <= 0 || !running(pid, &session)
        || (scope == LeftBehind::Session && session != solver))
        return false;
    const int handle = pidfd_open(pid, 0);
    if (handle < 0)
        return kill(pid, SIGKILL) == 0;
    const bool same = running(pid, &session)
            && (scope != LeftBehind::Session || session == solver);
    const bool ended = same && pidfd_send_signal(handle, SIGKILL, nullptr, 0) == 0;
    close(handle);
    return ended;
}

} // namespace

bool LeftBehind::runsByStat(const char *stat, pid_t *session)
{
    // "pid (name) state ppid pgrp session ...": the name may hold anything
    // but the last ')'.
    const char *end = strrchr(stat, ')');
    char state = 0;
    int parent = 0, group = 0, its = 0;
    if (!end || sscanf(end + 1, " %c %d %d %d", &state, &parent, &group, &its) != 4)
        return false;
    *session = pid_t(its);
    return state != 'Z' && state != 'X';
}

int LeftBehind::end(Scope scope, pid_t window, pid_t solver)
{
    if (scope == Unseen)
        return 0;
    const pid_t self = getpid();
    std::vector<pid_t> ended;
    // What is ended may have started others just before: look again
    // until a look finds no one new, a bounded number of times.
    for (int round = 0; round < 100; ++round) {
        DIR *folder = opendir("/proc");
        if (!folder)
            break;
        bool found = false;
        while (const dirent *entry = readdir(folder)) {
            char *rest = nullptr;
            const long pid = strtol(entry->d_name, &rest, 10);
            if (pid <= 0 || *rest || pid == self || pid == window || pid == solver
                || std::find(ended.begin(), ended.end(), pid_t(pid)) != ended.end())
                continue;
            if (endIf(pid_t(pid), scope, solver)) {
                ended.push_back(pid_t(pid));
                found = true;
            }
        }
        closedir(folder);
        if (!found)
            break;
    }
    return int(ended.size());
}
