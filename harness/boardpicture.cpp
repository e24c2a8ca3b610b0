// SPDX-License-Identifier: MIT
#include "boardpicture.h"

#include "boardgeometry.h"

#include <QRect>
#include <QtGlobal>

namespace {

// Measures a board from the pixels of a picture alone. The constructor scans the rows once for the
// plate and stores the middle of its top edge; peg columns and heights are then offsets from that
// point, multiplied by scale. Two colour tests, isDiskBlue() and isBoardGrey(), settle what a
// pixel belongs to. Without a plate the per-peg readers return empty, 0 or false, but origin() and
// pegAxis() do not check, so ask hasPlate() before using them.
const int PlateWidth = 450;
const int PegHeight = 140;

} // namespace

BoardPicture::BoardPicture(const QImage &screenshot, int scale)
    : image(screenshot.convertToFormat(QImage::Format_RGB32))
    , scale(scale)
{
    // The plate is the first row from the top that is grey nearly all
    // the plate's width; its top outline lies one row above.
    for (int y = 0; y < image.height() && !plateFound; ++y) {
        int first = -1;
        int last = -1;
        int grey = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (isBoardGrey(image.pixel(x, y))) {
                if (first < 0)
                    first = x;
                last = x;
                ++grey;
            }
        }
        // Grey pixels are counted over the whole row, gaps allowed: 440 are enough at scale 1, 880
        // at scale 2.
        if (grey >= (PlateWidth - 10) * scale) {
            // A plate from column 20 to 469 gives (20 + 469 + 1) / 2 = 245 as its middle.
            plateOrigin = QPoint((first + last + 1) / 2, y - 1);
            plateFound = true;
        }
    }
}

QImage BoardPicture::findWindow(const QImage &screen, int scale)
{
    // The view is the one large white rectangle: its first row, above the
    // board, is white from its left edge to its right. It lies inside the
    // window's band and the view's frame, one device pixel at any scale.
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    const int longRun = 400 * scale;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = line[x] == qRgb(255, 255, 255) ? run + 1 : 0;
            // The run is met at its 400th pixel (at scale 1), so x - run + 1 is its first white
            // column: x = 410 gives 11, and the inset of 11 starts the copy at column 0.
            if (run == longRun) {
                const int inset = 10 * scale + 1;
                return image.copy(x - run + 1 - inset, y - inset, 490 * scale, 190 * scale);
            }
        }
    }
    return QImage();
}

bool BoardPicture::hasPlate() const
{
    return plateFound;
}

QPoint BoardPicture::origin() const
{
    return plateOrigin;
}

int BoardPicture::pegAxis(int peg) const
{
    return plateOrigin.x() + BoardGeometry::pegAxis(peg) * scale;
}

QList<BoardPicture::Disk> BoardPicture::disks(int peg) const
{
    QList<Disk> found;
    if (!plateFound)
        return found;
    const int axis = pegAxis(peg);
    int y = plateOrigin.y() - 1;
    // Clamped so that a plate near the top of the picture never leads to a negative row.
    const int top = qMax(0, plateOrigin.y() - PegHeight * scale);
    while (y >= top) {
        if (!isDiskBlue(image.pixel(axis, y))) {
            --y;
            continue;
        }
        const int bottom = y;
        while (y >= top && isDiskBlue(image.pixel(axis, y)))
            --y;
        // y has stopped one row above the disk: with bottom 100 and y 90 the disk covers rows 91
        // to 100, its middle is row 95 and its height bottom - y is 10. Two disks count as two
        // only if a row that is not blue parts them on the axis.
        const int middle = (bottom + y + 1) / 2;
        int left = axis;
        while (left > 0 && isDiskBlue(image.pixel(left - 1, middle)))
            --left;
        int right = axis;
        while (right + 1 < image.width() && isDiskBlue(image.pixel(right + 1, middle)))
            ++right;
        found.append(Disk{ right - left + 1, bottom - y });
    }
    return found;
}

QList<int> BoardPicture::diskWidths(int peg) const
{
    QList<int> widths;
    for (const Disk &disk : disks(peg))
        widths.append(disk.width);
    return widths;
}

int BoardPicture::stackHeight(int peg) const
{
    if (!plateFound)
        return 0;
    const int axis = pegAxis(peg);
    int height = 0;
    // Outlines count as well as blue, unlike in disks(). If no grey is met, the count runs to the
    // top of the picture and equals plateOrigin.y().
    for (int y = plateOrigin.y() - 1; y >= 0 && !isBoardGrey(image.pixel(axis, y)); --y)
        ++height;
    return height;
}

bool BoardPicture::pegVisible(int peg) const
{
    if (!plateFound)
        return false;
    // The shaft's top end, just under its outline, shows above any stack.
    const int axis = pegAxis(peg);
    const int shaftTop = plateOrigin.y() - (PegHeight - 2) * scale;
    return isBoardGrey(image.pixel(axis, shaftTop));
}

bool BoardPicture::bandIsUniform(int band) const
{
    const QRgb colour = bandColour();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // With band 2 in a picture 100 wide, columns 0, 1, 98 and 99 belong to the band. A
            // null picture has no pixels to differ, so the answer is true.
            const bool inBand = x < band || y < band || x >= image.width() - band
                    || y >= image.height() - band;
            if (inBand && image.pixel(x, y) != colour)
                return false;
        }
    }
    return true;
}

QRgb BoardPicture::bandColour() const
{
    return image.isNull() ? 0 : image.pixel(0, 0);
}

bool BoardPicture::isDiskBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 40 && qGreen(pixel) < 40;
}

bool BoardPicture::isBoardGrey(QRgb pixel)
{
    // Qt::gray is #a0a0a4.
    return qAbs(qRed(pixel) - 0xa0) < 12 && qAbs(qGreen(pixel) - 0xa0) < 12
            && qAbs(qBlue(pixel) - 0xa4) < 12;
}
