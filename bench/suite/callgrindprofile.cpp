// SPDX-License-Identifier: MIT
#include "callgrindprofile.h"

#include <QFile>

// A call is written as three lines: "cfn=" the callee, "calls=" the count
// and the callee's position, then the caller's position and the cost of
// those calls, the callee's inclusive cost. Only the instruction count is
// collected, so that cost is one number.
bool CallgrindProfile::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString callee;
    Function *pending = nullptr;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("cfn=")) {
            callee = QString::fromUtf8(line.mid(4));
        } else if (line.startsWith("calls=")) {
            pending = &functions[callee];
            pending->calls += line.mid(6).split(' ').value(0).toLongLong();
        } else if (pending && !line.isEmpty() && line[0] >= '0' && line[0] <= '9') {
            pending->instructions += line.split(' ').value(1).toLongLong();
            pending = nullptr;
        } else if (line.startsWith("totals:")) {
            totalInstructions = line.mid(7).trimmed().toLongLong();
        }
    }
    return totalInstructions >= 0;
}
