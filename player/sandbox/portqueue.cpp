// SPDX-License-Identifier: MIT
#include "portqueue.h"

#include "procfile.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Request {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

Request request(unsigned short port, bool dump)
{
    Request request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_UDP;
    request.body.idiag_states = ~0U;
    // Not a dump: the one socket that would receive a datagram from
    // 127.0.0.1 to 127.0.0.1:port (the kernel names the ends the other
    // way round), whatever address it is bound to.
    request.body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    request.body.id.idiag_sport = htons(1);
    request.body.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    request.body.id.idiag_dport = htons(port);
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

// The length of one datagram received, 0 where none was.
size_t received(int channel, char *buffer, size_t size)
{
    ssize_t got;
    do
        got = recv(channel, buffer, size, 0);
    while (got < 0 && errno == EINTR);
    return got > 0 ? size_t(got) : 0;
}

bool sent(int channel, const Request &question)
{
    return send(channel, &question, sizeof question, 0) == ssize_t(sizeof question);
}

// A lookup that finds nothing and a kernel without UDP diagnostics give
// the same ENOENT; a dump, empty or not, tells them apart. It is read to
// its end, so that no part of it is taken for the answer to a lookup.
bool dumps(int channel, unsigned short port)
{
    if (!sent(channel, request(port, true)))
        return false;
    alignas(nlmsghdr) char reply[8192];
    // Each datagram holds a few dozen sockets; a namespace of one run has
    // a handful, a machine's thousands at the most.
    for (int datagrams = 0; datagrams < 4096; ++datagrams) {
        const PortQueue::DumpPart part
                = PortQueue::dumpPart(reply, received(channel, reply, sizeof reply));
        if (part != PortQueue::DumpGoesOn)
            return part == PortQueue::DumpDone;
    }
    return false;
}

} // namespace

PortQueue::PortQueue(unsigned short port, Source source)
    : port(port)
{
    if (source == TablesOnly)
        return;
    diagnostics = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics >= 0 && !dumps(diagnostics, port)) {
        close(diagnostics);
        diagnostics = -1;
    }
}

PortQueue::~PortQueue()
{
    if (diagnostics >= 0)
        close(diagnostics);
}

long long PortQueue::queued() const
{
    const long long bytes = diagnostics >= 0 ? fromDiagnostics() : Unanswered;
    return bytes == Unanswered ? fromTables() : bytes;
}

long long PortQueue::fromDiagnostics() const
{
    if (!sent(diagnostics, request(port, false)))
        return Unanswered;
    alignas(nlmsghdr) char answer[8192];
    return queueInAnswer(answer, received(diagnostics, answer, sizeof answer));
}

// A socket bound to the IPv6 wildcard receives IPv4 datagrams too, and is
// listed in the IPv6 table only.
long long PortQueue::fromTables() const
{
    const char *const tables[] = { "/proc/self/net/udp", "/proc/self/net/udp6" };
    char text[16384];
    for (const char *table : tables) {
        if (ProcFile::read(table, text, sizeof text) < 0)
            continue;
        const long long bytes = queueInTable(text, port);
        if (bytes != NoSocket)
            return bytes;
    }
    return NoSocket;
}

long long PortQueue::queueInAnswer(const char *answer, size_t size)
{
    const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
    if (size < sizeof *header || !NLMSG_OK(header, size))
        return Unanswered;
    if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY
        && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return static_cast<const inet_diag_msg *>(NLMSG_DATA(header))->idiag_rqueue;
    if (header->nlmsg_type == NLMSG_ERROR
        && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))
        && static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error == -ENOENT)
        return NoSocket;
    return Unanswered;
}

PortQueue::DumpPart PortQueue::dumpPart(const char *reply, size_t size)
{
    const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(reply);
    if (!NLMSG_OK(header, size))
        return DumpRefused;
    for (; NLMSG_OK(header, size); header = NLMSG_NEXT(header, size)) {
        if (header->nlmsg_type == NLMSG_DONE)
            return DumpDone;
        if (header->nlmsg_type == NLMSG_ERROR)
            return DumpRefused;
    }
    return DumpGoesOn;
}

// "  sl  local_address rem_address   st tx_queue:rx_queue ...", the
// addresses in hexadecimal, "0100007F:B18E" or 32 digits and the port.
long long PortQueue::queueInTable(const char *text, unsigned short port)
{
    char local[8];
    snprintf(local, sizeof local, ":%04X", unsigned(port));
    for (const char *line = strchr(text, '\n'); line && line[1]; line = strchr(line + 1, '\n')) {
        char address[64], remote[64], state[8], queues[40];
        if (sscanf(line + 1, "%*s %63s %63s %7s %39s", address, remote, state, queues) != 4)
            continue;
        const char *at = strstr(address, local);
        if (!at || strlen(at) != 5)
            continue;
        const char *colon = strchr(queues, ':');
        return colon ? strtoll(colon + 1, nullptr, 16) : 0;
    }
    return NoSocket;
}
