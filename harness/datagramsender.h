// SPDX-License-Identifier: MIT
#ifndef DATAGRAMSENDER_H
#define DATAGRAMSENDER_H

#include <QByteArray>
#include <QList>
#include <QUdpSocket>

// Sends command datagrams to the window's port on the loopback interface.
class DatagramSender
{
public:
    bool send(const QByteArray &datagram);
    bool send(const QList<QByteArray> &datagrams);
    // To the window's port at another address, on loopback still.
    bool send(const QByteArray &datagram, const QHostAddress &destination);

private:
    QUdpSocket socket;
};

#endif // DATAGRAMSENDER_H
