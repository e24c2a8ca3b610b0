// SPDX-License-Identifier: MIT
#ifndef BOARDTEXT_H
#define BOARDTEXT_H

#include <QString>

class BoardModel;

// A board as text for a terminal.
class BoardText
{
public:
    // The three pegs and their disks, drawn with '=' and '|'.
    static QString drawing(const BoardModel &board);
    // How many disks stand on each peg, for boards too tall to draw.
    static QString counts(const BoardModel &board);
};

#endif // BOARDTEXT_H
