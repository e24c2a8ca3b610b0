// SPDX-License-Identifier: MIT
#ifndef FLOORBOARD_H
#define FLOORBOARD_H

#include <QGraphicsScene>
#include <QGraphicsView>

#include "protocol.h"

class Command;
class QGraphicsRectItem;

// The least a conforming window does with each command: the board in a
// scene (the plate, the pegs and every disk as a rectangle item, made as
// the window makes them), every disk placed after every command, one
// repaint request to the view, and the command's line handed to the
// toolkit's debug output. The view is never shown and no event loop runs
// (only a restart has the scene's posted work delivered, as the window's
// loop would before its next pass), so nothing is painted: what one
// command costs before the paint, and nothing else.
class FloorBoard
{
public:
    FloorBoard();

    void carryOut(const Command &command);

private:
    void restart(int count);
    int move(int source, int destination);
    int height(int peg) const;
    void layOut();

    // The scene outlives the view that shows it.
    QGraphicsScene scene;
    QGraphicsView view;

    // The board as the rules keep it: each peg's disk numbers, bottom
    // first, ended by -1, so that a move scans for the tops.
    int pegs[Protocol::PegCount][Protocol::MaxDisks + 1];
    double diskHeight = 0;

    QGraphicsRectItem *items[Protocol::MaxDisks] = {};
    double widths[Protocol::MaxDisks] = {};
    // Where each disk was last put, kept beside the item: comparing two
    // plain numbers is the cheapest way to tell the one disk that moved.
    double placedX[Protocol::MaxDisks] = {};
    double placedY[Protocol::MaxDisks] = {};
};

#endif // FLOORBOARD_H
