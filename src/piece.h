// SPDX-License-Identifier: MIT
#ifndef PIECE_H
#define PIECE_H

class QGraphicsRectItem;

// One disk of the current game. A plain record: Hanoi::Init fills it in,
// the layout pass reads it.
class Piece
{
public:
    Piece();

    double width;
    double height;
    QGraphicsRectItem *item; // owned by the scene, valid until the next restart
};

#endif // PIECE_H
