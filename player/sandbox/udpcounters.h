// SPDX-License-Identifier: MIT
#ifndef UDPCOUNTERS_H
#define UDPCOUNTERS_H

#include <QtGlobal>

// The kernel's UDP counters of the reader's network namespace, IPv4 and
// IPv6: in a namespace made for one run, what happened to each datagram
// sent in it. Read with no allocation, so that a child made by fork()
// may read them.
class UdpCounters
{
public:
    static UdpCounters read();
    // The counters in the NUL-terminated texts of /proc/net/snmp and
    // /proc/net/snmp6 (null where there is no IPv6), apart from reading
    // them, so that fixed texts can stand for a kernel.
    static UdpCounters fromText(const char *snmp, const char *snmp6);

    // What happened between `earlier` and this reading.
    UdpCounters since(const UdpCounters &earlier) const;

    qint64 received = 0;     // InDatagrams: reached a socket
    qint64 noPort = 0;       // NoPorts: no socket on the port
    qint64 queueFull = 0;    // RcvbufErrors: the socket's queue was full
    qint64 received6 = 0;
    qint64 noPort6 = 0;
    qint64 queueFull6 = 0;
    bool known = false;
};

#endif // UDPCOUNTERS_H
