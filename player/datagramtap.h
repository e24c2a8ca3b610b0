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
// own socket is not touched.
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

    // Opens the raw socket, in the network namespace the caller is in, and
    // has SIGIO sent to the caller when a datagram waits; false where none
    // may be had.
    bool open();
    // Reads every copy that waits, and plays each.
    void take();
    // Plays one datagram to the window's port, as the window would.
    void play(const char *data, int size);

    bool hasRefusal() const { return refused; }
    const Refusal &firstRefusal() const { return first; }
    // Copies the kernel had to drop before they were read: the model no
    // longer follows the window from the first of them.
    bool missed() const { return lost; }

private:
    int socket = -1;
    BoardModel board;
    qint64 restarts = 0;
    qint64 commands = 0; // since the last restart
    bool refused = false;
    bool lost = false;
    Refusal first;
};

#endif // DATAGRAMTAP_H
