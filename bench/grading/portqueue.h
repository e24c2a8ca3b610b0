// SPDX-License-Identifier: MIT
#ifndef PORTQUEUE_H
#define PORTQUEUE_H

// The socket bound to a UDP port of this network namespace, asked of the
// kernel's socket diagnostics (one netlink round trip, a few microseconds)
// or, where those are not built in, read from /proc/self/net/udp. Made
// after the namespace is entered: a netlink socket belongs to the
// namespace it was made in.
class PortQueue
{
public:
    explicit PortQueue(int port);
    ~PortQueue();
    PortQueue(const PortQueue &) = delete;
    PortQueue &operator=(const PortQueue &) = delete;

    // -1 while nothing is bound to the port, else the bytes queued for it.
    long long queued();

private:
    long long queuedByDiagnostics();
    long long queuedByProcFile() const;

    int port;
    int netlink = -1;
};

#endif // PORTQUEUE_H
