// SPDX-License-Identifier: MIT
#include "datagramsender.h"

#include "protocol.h"

#include <QHostAddress>

// Funnels its overloads into the one that takes an address, which refuses any destination off
// loopback before writing and reports success only when the whole datagram was taken.
bool DatagramSender::send(const QByteArray &datagram)
{
    return send(datagram, QHostAddress(QHostAddress::LocalHost));
}

bool DatagramSender::send(const QByteArray &datagram, const QHostAddress &destination)
{
    if (!destination.isLoopback())
        return false;
    return socket.writeDatagram(datagram, destination, Protocol::Port) == datagram.size();
}

bool DatagramSender::send(const QList<QByteArray> &datagrams)
{
    for (const QByteArray &datagram : datagrams) {
        // Stops at the first failure; the datagrams before it have already been written.
        if (!send(datagram))
            return false;
    }
    return true;
}
