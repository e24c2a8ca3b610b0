// SPDX-License-Identifier: MIT
#include "boardtext.h"

#include "boardmodel.h"

#include <QStringList>

QString BoardText::drawing(const BoardModel &board)
{
    // Each peg is a column as wide as its widest disk. Disk 0 is the
    // widest; up to twelve disks every disk has a width of its own, more
    // share the twelve widths in order.
    const int disks = board.disks();
    const int scale = qMin(disks, 12);
    const int cell = 2 * scale + 1;
    int height = 0;
    for (int p = 0; p < Protocol::PegCount; ++p)
        height = qMax(height, int(board.peg(p).size()));

    QStringList rows;
    for (int level = height; level >= 0; --level) {
        QString row;
        for (int p = 0; p < Protocol::PegCount; ++p) {
            const QList<int> &peg = board.peg(p);
            QString part(cell, QLatin1Char(' '));
            if (level < peg.size()) {
                const int rank = disks - peg[level]; // 1 for the narrowest
                const int half = (rank * scale + disks - 1) / disks - 1;
                part.replace(scale - half, 2 * half + 1, QString(2 * half + 1, QLatin1Char('=')));
            } else {
                part[scale] = QLatin1Char('|');
            }
            row += part + QLatin1Char(' ');
        }
        rows << row;
    }
    rows << QString(3 * (cell + 1) - 1, QLatin1Char('-'));
    QString labels(3 * (cell + 1), QLatin1Char(' '));
    for (int p = 0; p < Protocol::PegCount; ++p)
        labels[p * (cell + 1) + scale] = QLatin1Char(char('0' + p));
    rows << labels;

    QString text;
    for (QString &row : rows) {
        while (row.endsWith(QLatin1Char(' ')))
            row.chop(1);
        text += row + QLatin1Char('\n');
    }
    return text;
}

QString BoardText::counts(const BoardModel &board)
{
    QStringList pegs;
    for (int p = 0; p < Protocol::PegCount; ++p)
        pegs << QStringLiteral("peg %1: %2").arg(p).arg(board.peg(p).size());
    return pegs.join(QLatin1String("   ")) + QLatin1Char('\n');
}
