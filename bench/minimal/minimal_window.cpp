// SPDX-License-Identifier: MIT
// The smallest toolkit program that does what the window must do before it
// can play: a fixed-size main window with an empty graphics view, and a UDP
// socket on the command port that logs one line on its first datagram.

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHostAddress>
#include <QMainWindow>
#include <QUdpSocket>

#include "protocol.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setFixedSize(490, 190);
    QGraphicsScene scene;
    QGraphicsView view(&scene, &window);
    view.setGeometry(10, 10, 470, 170);
    QUdpSocket socket;
    socket.bind(QHostAddress::AnyIPv4, Protocol::Port, QUdpSocket::ShareAddress);
    bool answered = false;
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            char data[Protocol::ReceiveSize];
            socket.readDatagram(data, sizeof data);
            if (!answered) {
                qDebug("ready ");
                answered = true;
            }
        }
    });
    window.show();
    return app.exec();
}
