// SPDX-License-Identifier: MIT
#ifndef BOARDPICTURE_H
#define BOARDPICTURE_H

#include <QImage>
#include <QList>
#include <QPoint>

// Reads a screenshot of the window the way a person looks at it: where
// the plate is, and which disks stand on which peg, by their pixels.
class BoardPicture
{
public:
    struct Disk {
        int width;  // blue pixels across the middle of the disk
        int height; // blue rows along the peg's axis
    };

    // A picture of the window at this many device pixels per pixel.
    explicit BoardPicture(const QImage &screenshot, int scale = 1);

    // The window in a picture of a whole screen, where a compositor put
    // it: found by its view, the one white rectangle of the screen.
    static QImage findWindow(const QImage &screen, int scale = 1);

    bool hasPlate() const;
    // The column of a peg's axis, in window pixels.
    int pegAxis(int peg) const;
    // The middle of the plate's top edge, in window pixels.
    QPoint origin() const;
    // The disks seen on a peg, bottom first.
    QList<Disk> disks(int peg) const;
    QList<int> diskWidths(int peg) const;
    // Rows covered above the plate on the peg's axis, up to where its grey
    // shaft shows: the height of the stack, however thin its disks.
    int stackHeight(int peg) const;
    // True when the peg's shaft shows as grey from the plate to its top
    // wherever no disk covers it.
    bool pegVisible(int peg) const;
    // True when every pixel of the outer band of this width has one colour.
    bool bandIsUniform(int band) const;
    QRgb bandColour() const;

    static bool isDiskBlue(QRgb pixel);
    static bool isBoardGrey(QRgb pixel);

private:

    QImage image;
    int scale;
    QPoint plateOrigin;
    bool plateFound = false;
};

#endif // BOARDPICTURE_H
