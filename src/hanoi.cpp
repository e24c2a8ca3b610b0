// SPDX-License-Identifier: MIT
#include "hanoi.h"

#include "command.h"

#include <QBrush>
#include <QDebug>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHostAddress>
#include <QMessageLogger>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <QUdpSocket>

namespace {

const int BoardHeight = 130;  // room for the stack, below the peg tops
const int WidestDisk = 140;
const int WidthRange = 110;   // widest minus narrowest, for any count
const int PegSpacing = 150;

// The view fills the window but for a band of 10 pixels on every side,
// and each layout pass repaints all of it.
const QRect ViewGeometry(10, 10, 470, 170);

// Qt 5 and 6 default to a one pixel wide pen; width 0 keeps the outline
// cosmetic, one device pixel at any scale.
QPen outlinePen()
{
    QPen pen{ QColor(Qt::black) };
    pen.setWidth(0);
    return pen;
}

double pegAxis(int peg)
{
    return -PegSpacing + PegSpacing * peg;
}

// The line goes out as one debug message, exactly as built: the stream's
// own quoting and separators would change it.
void writeLogLine(QStringView line)
{
    QMessageLogger().debug().noquote().nospace() << line;
}

} // namespace

Hanoi::Hanoi(QWidget *parent)
    : QMainWindow(parent)
    , scene(nullptr)
    , view(nullptr)
    , udpSocket(nullptr)
{
    setFixedSize(490, 190);

    scene = new QGraphicsScene;
    Init(Protocol::StartingDisks);

    view = new QGraphicsView(scene, this);
    view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    view->setGeometry(ViewGeometry);
    view->setStyleSheet(QStringLiteral("background-color: #FFFFFF"));

    // Commands come from any host that can reach the port; when another
    // program holds it unshared, the board still shows and waits.
    udpSocket = new QUdpSocket(this);
    udpSocket->bind(QHostAddress::AnyIPv4, Protocol::Port, QUdpSocket::ShareAddress);
    connect(udpSocket, &QUdpSocket::readyRead, this, &Hanoi::processPendingDatagrams);

    DrawGame();
}

Hanoi::~Hanoi()
{
    delete scene;
    delete udpSocket;
}

void Hanoi::Init(int count)
{
    // Every caller brings the count into range already; clamping keeps the
    // fixed-size board state safe from any future caller that does not.
    count = qBound(Protocol::MinDisks, count, Protocol::MaxDisks);

    scene->clear();

    const QPen pen = outlinePen();
    const QBrush fixedBrush(Qt::gray, Qt::SolidPattern);
    const QBrush diskBrush(Qt::blue, Qt::SolidPattern);

    // The pegs are given a negative height so that they grow upwards from
    // the plate's top edge; the disks below are passed the same way.
    scene->addRect(QRectF(-225, 0, 450, 10), pen, fixedBrush);
    scene->addRect(QRectF(-5, 0, 10, -140), pen, fixedBrush);
    scene->addRect(QRectF(-155, 0, 10, -140), pen, fixedBrush);
    scene->addRect(QRectF(145, 0, 10, -140), pen, fixedBrush);

    // Whole units on purpose: every disk of a game is equally high and sits
    // on whole scene units, and a tall count leaves the stack lower than
    // the board (down to one unit a disk from 66 disks on) rather than
    // giving disks fractional heights.
    diskHeight = BoardHeight / count;
    for (int i = 0; i < count; ++i) {
        Piece &piece = pieces[i];
        piece.width = WidestDisk - double(i) * WidthRange / count;
        piece.height = diskHeight;
        piece.item = scene->addRect(QRectF(0, 0, piece.width, -piece.height), pen, diskBrush);
        pegs[0][i] = i;
    }
    pegs[0][count] = -1;
    pegs[1][0] = -1;
    pegs[2][0] = -1;
}

void Hanoi::DrawGame()
{
    for (int p = 0; p < PegCount; ++p) {
        const double axis = pegAxis(p);
        for (int k = 0; pegs[p][k] != -1; ++k) {
            const Piece &piece = pieces[pegs[p][k]];
            const double x = axis - 0.5 * piece.width;
            const double y = -k * diskHeight;
            // Most disks rest where the last pass put them. Comparing the
            // translation alone keeps a pass over a large board cheap; a
            // disk that moved gets one absolute translation, the same
            // transformation as a reset followed by a relative translate.
            const QTransform placed = piece.item->transform();
            if (placed.type() > QTransform::TxTranslate || placed.dx() != x || placed.dy() != y)
                piece.item->setTransform(QTransform::fromTranslate(x, y));
        }
    }
    view->update(QRect(QPoint(0, 0), ViewGeometry.size()));
}

int Hanoi::ChangePart(int source, int destination)
{
    // Moving a disk onto its own peg is no move at all: refuse it.
    if (source == destination)
        return 0;

    int *from = pegs[source];
    int *to = pegs[destination];
    int cs = 0;
    while (from[cs] != -1)
        ++cs;
    int cd = 0;
    while (to[cd] != -1)
        ++cd;

    if (cs == 0)
        return 0;
    const int disk = from[cs - 1];
    if (cd > 0 && to[cd - 1] > disk)
        return 0;

    to[cd] = disk;
    from[cs - 1] = -1;
    to[cd + 1] = -1; // the slot may still hold a leftover number
    return 1;
}

int Hanoi::MovePart(int source, int destination)
{
    const int moved = ChangePart(source, destination);
    DrawGame();
    return moved;
}

// Carries out the waiting datagrams in order, until a restart or a bad
// move ends the pass; the rest waits for the next readiness report. The
// pass reads first and asks whether more waits only when a read fails,
// since asking costs a system call as dear as the read. It also ends after
// MaxDatagramsPerPass, above what the kernel's buffer holds, so that a
// flood cannot keep the window from repainting or closing (the figures are
// in bench/RESULTS.md).
void Hanoi::processPendingDatagrams()
{
    for (int read = 0; read < MaxDatagramsPerPass; ++read) {
        char datagram[Protocol::ReceiveSize];
        const qint64 size = udpSocket->readDatagram(datagram, sizeof datagram);
        if (size < 0 && !udpSocket->hasPendingDatagrams())
            return;
        const Command command = Command::decode(datagram, size);
        carryOut(*this, command);
        if (command.endsPass())
            return;
    }
}

void carryOut(Hanoi &window, const Command &command)
{
    Command::LineBuffer buffer;
    switch (command.kind) {
    case Command::Restart:
        window.Init(command.count);
        window.DrawGame();
        writeLogLine(command.logLine(1, buffer));
        break;
    case Command::Move:
        writeLogLine(command.logLine(window.MovePart(command.source, command.destination), buffer));
        break;
    case Command::BadMove:
    case Command::None:
        break;
    }
}
