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
// Not a size: what a failed diagnostics query says, so that the file is read.
const long long Unanswered = -2;
}

// A failed socket() is not reported here: netlink stays negative, and queued() then goes straight
// to the proc file.
PortQueue::PortQueue(int port)
    : port(port)
{
    netlink = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
}

PortQueue::~PortQueue()
{
    if (netlink >= 0)
        close(netlink);
}

// A result of -1 from diagnostics is an answer, nothing bound, and is returned as such; only
// Unanswered leads to the proc file. One failed query closes the socket, so later calls don't try
// netlink again.
long long PortQueue::queued()
{
    if (netlink >= 0) {
        const long long bytes = queuedByDiagnostics();
        if (bytes != Unanswered)
            return bytes;
        close(netlink);
        // Keeps the destructor from closing the same descriptor number again, when it may already
        // belong to another file.
        netlink = -1;
    }
    return queuedByProcFile();
}

long long PortQueue::queuedByDiagnostics()
{
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_UDP;
    // Every state bit is set, so no socket is left out because of its state.
    message.request.idiag_states = ~0U;
    // The kernel's UDP dump skips every socket of another local port.
    message.request.id.idiag_sport = htons(uint16_t(port));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(netlink, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel),
               sizeof kernel)
        != ssize_t(sizeof message))
        return Unanswered;

    long long found = -1;
    alignas(nlmsghdr) char buffer[8192];
    // A dump can span several datagrams, and only NLMSG_DONE ends it with a result. The bound of
    // 64 receives, interrupted ones included, keeps the loop finite.
    for (int replies = 0; replies < 64; ++replies) {
        const ssize_t got = recv(netlink, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Unanswered;
        int length = int(got);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return found;
            if (header->nlmsg_type == NLMSG_ERROR)
                return Unanswered;
            const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            // The port is compared again in host byte order, so the result doesn't rest on the
            // kernel's filtering. If several sockets match, the last one counts.
            if (ntohs(socket->id.idiag_sport) == port)
                found = socket->idiag_rqueue;
        }
    }
    return Unanswered;
}

long long PortQueue::queuedByProcFile() const
{
    FILE *file = fopen("/proc/self/net/udp", "re");
    if (!file)
        return -1;
    char wanted[8];
    // Port 45454 gives ":B18E"; the colon is kept because the comparison below starts at the colon
    // of the local address.
    snprintf(wanted, sizeof wanted, ":%04X", unsigned(port));
    char line[512];
    long long found = -1;
    // "  sl  local_address rem_address   st tx_queue:rx_queue ..."
    while (found < 0 && fgets(line, sizeof line, file)) {
        char local[64], queues[40];
        if (sscanf(line, "%*s %63s %*s %*s %39s", local, queues) != 2)
            continue;
        const char *at = strchr(local, ':');
        const char *colon = strchr(queues, ':');
        // The heading line also yields two fields, but its "local_address" has no colon, so it is
        // passed over here.
        if (at && colon && strcmp(at, wanted) == 0)
            found = strtoll(colon + 1, nullptr, 16);
    }
    fclose(file);
    return found;
}
