// SPDX-License-Identifier: MIT
#include "portqueue.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

Request request(quint16 port, bool dump)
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

// The first message of the answer: its type, and for an error its code.
int ask(int channel, const Request &question, char *answer, size_t size, int *error)
{
    if (send(channel, &question, sizeof question, 0) != ssize_t(sizeof question))
        return -1;
    ssize_t got;
    do
        got = recv(channel, answer, size, 0);
    while (got < 0 && errno == EINTR);
    const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
    if (got < ssize_t(sizeof *header) || !NLMSG_OK(header, size_t(got)))
        return -1;
    if (header->nlmsg_type == NLMSG_ERROR)
        *error = -static_cast<const nlmsgerr *>(NLMSG_DATA(header))->error;
    return header->nlmsg_type;
}

// A lookup that finds nothing and a kernel without UDP diagnostics give
// the same ENOENT; a dump, empty or not, tells them apart. It is read to
// its end, so that no part of it is taken for the answer to a lookup.
bool dumps(int channel, quint16 port)
{
    const Request question = request(port, true);
    if (send(channel, &question, sizeof question, 0) != ssize_t(sizeof question))
        return false;
    char answer[8192];
    for (;;) {
        const ssize_t got = recv(channel, answer, sizeof answer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        size_t left = size_t(got);
        for (const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
             NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return true;
            if (header->nlmsg_type == NLMSG_ERROR)
                return false;
        }
    }
}

} // namespace

PortQueue::PortQueue(quint16 port)
    : port(port)
{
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

qint64 PortQueue::queued() const
{
    return diagnostics >= 0 ? fromDiagnostics() : fromTable();
}

qint64 PortQueue::fromDiagnostics() const
{
    char answer[8192];
    int error = 0;
    const int type = ask(diagnostics, request(port, false), answer, sizeof answer, &error);
    if (type == SOCK_DIAG_BY_FAMILY) {
        const nlmsghdr *header = reinterpret_cast<const nlmsghdr *>(answer);
        return static_cast<const inet_diag_msg *>(NLMSG_DATA(header))->idiag_rqueue;
    }
    if (type == NLMSG_ERROR && error == ENOENT)
        return -1;
    return fromTable();
}

// "  sl  local_address rem_address   st tx_queue:rx_queue ..."
qint64 PortQueue::fromTable() const
{
    const int file = open("/proc/self/net/udp", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    char text[16384];
    size_t length = 0;
    ssize_t got = 0;
    while (length < sizeof text - 1
           && (got = read(file, text + length, sizeof text - 1 - length)) > 0)
        length += size_t(got);
    close(file);
    text[length] = '\0';
    char local[8];
    snprintf(local, sizeof local, ":%04X", unsigned(port));
    for (char *line = strchr(text, '\n'); line && line[1]; line = strchr(line + 1, '\n')) {
        char address[64], remote[64], state[8], queues[40];
        if (sscanf(line + 1, "%*s %63s %63s %7s %39s", address, remote, state, queues) != 4)
            continue;
        const char *at = strstr(address, local);
        if (!at || strlen(at) != 5)
            continue;
        const char *colon = strchr(queues, ':');
        return colon ? strtoll(colon + 1, nullptr, 16) : 0;
    }
    return -1;
}
