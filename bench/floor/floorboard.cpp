// SPDX-License-Identifier: MIT
#include "floorboard.h"

#include "command.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsRectItem>
#include <QMessageLogger>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <limits>

namespace {

// The board's sizes, as the window has them.
const int BoardHeight = 130;
const int WidestDisk = 140;
const int WidthRange = 110;
const int PegSpacing = 150;

double pegAxis(int peg)
{
    return -PegSpacing + PegSpacing * peg;
}

QPen outlinePen()
{
    QPen pen{ QColor(Qt::black) };
    pen.setWidth(0);
    return pen;
}

} // namespace

FloorBoard::FloorBoard()
    : view(&scene)
{
    restart(Protocol::StartingDisks);
    layOut();
}

void FloorBoard::carryOut(const Command &command)
{
    Command::LineBuffer buffer;
    int result = 1;
    switch (command.kind) {
    case Command::Restart:
        restart(command.count);
        layOut();
        // A restart ends the window's receive pass, and its event loop then
        // delivers what the scene has posted to itself about the new items
        // before the next pass. Left undelivered, what the scene keeps for
        // that grows with every restart, and clear() spends nearly all its
        // time searching it, item by item.
        QCoreApplication::sendPostedEvents();
        break;
    case Command::Move:
        result = move(command.source, command.destination);
        layOut();
        break;
    case Command::BadMove:
    case Command::None:
        return;
    }
    // One debug message of the exact line, as the window writes it.
    QMessageLogger().debug().noquote().nospace() << command.logLine(result, buffer);
}

void FloorBoard::restart(int count)
{
    scene.clear();
    const QPen pen = outlinePen();
    const QBrush fixedBrush(Qt::gray, Qt::SolidPattern);
    const QBrush diskBrush(Qt::blue, Qt::SolidPattern);
    scene.addRect(QRectF(-225, 0, 450, 10), pen, fixedBrush);
    scene.addRect(QRectF(-5, 0, 10, -140), pen, fixedBrush);
    scene.addRect(QRectF(-155, 0, 10, -140), pen, fixedBrush);
    scene.addRect(QRectF(145, 0, 10, -140), pen, fixedBrush);

    diskHeight = BoardHeight / count;
    for (int i = 0; i < count; ++i) {
        widths[i] = WidestDisk - double(i) * WidthRange / count;
        items[i] = scene.addRect(QRectF(0, 0, widths[i], -diskHeight), pen, diskBrush);
        // Unequal to any place, so the next layout places every new disk.
        placedX[i] = std::numeric_limits<double>::quiet_NaN();
        pegs[0][i] = i;
    }
    pegs[0][count] = -1;
    pegs[1][0] = pegs[2][0] = -1;
}

int FloorBoard::height(int peg) const
{
    int k = 0;
    while (pegs[peg][k] != -1)
        ++k;
    return k;
}

int FloorBoard::move(int source, int destination)
{
    if (source == destination)
        return 0;
    const int from = height(source);
    const int to = height(destination);
    if (from == 0 || (to > 0 && pegs[destination][to - 1] > pegs[source][from - 1]))
        return 0;
    pegs[destination][to] = pegs[source][from - 1];
    pegs[destination][to + 1] = -1;
    pegs[source][from - 1] = -1;
    return 1;
}

void FloorBoard::layOut()
{
    for (int p = 0; p < Protocol::PegCount; ++p) {
        const double axis = pegAxis(p);
        for (int k = 0; pegs[p][k] != -1; ++k) {
            const int disk = pegs[p][k];
            const double x = axis - 0.5 * widths[disk];
            const double y = -k * diskHeight;
            if (placedX[disk] != x || placedY[disk] != y) {
                items[disk]->setTransform(QTransform::fromTranslate(x, y));
                placedX[disk] = x;
                placedY[disk] = y;
            }
        }
    }
    view.update(QRect(0, 0, 470, 170));
}
