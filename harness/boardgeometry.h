// SPDX-License-Identifier: MIT
#ifndef BOARDGEOMETRY_H
#define BOARDGEOMETRY_H

// Where the board's parts are, in the scene's units (a pixel at scale 1),
// measured from the middle of the plate's top edge: what the tests and
// the fuzzer expect to find, on screen and in the scene alike.
class BoardGeometry
{
public:
    static constexpr int PegSpacing = 150;

    // The axis of a peg (0 left, 1 middle, 2 right).
    static constexpr int pegAxis(int peg) { return (peg - 1) * PegSpacing; }
};

#endif // BOARDGEOMETRY_H
