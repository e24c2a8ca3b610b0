// SPDX-License-Identifier: MIT
#include "linereader.h"

#include "interruption.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool isSpace(char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

} // namespace

LineReader::LineReader(int descriptor, int kept)
    : descriptor(descriptor)
    , limit(kept)
{
    // One buffer for every line: a stream is mostly lines of a few bytes.
    this->kept.reserve(kept);
}

bool LineReader::hasWaitingLine() const
{
    return memchr(buffer + start, '\n', size_t(end - start)) != nullptr;
}

bool LineReader::fill()
{
    for (;;) {
        // Ctrl-C ends the reading, also where the input is so quick that
        // no read ever waits and so none is cut short by the signal.
        if (Interruption::requested()) {
            readError = EINTR;
            return false;
        }
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got >= 0) {
            start = 0;
            end = int(got);
            atEnd = got == 0;
            return true;
        }
        // Any other signal lets the read go on.
        if (errno != EINTR) {
            readError = errno;
            return false;
        }
    }
}

LineReader::Result LineReader::next()
{
    kept.resize(0); // keeps the buffer, where clear() would free it
    length = 0;
    blank = true;
    bool begun = false;
    for (;;) {
        if (start == end) {
            if (!atEnd && !fill())
                return Failed;
            if (atEnd) {
                if (!begun)
                    return End;
                ++lines;
                return Line;
            }
        }
        begun = true;
        const char *from = buffer + start;
        const void *lineEnd = memchr(from, '\n', size_t(end - start));
        const int taken = lineEnd ? int(static_cast<const char *>(lineEnd) - from) : end - start;
        const int room = int(qMax<qint64>(0, limit - kept.size()));
        kept.append(from, qMin(taken, room));
        for (int i = 0; i < taken && blank; ++i)
            blank = isSpace(from[i]);
        length += taken;
        start += taken;
        if (lineEnd) {
            ++start;
            ++lines;
            return Line;
        }
    }
}
