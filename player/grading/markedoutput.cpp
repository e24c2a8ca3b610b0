// SPDX-License-Identifier: MIT
#include "markedoutput.h"

#include <cstdio>

// Chunks may end anywhere, so `partial` keeps the text after the last line end until more comes:
// "ab" then "c\nd" shows "abc" and keeps "d".
void MarkedOutput::add(const char *data, qint64 size)
{
    partial.append(data, int(size));
    int start = 0;
    for (int end; (end = int(partial.indexOf('\n', start))) >= 0; start = end + 1)
        show(partial.mid(start, end - start));
    partial.remove(0, start);
    // An unfinished line of 10000 bytes is shown as two pieces of 4096, and 1808 bytes wait.
    while (partial.size() >= LongestLine) {
        show(partial.left(LongestLine));
        partial.remove(0, LongestLine);
    }
    fflush(stdout);
}

void MarkedOutput::end()
{
    if (!partial.isEmpty())
        show(partial);
    if (hidden > 0)
        printf("  | [... %lld more lines not shown]\n", static_cast<long long>(hidden));
    fflush(stdout);
    partial.clear();
    shown = 0;
    hidden = 0;
}

void MarkedOutput::show(const QByteArray &line)
{
    if (shown >= most) {
        ++hidden;
        return;
    }
    ++shown;
    fputs("  | ", stdout);
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
}
