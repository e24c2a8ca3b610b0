// SPDX-License-Identifier: MIT
#include "bounds.h"

#include <QRegularExpression>

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace {

// Lowers `resource` to `value`, or leaves it where it is lower already:
// only a privileged process may raise a hard limit.
bool lower(int resource, qint64 value)
{
    rlimit bound{};
    if (getrlimit(resource, &bound) != 0)
        return false;
    const rlim_t wanted = rlim_t(value);
    if (bound.rlim_max == RLIM_INFINITY || wanted < bound.rlim_max)
        bound.rlim_max = wanted;
    bound.rlim_cur = bound.rlim_max;
    return setrlimit(resource, &bound) == 0;
}

} // namespace

QString Bounds::stopText(Kind kind) const
{
    switch (kind) {
    case Processes:
        // Known at the timeout, which said the solver's end.
        return QStringLiteral("it held all the %1 it may have at once (--processes)")
                .arg(processes == 1 ? QStringLiteral("1 process")
                                    : QStringLiteral("%1 processes").arg(processes));
    case Memory:
        return QStringLiteral("the solver was ended: it used more than %1 of memory (--memory)")
                .arg(sizeText(memoryBytes));
    case Disk:
        return QStringLiteral("the solver was ended: it wrote more than %1 (--disk)")
                .arg(sizeText(diskBytes));
    case OpenFiles:
        return QStringLiteral("the solver was ended: it opened more than %1 (--files)")
                .arg(openFiles == 1 ? QStringLiteral("1 file")
                                    : QStringLiteral("%1 files").arg(openFiles));
    case None:
        break;
    }
    return QString();
}

bool Bounds::applyToSolver() const
{
    // RLIMIT_AS rather than RLIMIT_DATA: memory shared with a child or
    // mapped from a memfd is address space too, and no private data.
    return lower(RLIMIT_NPROC, processes) && lower(RLIMIT_AS, memoryBytes)
            && lower(RLIMIT_FSIZE, diskBytes) && lower(RLIMIT_NOFILE, openFiles)
            && lower(RLIMIT_CORE, 0);
}

Bounds::Kind Bounds::stoppedBy(int signal)
{
    // The kernel sends SIGXFSZ to a process that writes past RLIMIT_FSIZE
    // and for nothing else; only the solver's own processes can send it
    // to the solver, and a solver that does so says it of itself.
    return signal == SIGXFSZ ? Disk : None;
}

bool Bounds::parseSize(const QString &text, qint64 *bytes)
{
    static const QRegularExpression size(QStringLiteral("^\\s*(\\d{1,19})\\s*(?:([kmgt])(?:i?b)?|b)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = size.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const qint64 count = match.captured(1).toLongLong(&ok);
    const QString unit = match.captured(2).toLower();
    const int shift = unit.isEmpty() ? 0 : 10 * int(QStringLiteral("kmgt").indexOf(unit) + 1);
    if (!ok || count < 1 || count > (std::numeric_limits<qint64>::max() >> shift))
        return false;
    *bytes = count << shift;
    return true;
}

QString Bounds::sizeText(qint64 bytes)
{
    static const char *const units[] = { "KiB", "MiB", "GiB", "TiB" };
    int unit = -1;
    while (unit < 3 && bytes > 0 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    if (unit < 0)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    return QStringLiteral("%1 %2").arg(bytes).arg(QLatin1String(units[unit]));
}
