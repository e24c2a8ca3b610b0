// SPDX-License-Identifier: MIT
#include "procfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>

qint64 ProcFs::residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 ProcFs::cpuNanoseconds(qint64 pid)
{
    // schedstat's first field is the time on a CPU, in nanoseconds.
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

qint64 ProcFs::udpReceiveBufferErrors()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = snmp.readAll().split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith("Udp:") && lines[i + 1].startsWith("Udp:")) {
            const QList<QByteArray> names = lines[i].simplified().split(' ');
            const int column = int(names.indexOf("RcvbufErrors"));
            return column > 0 ? lines[i + 1].simplified().split(' ').value(column).toLongLong()
                              : -1;
        }
    }
    return -1;
}
