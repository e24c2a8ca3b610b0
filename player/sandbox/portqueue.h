// SPDX-License-Identifier: MIT
#ifndef PORTQUEUE_H
#define PORTQUEUE_H

#include <QtGlobal>

// The socket that receives the datagrams sent to 127.0.0.1 on one UDP
// port, as the kernel of the reader's network namespace sees it: whether
// there is one, and how much waits in its queue. Asked of the kernel's
// socket diagnostics, one lookup of a few microseconds; where they are
// missing, read from the UDP table in /proc, tens of microseconds. No
// allocation: a child made by fork() may ask.
class PortQueue
{
public:
    explicit PortQueue(quint16 port);
    ~PortQueue();
    PortQueue(const PortQueue &) = delete;
    PortQueue &operator=(const PortQueue &) = delete;

    // -1 while no socket receives on the port, else the bytes queued.
    qint64 queued() const;

private:
    qint64 fromDiagnostics() const;
    qint64 fromTable() const;

    const quint16 port;
    int diagnostics = -1;
};

#endif // PORTQUEUE_H
