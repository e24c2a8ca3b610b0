// SPDX-License-Identifier: MIT
#include "procfile.h"

#include <fcntl.h>
#include <unistd.h>

long long ProcFile::read(const char *path, char *text, size_t size)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    size_t length = 0;
    ssize_t got = 0;
    while (length < size - 1 && (got = ::read(file, text + length, size - 1 - length)) > 0)
        length += size_t(got);
    close(file);
    text[length] = '\0';
    return got < 0 ? -1 : static_cast<long long>(length);
}
