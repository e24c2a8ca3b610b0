// SPDX-License-Identifier: MIT
#include "datagramsender.h"

#include "protocol.h"

#include <QHostAddress>

bool DatagramSender::send(const QByteArray &datagram)
{
    return socket.writeDatagram(datagram, QHostAddress::LocalHost, Protocol::Port) == datagram.size();
}

bool DatagramSender::send(const QList<QByteArray> &datagrams)
{
    for (const QByteArray &datagram : datagrams) {
        if (!send(datagram))
            return false;
    }
    return true;
}
