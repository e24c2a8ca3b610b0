// SPDX-License-Identifier: MIT
#include "cores.h"

#include <sched.h>
#include <unistd.h>

Cores Cores::choose()
{
    Cores cores;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online >= 3 && online <= CPU_SETSIZE) {
        cores.sender = int(online) - 2;
        cores.subject = int(online) - 1;
    }
    return cores;
}

bool Cores::pinSender() const
{
    return sender >= 0 && pinThreadTo(sender);
}

QString Cores::description() const
{
    if (sender < 0)
        return QStringLiteral("fewer than three cores: the programs ran where the scheduler put them");
    return QStringLiteral("the sender on core %1, the program it measures on core %2, "
                          "everything else (the X server among it) on the others")
            .arg(sender)
            .arg(subject);
}

bool pinThreadTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (core >= 0) {
        CPU_SET(core, &set);
    } else {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < online && i < CPU_SETSIZE; ++i)
            CPU_SET(int(i), &set);
    }
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
