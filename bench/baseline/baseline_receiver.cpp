// SPDX-License-Identifier: MIT
// The limit the window is measured against: a bare receiver on the same
// port, written with plain POSIX calls and nothing of the toolkit or of the
// window's own code. Per datagram it makes one blocking receive of up to
// ten bytes and, for a command, one write of its line to standard error:
// two system calls. It decodes the commands, keeps the board and writes
// the lines by the same rules, in its own few lines of code, so that the
// suite can count its lines exactly as the window's. Bytes above 0x7f are
// written as they came, where the window converts them to the locale's
// encoding; the benchmark's traffic has none.
//
// Built a second time with BASELINE_TOOLKIT_LOG, it hands each line to
// the toolkit's debug output instead, as the window must: the same two
// system calls, and the cost of the window's log on its own, with no
// event loop, board items or painting.

#include "ipv4address.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#ifdef BASELINE_TOOLKIT_LOG
#include <QDebug>
#include <QMessageLogger>
#include <QStringView>
#endif

namespace {

// The window's numbers, repeated so that this program needs no toolkit
// header.
const int Port = 45454;
const int ReceiveSize = 10;
const int MinDisks = 1;
const int MaxDisks = 100;
const int StartingDisks = 7;

// Three pegs of disk numbers, bottom first, with their heights.
struct Board {
    int pegs[3][MaxDisks];
    int heights[3];

    void restart(int disks)
    {
        for (int i = 0; i < disks; ++i)
            pegs[0][i] = i;
        heights[0] = disks;
        heights[1] = heights[2] = 0;
    }

    bool move(int from, int to)
    {
        if (from == to || heights[from] == 0)
            return false;
        const int disk = pegs[from][heights[from] - 1];
        if (heights[to] > 0 && pegs[to][heights[to] - 1] > disk)
            return false;
        pegs[to][heights[to]++] = disk;
        --heights[from];
        return true;
    }
};

int textLength(const char *data, int size)
{
    const void *nul = size > 0 ? memchr(data, '\0', size_t(size)) : nullptr;
    return nul ? int(static_cast<const char *>(nul) - data) : size;
}

int readCount(const char *text, int length)
{
    char copy[ReceiveSize + 1];
    memcpy(copy, text, size_t(length));
    copy[length] = '\0';
    int value = 0;
    if (sscanf(copy, "%d", &value) != 1)
        value = StartingDisks;
    return value < MinDisks ? MinDisks : value > MaxDisks ? MaxDisks : value;
}

int peg(const char *data, int size, int index)
{
    return index < size && data[index] >= '0' && data[index] <= '2' ? data[index] - '0' : -1;
}

#ifdef BASELINE_TOOLKIT_LOG
// As the window does it: the line without its line end, byte for
// character, as one debug message through the default output.
void writeLine(const char *line, int length)
{
    char16_t text[64];
    for (int i = 0; i < length - 1; ++i)
        text[i] = char16_t(static_cast<unsigned char>(line[i]));
    QMessageLogger().debug().noquote().nospace() << QStringView(text, length - 1);
}
#else
void writeLine(const char *line, int length)
{
    if (write(STDERR_FILENO, line, size_t(length)) < 0)
        perror("baseline_receiver: write");
}
#endif

} // namespace

int main()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = ipv4Address(INADDR_ANY, Port);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        perror("baseline_receiver: bind");
        return 1;
    }

    Board board;
    board.restart(StartingDisks);
    char data[ReceiveSize];
    char line[64];
    for (;;) {
        const ssize_t received = recv(fd, data, sizeof data, 0);
        const int size = received < 0 ? 0 : int(received);
        const int text = textLength(data, size);
        int length = 0;
        if (size >= 2 && data[0] == 'R' && data[1] == 'E') {
            const int count = readCount(data + 2, textLength(data + 2, size - 2));
            board.restart(count);
            length = snprintf(line, sizeof line, "%.*s Restart the game with %d Disk(s) \n",
                              text, data, count);
        } else if (size >= 2 && data[0] == 'M' && data[1] == 'V') {
            const int from = peg(data, size, 2);
            const int to = peg(data, size, 3);
            if (from < 0 || to < 0)
                continue;
            length = board.move(from, to)
                    ? snprintf(line, sizeof line, "%.*s Move a disk from %d to %d \n", text,
                               data, from, to)
                    : snprintf(line, sizeof line, "Error while moving \n");
        }
        if (length > 0)
            writeLine(line, length);
    }
}
