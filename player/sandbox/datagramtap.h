// SPDX-License-Identifier: MIT
#ifndef DATAGRAMTAP_H
#define DATAGRAMTAP_H

#include <QByteArray>
#include <QtGlobal>

#include "boardmodel.h"

class Command;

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
    // Reads the copies that wait, and plays them: the board up to the
    // first one the queue had to drop a copy before, the counts to the end.
    void readCopies();
    // Plays one datagram to the window's port, as the window would.
    void play(const char *data, int size);

    bool hasRefusal() const { return refused; }
    const Refusal &firstRefusal() const { return first; }
    // The queue dropped copies before the first refusal was found: the
    // model could not follow the window past them.
    bool missed() const { return lost && !refused; }
    // Every copy was had: the counts below are the run's whole.
    bool complete() const { return socket >= 0 && !lost; }
    // The commands among the copies: restarts, moves, and moves that name
    // no peg the window has.
    qint64 seen() const { return commandsSeen; }
    // The moves that named a peg above 2 (such as a solver that numbers
    // its pegs from 1), which the window drops without a line, and the
    // highest peg they named.
    qint64 offPegs() const { return offPegMoves; }
    int highestPeg() const { return highestOffPeg; }

private:
    void readPacket(const char *packet, int size, struct msghdr &message);
    void count(const Command &command, const char *data, int size);

    int socket = -1;
    BoardModel board;
    qint64 restarts = 0;
    qint64 commands = 0; // since the last restart
    bool refused = false;
    bool lost = false;
    Refusal first;
    qint64 commandsSeen = 0;
    qint64 offPegMoves = 0;
    int highestOffPeg = -1;
};

#endif // DATAGRAMTAP_H
