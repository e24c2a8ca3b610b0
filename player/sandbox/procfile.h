// SPDX-License-Identifier: MIT
#ifndef PROCFILE_H
#define PROCFILE_H

#include <cstddef>

// A small file of /proc, read whole into the caller's buffer and ended by
// a NUL: no allocation, so that a child made by fork() may read one, and
// nothing of Qt, which the benchmark's solver does without.
class ProcFile
{
public:
    // The bytes read (at most `size` - 1), or -1 when it cannot be read.
    static long long read(const char *path, char *text, size_t size);
    // Writes `text` whole in one write, as /proc's files take it.
    static bool write(const char *path, const char *text);
    // Maps `uid` and `gid` to themselves in the user namespace this process
    // has just made (the one mapping anyone may make), its groups denied
    // first as the kernel asks: 0, or the step that failed (1 the groups,
    // 2 the user, 3 the group) with errno set.
    static int mapOwnIds(unsigned uid, unsigned gid);
};

#endif // PROCFILE_H
