// SPDX-License-Identifier: MIT
#include "procfs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiHash>

// Parses text files under /proc anew on each call and keeps no state between calls. A process can
// vanish at any moment, so a file that will not open is an ordinary outcome: it gives -1 or false,
// or is skipped where many are read.
qint64 ProcFs::residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // From "VmRSS:  1234 kB" this drops the six characters of the label, trims, and takes the
        // first word, 1234.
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
    // Only threads that still exist are listed, so the time of ended ones is missing. A process
    // that is gone gives 0, not -1.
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
        // The kernel writes a line of names and then a line of values, both starting with "Udp:".
        // The name's position picks the value; position 0 is the label itself, so a valid column
        // is above 0.
        if (lines[i].startsWith("Udp:") && lines[i + 1].startsWith("Udp:")) {
            const QList<QByteArray> names = lines[i].simplified().split(' ');
            const int column = int(names.indexOf("RcvbufErrors"));
            return column > 0 ? lines[i + 1].simplified().split(' ').value(column).toLongLong()
                              : -1;
        }
    }
    return -1;
}

QList<qint64> ProcFs::descendants(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold anything but ')'.
        const QByteArray text = stat.readAll();
        // For "42 (a) b) S 7 ..." the text after the last ')' and its space is "S 7 ...", so field
        // 1 is the parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), entry.toLongLong());
    }
    QList<qint64> found;
    QList<qint64> next{ pid };
    // Works level by level, parents before their children, without pid itself. The stat files are
    // read one after another rather than as one snapshot, so the limit keeps the walk finite even
    // if the links form a loop.
    while (!next.isEmpty() && found.size() < 10000) {
        const QList<qint64> those = children.values(next.takeFirst());
        found += those;
        next += those;
    }
    return found;
}

bool ProcFs::alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}
