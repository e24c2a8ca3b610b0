// SPDX-License-Identifier: MIT
#ifndef HANOIINSPECTOR_H
#define HANOIINSPECTOR_H

#include <QList>
#include <QVector>

#include "hanoi.h"

// Read access to a window's board for the tests and the fuzzer.
class HanoiInspector
{
public:
    explicit HanoiInspector(const Hanoi &window) : hanoi(window) {}

    QGraphicsScene *scene() const { return hanoi.scene; }
    QGraphicsView *view() const { return hanoi.view; }
    QUdpSocket *socket() const { return hanoi.udpSocket; }
    const Piece &piece(int disk) const { return hanoi.pieces[disk]; }
    double diskHeight() const { return hanoi.diskHeight; }

    // A peg's disks, bottom first, up to its closing -1.
    QList<int> peg(int peg) const
    {
        QList<int> disks;
        for (int k = 0; k < Hanoi::PegSlots && hanoi.pegs[peg][k] != -1; ++k)
            disks.append(hanoi.pegs[peg][k]);
        return disks;
    }

    // Every slot of every peg, leftovers after the -1 included.
    QList<int> allSlots() const
    {
        QList<int> cells;
        for (int p = 0; p < Hanoi::PegCount; ++p)
            for (int k = 0; k < Hanoi::PegSlots; ++k)
                cells.append(hanoi.pegs[p][k]);
        return cells;
    }

    int slot(int peg, int index) const { return hanoi.pegs[peg][index]; }

    // The board's invariants for a game of count disks; empty when they
    // hold, otherwise what is wrong.
    QString invariantFault(int count) const
    {
        QVector<int> seen(count, 0);
        for (int p = 0; p < Hanoi::PegCount; ++p) {
            int k = 0;
            for (; k < Hanoi::PegSlots && hanoi.pegs[p][k] != -1; ++k) {
                const int disk = hanoi.pegs[p][k];
                if (disk < 0 || disk >= count)
                    return QStringLiteral("peg %1 slot %2 holds %3").arg(p).arg(k).arg(disk);
                if (++seen[disk] > 1)
                    return QStringLiteral("disk %1 twice").arg(disk);
                if (k > 0 && hanoi.pegs[p][k - 1] >= disk)
                    return QStringLiteral("peg %1 not increasing at slot %2").arg(p).arg(k);
            }
            if (k > count)
                return QStringLiteral("peg %1 ends at slot %2").arg(p).arg(k);
        }
        for (int disk = 0; disk < count; ++disk)
            if (seen[disk] != 1)
                return QStringLiteral("disk %1 missing").arg(disk);
        return QString();
    }

private:
    const Hanoi &hanoi;
};

#endif // HANOIINSPECTOR_H
