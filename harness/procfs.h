// SPDX-License-Identifier: MIT
#ifndef PROCFS_H
#define PROCFS_H

#include <QList>
#include <QtGlobal>

// Figures the kernel keeps about a process and about UDP, read from /proc.
class ProcFs
{
public:
    // Resident memory of a process, in KiB, or -1.
    static qint64 residentKiB(qint64 pid);
    // Time all of a process's threads have spent on a CPU, in nanoseconds.
    static qint64 cpuNanoseconds(qint64 pid);
    // UDP datagrams dropped so far because a receive buffer was full.
    static qint64 udpReceiveBufferErrors();
    // Every process below `pid`: its children, theirs, and so on.
    static QList<qint64> descendants(qint64 pid);
    // Running, or stopped. A zombie is not: what was ended may be reaped
    // late by whoever inherited it.
    static bool alive(qint64 pid);
};

#endif // PROCFS_H
