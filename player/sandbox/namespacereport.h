// SPDX-License-Identifier: MIT
#ifndef NAMESPACEREPORT_H
#define NAMESPACEREPORT_H

#include "protocol.h"

#include <QtGlobal>

// What the process in the namespace tells towers-play, in one write.
struct NamespaceReport {
    int outcome;
    int code;
    double seconds;
    int windowEnded;
    int windowSignalled;
    int windowCode;
    int leftBehind;
    int diskFull;
    int countersKnown;
    qint64 received;
    qint64 queueFull;
    qint64 noPort;
    qint64 received6;
    qint64 noPort6;
    int refusalKnown;
    qint64 refusalRestarts;
    qint64 refusalCommand;
    int refusalSize;
    char refusalDatagram[Protocol::ReceiveSize];
    char message[240];
};

#endif // NAMESPACEREPORT_H
