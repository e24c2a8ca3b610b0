// SPDX-License-Identifier: MIT
// flood: sends commands to the window on 127.0.0.1 as fast as the kernel
// takes them, for a bounded time: the moves of the standard solution for
// DISKS disks, there and back again, with a datagram of junk after every
// fourth move. No restart: a restart ends a receive pass by itself, and
// the point is a stream that gives the window no such rest.
//
//   flood SECONDS DISKS     prints the number of datagrams sent

#include "command.h"
#include "ipv4address.h"
#include "protocol.h"
#include "standardsolution.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Past this many datagrams the flood stops even before its time is up.
const long long MaxDatagrams = 200000000LL;

double now()
{
    timespec clock;
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return double(clock.tv_sec) + clock.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || atof(argv[1]) <= 0 || atoi(argv[2]) < Protocol::MinDisks
        || atoi(argv[2]) > 24) {
        fprintf(stderr, "usage: flood SECONDS DISKS (1 to 24)\n");
        return 2;
    }
    const double end = now() + atof(argv[1]);
    const int disks = atoi(argv[2]);

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = ipv4Address(INADDR_LOOPBACK, Protocol::Port);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        perror("flood");
        return 1;
    }

    static const char junk[] = "\x7f junk \x01";
    long long sent = 0;
    long long moves = 0;
    const auto send = [&](int source, int destination) {
        const QByteArray move = Command::move(source, destination);
        ::send(fd, move.constData(), size_t(move.size()), 0);
        ++sent;
        if (++moves % 4 == 0) {
            ::send(fd, junk, sizeof junk - 1, 0);
            ++sent;
        }
        // The clock is read now and then only: it costs more than a send.
        return sent < MaxDatagrams && (moves % 256 != 0 || now() < end);
    };
    for (int from = 0, to = 2; StandardSolution::play(disks, from, to, send); std::swap(from, to)) {
    }
    printf("%lld\n", sent);
    close(fd);
    return 0;
}
