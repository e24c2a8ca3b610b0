// SPDX-License-Identifier: MIT
#ifndef HANOI_H
#define HANOI_H

#include <QMainWindow>

#include "piece.h"
#include "protocol.h"

class Command;

QT_BEGIN_NAMESPACE
class QGraphicsScene;
class QGraphicsView;
class QUdpSocket;
QT_END_NAMESPACE

class Hanoi : public QMainWindow
{
    Q_OBJECT

public:
    enum {
        MaxDisks = Protocol::MaxDisks,
        PegCount = Protocol::PegCount,
        PegSlots = MaxDisks + 1, // every disk plus the closing -1
        MaxDatagramsPerPass = 4096 // see processPendingDatagrams
    };

    explicit Hanoi(QWidget *parent = nullptr);
    ~Hanoi();

    void Init(int count);
    void DrawGame();
    int ChangePart(int source, int destination);
    int MovePart(int source, int destination);

private slots:
    void processPendingDatagrams();

private:
    // Gives the tests and the fuzzer read access to the board without
    // widening the class's own interface.
    friend class HanoiInspector;

    QGraphicsScene *scene;
    QGraphicsView *view;
    QUdpSocket *udpSocket;

    Piece pieces[MaxDisks];
    double diskHeight;
    int pegs[PegCount][PegSlots];
};

// Carries out one decoded command on the window's board and writes its
// log line; a restart is laid out before its line is written. A free
// function rather than part of the slot, so that the fuzzer and the
// benchmarks carry out commands exactly as the window does, without a
// socket.
void carryOut(Hanoi &window, const Command &command);

#endif // HANOI_H
