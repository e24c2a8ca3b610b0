// SPDX-License-Identifier: MIT
#include "datagramtap.h"

#include "command.h"
#include "protocol.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for the copies of a burst the kernel's own buffer for the window
// could never hold, so that the model misses none of what the window read.
const int TapBufferBytes = 8 << 20;

} // namespace

DatagramTap::DatagramTap() = default;

DatagramTap::~DatagramTap()
{
    if (socket >= 0)
        close(socket);
}

// Until this succeeds socket is -1 and take() returns at once. The socket must not block, as
// take() reads until recvmsg() fails.
bool DatagramTap::open()
{
    socket = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (socket < 0)
        return false;
    // As the namespace's root the buffer may go past the machine's limit.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &TapBufferBytes, sizeof TapBufferBytes) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &TapBufferBytes, sizeof TapBufferBytes);
    // Has the kernel attach its count of dropped packets to what is received, which is how take()
    // learns of a loss.
    const int overflow = 1;
    setsockopt(socket, SOL_SOCKET, SO_RXQ_OVFL, &overflow, sizeof overflow);
    if (fcntl(socket, F_SETOWN, getpid()) != 0
        || fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_ASYNC) != 0) {
        // Back to -1, so that the destructor does not close the descriptor a second time.
        close(socket);
        socket = -1;
        return false;
    }
    return true;
}

// Empties the socket in one call, since one SIGIO may stand for several datagrams. A packet too
// short for its headers or for another port is skipped, and the reading goes on.
void DatagramTap::take()
{
    if (socket < 0)
        return;
    for (;;) {
        char packet[256];
        char control[CMSG_SPACE(sizeof(quint32))];
        iovec part{ packet, sizeof packet };
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = recvmsg(socket, &message, 0);
        if (size < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            // The count comes only once something was dropped, so its presence is enough. lost is
            // not reset afterwards, not even by a restart.
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL)
                lost = true;
        }
        // A raw IPv4 socket delivers the IP header too. Its length is in the low four bits of the
        // first byte, in words of 4 bytes: 5 gives 20, and with the 8 bytes of the UDP header the
        // payload starts at 28.
        const int ipLength = size > 0 ? (packet[0] & 0x0f) * 4 : 0;
        if (size < ipLength + int(sizeof(udphdr)))
            continue;
        const udphdr *udp = reinterpret_cast<const udphdr *>(packet + ipLength);
        if (ntohs(udp->dest) != Protocol::Port)
            continue;
        const int payload = ipLength + int(sizeof(udphdr));
        play(packet + payload, int(qMin<ssize_t>(size, ntohs(udp->len) + ipLength)) - payload);
    }
}

void DatagramTap::play(const char *data, int size)
{
    const Command command = Command::decode(data, size);
    switch (command.kind) {
    case Command::Restart:
        board.restart(command.count);
        ++restarts;
        commands = 0;
        return;
    case Command::Move:
        ++commands;
        // The move is played before refused is looked at, so the board goes on following the game
        // after the first refusal. After one restart, a third move refused is kept as restarts 1,
        // command 3.
        if (board.move(command.source, command.destination) != BoardModel::Moved && !refused) {
            refused = true;
            first.restarts = restarts;
            first.command = commands;
            first.datagram = QByteArray(data, qMin(size, int(Protocol::ReceiveSize)));
        }
        return;
    case Command::BadMove:
    case Command::None:
        return;
    }
}
