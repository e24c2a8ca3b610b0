// SPDX-License-Identifier: MIT
#include "procfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

long long ProcFile::read(const char *path, char *text, size_t size)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    size_t length = 0;
    ssize_t got = 0;
    // Read in pieces until the end of the file; one longer than the buffer is cut at `size` - 1
    // bytes and still counts as read. `size` must be at least 1, to hold the NUL.
    while (length < size - 1 && (got = ::read(file, text + length, size - 1 - length)) > 0)
        length += size_t(got);
    close(file);
    text[length] = '\0';
    return got < 0 ? -1 : static_cast<long long>(length);
}

bool ProcFile::write(const char *path, const char *text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const ssize_t length = ssize_t(strlen(text));
    const bool written = ::write(file, text, size_t(length)) == length;
    // The close comes first in the test, so that the descriptor is released after a failed or
    // short write too.
    return close(file) == 0 && written;
}

int ProcFile::mapOwnIds(unsigned uid, unsigned gid)
{
    char map[64];
    if (!write("/proc/self/setgroups", "deny"))
        return 1;
    // First ID inside, first ID outside, how many: uid 1000 gives "1000 1000 1".
    snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    if (!write("/proc/self/uid_map", map))
        return 2;
    snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!write("/proc/self/gid_map", map))
        return 3;
    return 0;
}
