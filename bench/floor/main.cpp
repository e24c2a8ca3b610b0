// SPDX-License-Identifier: MIT
// The floor the window is measured against: a receiver that does what the
// rules demand of every command and nothing else (FloorBoard), reading the
// command port as the window does, through the toolkit's socket, with one
// read a datagram and a question only when a read fails, but with no event
// loop: where the window would go back to it, this waits in poll() for the
// next datagram. Per datagram that is the window's two system calls, the
// read and the line's write.

#include <QApplication>
#include <QHostAddress>
#include <QUdpSocket>

#include <poll.h>

#include "command.h"
#include "floorboard.h"
#include "protocol.h"

int main(int argc, char *argv[])
{
    // It shows nothing, so it needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FloorBoard board;
    QUdpSocket socket;
    socket.bind(QHostAddress::AnyIPv4, Protocol::Port, QUdpSocket::ShareAddress);
    pollfd waiting{ int(socket.socketDescriptor()), POLLIN, 0 };
    for (;;) {
        char datagram[Protocol::ReceiveSize];
        const qint64 size = socket.readDatagram(datagram, sizeof datagram);
        if (size < 0 && !socket.hasPendingDatagrams()) {
            poll(&waiting, 1, -1);
            continue;
        }
        board.carryOut(Command::decode(datagram, size));
    }
}
