// SPDX-License-Identifier: MIT
#include "udpcounters.h"

#include "procfile.h"

#include <cstdlib>
#include <cstring>

namespace {

// In /proc/net/snmp a protocol has two lines, "Udp: Name Name ..." and
// "Udp: 1 2 ...": the value under `name`, or -1.
qint64 snmpValue(const char *text, const char *name)
{
    // The newline in the pattern ties the match to the start of a line, so "Udp:" on the very
    // first line of the text would not be found.
    const char *names = strstr(text, "\nUdp: ");
    if (!names)
        return -1;
    // The search resumes one character past the first match, or it would find the line of names
    // again.
    const char *values = strstr(names + 1, "\nUdp: ");
    if (!values)
        return -1;
    names += 6;
    values += 6;
    const size_t length = strlen(name);
    // Both lines are walked in step, since only the position ties a number to its name. With
    // "NoPorts" asked of "InDatagrams NoPorts" over "12 3", the first turn reads 12 and passes on,
    // the second returns 3.
    while (*names && *names != '\n') {
        const char *end = names + strcspn(names, " \n");
        char *next = nullptr;
        const long long value = strtoll(values, &next, 10);
        // strtoll() leaves `next` where it began when it finds no number: there are fewer values
        // than names.
        if (next == values)
            return -1;
        if (size_t(end - names) == length && strncmp(names, name, length) == 0)
            return value;
        values = next;
        names = *end == ' ' ? end + 1 : end;
    }
    return -1;
}

// In /proc/net/snmp6 a line of its own: "Udp6InDatagrams    12".
qint64 snmp6Value(const char *text, const char *name)
{
    const size_t length = strlen(name);
    for (const char *line = text; line && *line; line = strchr(line, '\n')) {
        // strchr() stops on the newline itself, so each turn after the first steps over it to
        // reach the line's start.
        if (*line == '\n')
            ++line;
        // The blank after the name keeps a longer name that begins the same from matching.
        if (strncmp(line, name, length) == 0 && (line[length] == ' ' || line[length] == '\t'))
            return strtoll(line + length, nullptr, 10);
    }
    return -1;
}

} // namespace

UdpCounters UdpCounters::read()
{
    char snmp[8192];
    char snmp6[8192];
    if (ProcFile::read("/proc/self/net/snmp", snmp, sizeof snmp) <= 0)
        return UdpCounters();
    const bool ipv6 = ProcFile::read("/proc/self/net/snmp6", snmp6, sizeof snmp6) > 0;
    return fromText(snmp, ipv6 ? snmp6 : nullptr);
}

UdpCounters UdpCounters::fromText(const char *snmp, const char *snmp6)
{
    UdpCounters counters;
    counters.received = snmpValue(snmp, "InDatagrams");
    counters.noPort = snmpValue(snmp, "NoPorts");
    counters.queueFull = snmpValue(snmp, "RcvbufErrors");
    // A missing IPv4 name leaves -1 and makes the whole reading unknown; the IPv6 counters have no
    // say in it.
    counters.known = counters.received >= 0 && counters.noPort >= 0 && counters.queueFull >= 0;
    // Without IPv6 there is nothing to count there: no datagram can be
    // sent over it either.
    if (snmp6) {
        counters.received6 = qMax<qint64>(0, snmp6Value(snmp6, "Udp6InDatagrams"));
        counters.noPort6 = qMax<qint64>(0, snmp6Value(snmp6, "Udp6NoPorts"));
        counters.queueFull6 = qMax<qint64>(0, snmp6Value(snmp6, "Udp6RcvbufErrors"));
    }
    return counters;
}

UdpCounters UdpCounters::since(const UdpCounters &earlier) const
{
    UdpCounters result;
    // The differences are taken even when a reading is unknown, and mean nothing then: look at
    // `known` first.
    result.known = known && earlier.known;
    result.received = received - earlier.received;
    result.noPort = noPort - earlier.noPort;
    result.queueFull = queueFull - earlier.queueFull;
    result.received6 = received6 - earlier.received6;
    result.noPort6 = noPort6 - earlier.noPort6;
    result.queueFull6 = queueFull6 - earlier.queueFull6;
    return result;
}
