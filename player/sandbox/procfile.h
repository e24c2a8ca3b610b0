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
};

#endif // PROCFILE_H
