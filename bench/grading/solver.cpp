// SPDX-License-Identifier: MIT
// A solver as fast as the window reads, and no faster:
//
//   bench_grading_solver N
//
// sends "RE<N>" and the 2^N - 1 moves of the standard solution to
// 127.0.0.1:45454, one datagram each, and ends. With 1 it sends RE1 and
// MV02 and nothing else, the smallest run that plays.
//
// The window never answers, and a socket whose queue is full loses what
// comes next, so a sender that never rests loses moves within the first
// few hundred. This one looks at the window's queue every few datagrams
// (it runs in the window's network namespace, where the window's is the
// only socket on the port) and rests while it is more than a third full:
// what is measured is the window and the player, never a lost datagram.
#include "portqueue.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int Port = 45454;
// Checked every CheckEvery datagrams; above HighBytes it rests until the
// queue is down to LowBytes. A small datagram takes about 800 bytes of the
// default 208 KiB receive buffer, so the queue never holds more than about
// a hundred of the 256 it could.
const int CheckEvery = 32;
const long long HighBytes = 64 * 1024;
const long long LowBytes = 16 * 1024;
// The longest it rests for one look at the queue, so that a window that
// stopped reading cannot hold the solver for ever: the run's timeout ends it.
const long RestNs = 20 * 1000;

class Sender
{
public:
    Sender()
        : queue(Port)
    {
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in window{};
        window.sin_family = AF_INET;
        window.sin_port = htons(Port);
        window.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket < 0
            || connect(socket, reinterpret_cast<sockaddr *>(&window), sizeof window) != 0) {
            perror("bench_grading_solver: socket");
            exit(1);
        }
    }

    void send(const char *command)
    {
        if (::send(socket, command, strlen(command), 0) < 0) {
            perror("bench_grading_solver: send");
            exit(1);
        }
        if (++sent % CheckEvery == 0 && queue.queued() > HighBytes)
            rest();
    }

private:
    void rest()
    {
        const timespec pause{ 0, RestNs };
        while (queue.queued() > LowBytes)
            nanosleep(&pause, nullptr);
    }

    PortQueue queue;
    int socket = -1;
    long long sent = 0;
};

// Without recursion: move m of the standard solution takes the disk that
// is the number of m's trailing zeros (the smallest is 0), and each disk
// always goes the same way round, the smallest one way, the next the other.
void solve(Sender &sender, int disks)
{
    const unsigned long moves = (1UL << disks) - 1;
    int peg[32] = {};
    for (unsigned long move = 1; move <= moves; ++move) {
        const int disk = __builtin_ctzl(move);
        const int from = peg[disk];
        const int to = (disks - disk) % 2 ? (from + 2) % 3 : (from + 1) % 3;
        peg[disk] = to;
        char command[8];
        snprintf(command, sizeof command, "MV%d%d", from, to);
        sender.send(command);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    const int disks = argc == 2 ? atoi(argv[1]) : 0;
    if (disks < 1 || disks > 30) {
        fprintf(stderr, "usage: bench_grading_solver N (1 to 30)\n");
        return 2;
    }
    Sender sender;
    char restart[8];
    snprintf(restart, sizeof restart, "RE%d", disks);
    sender.send(restart);
    solve(sender, disks);
    return 0;
}
