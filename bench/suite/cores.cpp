// SPDX-License-Identifier: MIT
#include "cores.h"

#include <sched.h>

namespace {

// Text that is no integer, a negative number and one at or past CPU_SETSIZE all come back as -1.
// The upper limit matters because the fixed-size cpu_set_t in pinThreadTo() has no bit for a
// higher core.
int coreNumber(const QString &argument)
{
    bool ok = false;
    const int core = argument.toInt(&ok);
    return ok && core >= 0 && core < CPU_SETSIZE ? core : -1;
}

} // namespace

Cores Cores::fromArguments(const QStringList &arguments)
{
    Cores cores;
    if (arguments.size() < 4)
        return cores;
    const int sender = coreNumber(arguments[2]);
    const int subject = coreNumber(arguments[3]);
    // Both numbers are checked before the thread is bound, so one bad argument leaves the thread
    // unpinned and both fields at -1.
    if (sender >= 0 && subject >= 0 && pinThreadTo(sender)) {
        cores.sender = sender;
        cores.subject = subject;
    }
    return cores;
}

QString Cores::description() const
{
    if (sender < 0)
        return QStringLiteral("no cores of their own: the programs ran where the scheduler put them");
    return QStringLiteral("the sender on core %1, the program it measures on core %2, "
                          "everything else (the X server among it) on the others")
            .arg(sender)
            .arg(subject);
}

bool pinThreadTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
