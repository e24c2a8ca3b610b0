// SPDX-License-Identifier: MIT
#ifndef DATAGRAMTAP_H
#define DATAGRAMTAP_H

#include <QByteArray>
#include <QtGlobal>

#include "boardmodel.h"

// The solver's datagrams to the window as the run's loopback carries
// them, each played on a model of the board as the window plays it: the
// window's log says that a move was refused, never which, and this says
// which. A copy of every datagram to the port comes from a raw socket of
// the run's own network namespace (its root may have one); the window's
// own socket is not touched. The copies wait in the socket's queue and
// are read once, at the end, so that a run pays nothing for them while it
// goes: a queue that fills keeps the first of them, which is where the
// first refusal is looked for.
class DatagramTap
{
public:
    // The first move the model refused: its place among the commands since
    // the last restart (as the log counts them), and its bytes.
    struct Refusal {
        qint64 restarts = 0; // before it
        qint64 command = 0;
        QByteArray datagram;
    };

    DatagramTap();
    ~DatagramTap();
    DatagramTap(const DatagramTap &) = delete;
    DatagramTap &operator=(const DatagramTap &) = delete;

    // Opens the raw socket, in the network namespace the caller is in;
    // false where none may be had.
    bool open();
    // Reads the copies that wait, and plays them, up to the first one the
    // queue had to drop a copy before.
    void take();
    // Plays one datagram to the window's port, as the window would.
    void play(const char *data, int size);

    bool hasRefusal() const { return refused; }
    const Refusal &firstRefusal() const { return first; }
    // The queue dropped copies before the first refusal was found: the
    // model could not follow the window past them.
    bool missed() const { return lost && !refused; }

private:
    void takePacket(const char *packet, int size, struct msghdr &message);

    int socket = -1;
    BoardModel board;
    qint64 restarts = 0;
    qint64 commands = 0; // since the last restart
    bool refused = false;
    bool lost = false;
    Refusal first;
};

#endif // DATAGRAMTAP_H
