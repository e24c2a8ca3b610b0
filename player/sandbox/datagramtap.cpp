// SPDX-License-Identifier: MIT
#include "datagramtap.h"

#include "command.h"
#include "protocol.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Room for the copies of the first tens of thousands of datagrams of a
// run, held by the kernel until the run's end.
const int TapBufferBytes = 32 << 20;

} // namespace

DatagramTap::DatagramTap() = default;

DatagramTap::~DatagramTap()
{
    if (socket >= 0)
        close(socket);
}

// False only when the socket itself cannot be had; a smaller buffer than asked for merely makes it
// likelier that copies are dropped.
bool DatagramTap::open()
{
    socket = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
    if (socket < 0)
        return false;
    // As the namespace's root the buffer may go past the machine's limit.
    if (setsockopt(socket, SOL_SOCKET, SO_RCVBUFFORCE, &TapBufferBytes, sizeof TapBufferBytes) != 0)
        setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &TapBufferBytes, sizeof TapBufferBytes);
    // Has the kernel attach its count of dropped copies to what is received; readPacket() learns
    // of a gap from nothing else.
    const int overflow = 1;
    setsockopt(socket, SOL_SOCKET, SO_RXQ_OVFL, &overflow, sizeof overflow);
    return true;
}

void DatagramTap::readCopies()
{
    // Read in batches: a run's copies are read at its end, many at once.
    const int Batch = 64;
    // A longer packet is cut to 256 bytes: after a 20-byte IP header and the 8 of UDP, up to 228
    // bytes of payload remain.
    char packets[Batch][256];
    char controls[Batch][CMSG_SPACE(sizeof(quint32))];
    iovec parts[Batch];
    mmsghdr messages[Batch];
    while (socket >= 0) {
        // Set up anew for each batch, because recvmmsg() overwrites the control lengths with what
        // it delivered.
        for (int i = 0; i < Batch; ++i) {
            parts[i] = { packets[i], sizeof packets[i] };
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = controls[i];
            messages[i].msg_hdr.msg_controllen = sizeof controls[i];
        }
        const int got = recvmmsg(socket, messages, Batch, MSG_DONTWAIT, nullptr);
        if (got < 0 && errno == EINTR)
            continue;
        // An empty queue ends the reading here too, as EAGAIN.
        if (got <= 0)
            return;
        for (int i = 0; i < got; ++i)
            readPacket(packets[i], int(messages[i].msg_len), messages[i].msg_hdr);
    }
}

void DatagramTap::readPacket(const char *packet, int size, msghdr &message)
{
    // The count of copies dropped before this one was queued.
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header;
         header = CMSG_NXTHDR(&message, header)) {
        quint32 dropped = 0;
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_RXQ_OVFL)
            memcpy(&dropped, CMSG_DATA(header), sizeof dropped);
        // Set before this packet is played, since the gap lies ahead of it, and never cleared:
        // play() then leaves the board alone.
        lost = lost || dropped > 0;
    }
    // A raw IPv4 socket delivers the IP header as well. Its low four bits give the length in
    // 32-bit words: 5 means 20 bytes, so anything under 28 is dropped below.
    const int ipLength = size > 0 ? (packet[0] & 0x0f) * 4 : 0;
    if (size < ipLength + int(sizeof(udphdr)))
        return;
    const udphdr *udp = reinterpret_cast<const udphdr *>(packet + ipLength);
    // The raw socket gets UDP datagrams for other ports too.
    if (ntohs(udp->dest) != Protocol::Port)
        return;
    const int payload = ipLength + int(sizeof(udphdr));
    play(packet + payload, qMin(size, ntohs(udp->len) + ipLength) - payload);
}

void DatagramTap::count(const Command &command, const char *data, int size)
{
    if (command.kind == Command::None)
        return;
    ++commandsSeen;
    if (command.kind != Command::BadMove)
        return;
    // The peg digit the window could not take: the source's, or else the
    // destination's.
    for (int at = 2; at < qMin(size, 4); ++at) {
        const char digit = data[at];
        // With '1' and '3' at bytes 2 and 3, the first passes and the second is counted, as peg 3.
        // A move counts once at most, and not at all if a character that is no digit comes first.
        if (digit >= '0' && digit <= '2')
            continue;
        if (digit >= '3' && digit <= '9') {
            ++offPegMoves;
            highestOffPeg = qMax(highestOffPeg, digit - '0');
        }
        return;
    }
}

void DatagramTap::play(const char *data, int size)
{
    const Command command = Command::decode(data, size);
    // Counted before the return below, so the totals go on after a gap or a refusal.
    count(command, data, size);
    if (lost || refused)
        return;
    switch (command.kind) {
    case Command::Restart:
        board.restart(command.count);
        ++restarts;
        commands = 0;
        return;
    case Command::Move:
        // Counted before the move is tried, so places start at 1: if the third move after the
        // first restart is refused, restarts is 1 and command is 3.
        ++commands;
        if (board.move(command.source, command.destination) != BoardModel::Moved && !refused) {
            refused = true;
            first.restarts = restarts;
            first.command = commands;
            // A copy of the bytes, as readCopies() reuses its buffers for the next batch.
            first.datagram = QByteArray(data, qMin(size, int(Protocol::ReceiveSize)));
        }
        return;
    case Command::BadMove:
    case Command::None:
        return;
    }
}
