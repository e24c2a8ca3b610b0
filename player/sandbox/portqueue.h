// SPDX-License-Identifier: MIT
#ifndef PORTQUEUE_H
#define PORTQUEUE_H

#include <cstddef>

// The socket that receives the datagrams sent to 127.0.0.1 on one UDP
// port, as the kernel of the reader's network namespace sees it: whether
// there is one, and how much waits in its queue. Asked of the kernel's
// socket diagnostics, one lookup of a few microseconds; where they are
// missing, read from the UDP tables in /proc, tens of microseconds. No
// allocation: a child made by fork() may ask. Nothing of Qt either, not
// even its types: the benchmark's solver asks the same, and a solver that
// loaded Qt would start later than the plain one it stands for.
class PortQueue
{
public:
    // Not a size: no socket receives on the port.
    static constexpr long long NoSocket = -1;
    // Not a size: the diagnostics did not say, and the tables must.
    static constexpr long long Unanswered = -2;

    // How a dump's reply, read a datagram at a time, goes on.
    enum DumpPart {
        DumpGoesOn, // more of it is to come
        DumpDone,   // it ended: the kernel has UDP diagnostics
        DumpRefused // an error, or bytes that are no netlink message
    };

    // Where the queue is read from: the diagnostics where the kernel has
    // them, else the tables; or the tables alone, as on a kernel without.
    enum Source { DiagnosticsFirst, TablesOnly };

    explicit PortQueue(unsigned short port, Source source = DiagnosticsFirst);
    ~PortQueue();
    PortQueue(const PortQueue &) = delete;
    PortQueue &operator=(const PortQueue &) = delete;

    // NoSocket while no socket receives on the port, else the bytes queued.
    long long queued() const;

    // What the kernel's bytes say, apart from asking for them, so that
    // fixed bytes can stand for a kernel. A lookup's answer: the bytes
    // queued, NoSocket, or Unanswered.
    static long long queueInAnswer(const char *answer, size_t size);
    // One datagram of a dump's reply.
    static DumpPart dumpPart(const char *reply, size_t size);
    // The queue of the first socket bound to `port` in the NUL-terminated
    // text of /proc/net/udp or /proc/net/udp6, or NoSocket.
    static long long queueInTable(const char *text, unsigned short port);

private:
    long long fromDiagnostics() const;
    long long fromTables() const;

    const unsigned short port;
    int diagnostics = -1;
};

#endif // PORTQUEUE_H
