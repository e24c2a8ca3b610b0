// SPDX-License-Identifier: MIT
#include "commandcheck.h"

#include "command.h"
#include "protocol.h"
#include "standardsolution.h"

namespace {

QString refusal(BoardModel::MoveResult result, const Command &command)
{
    switch (result) {
    case BoardModel::SourceEmpty:
        return QStringLiteral("the window will refuse it: peg %1 is empty").arg(command.source);
    case BoardModel::OntoNarrower:
        return QStringLiteral("the window will refuse it: the top disk of peg %1 would land on "
                              "the narrower top disk of peg %2")
                .arg(command.source)
                .arg(command.destination);
    case BoardModel::SamePeg:
        return QStringLiteral("the window will refuse it: source and destination are the same "
                              "peg");
    case BoardModel::Moved:
        break;
    }
    return QString();
}

} // namespace

bool CommandCheck::readStream(FILE *input, const LineHandler &take)
{
    char *buffer = nullptr;
    size_t capacity = 0;
    int lineNumber = 0;
    bool going = true;
    ssize_t length;
    while (going && (length = getline(&buffer, &capacity, input)) >= 0) {
        ++lineNumber;
        QByteArray line(buffer, int(length));
        if (line.endsWith('\n'))
            line.chop(1);
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            going = take(line, lineNumber);
    }
    free(buffer);
    return !ferror(input);
}

QStringList CommandCheck::take(const QByteArray &line, int lineNumber)
{
    const QString where = QStringLiteral("line %1: %2: ").arg(lineNumber).arg(quoted(line));
    QStringList problems;
    if (line.size() > Protocol::ReceiveSize)
        problems << where
                        + QStringLiteral("longer than the %1 bytes the window reads; it reads %2")
                                  .arg(Protocol::ReceiveSize)
                                  .arg(quoted(line.left(Protocol::ReceiveSize)));

    const Command command = Command::decode(line);
    switch (command.kind) {
    case Command::Restart:
        model.restart(command.count);
        movesSinceRestart = 0;
        break;
    case Command::Move: {
        const BoardModel::MoveResult result = model.move(command.source, command.destination);
        if (result == BoardModel::Moved) {
            ++movesCarriedOut;
            ++movesSinceRestart;
        } else {
            ++movesRefused;
            problems << where + refusal(result, command);
        }
        break;
    }
    case Command::None:
        problems << where
                        + (command.endsPass
                                   ? QStringLiteral("a move with a bad peg digit (pegs are 0, 1 "
                                                    "and 2); the window drops it without a word")
                                   : QStringLiteral("not a command the window understands; it "
                                                    "drops it without a word"));
        break;
    }
    return problems;
}

QString CommandCheck::summary() const
{
    QString text = QStringLiteral("%1 %2 carried out, %3 refused; ")
                           .arg(movesCarriedOut)
                           .arg(movesCarriedOut == 1 ? QStringLiteral("move")
                                                     : QStringLiteral("moves"))
                           .arg(movesRefused);
    if (!model.isSolved())
        return text + QStringLiteral("the board is not solved");
    const double minimum = StandardSolution::moveCount(model.disks());
    if (movesSinceRestart == minimum)
        return text
                + QStringLiteral("the board is solved, in the minimum %1 %2")
                          .arg(minimum)
                          .arg(minimum == 1 ? QStringLiteral("move") : QStringLiteral("moves"));
    return text
            + QStringLiteral("the board is solved, in %1 moves (the minimum is %2)")
                      .arg(movesSinceRestart)
                      .arg(minimum);
}

QString CommandCheck::picture() const
{
    // Each peg is a column as wide as its widest disk. Disk 0 is the
    // widest; up to twelve disks every disk has a width of its own, more
    // share the twelve widths in order.
    const int disks = model.disks();
    const int scale = qMin(disks, 12);
    const int cell = 2 * scale + 1;
    int height = 0;
    for (int p = 0; p < Protocol::PegCount; ++p)
        height = qMax(height, int(model.peg(p).size()));

    QStringList rows;
    for (int level = height; level >= 0; --level) {
        QString row;
        for (int p = 0; p < Protocol::PegCount; ++p) {
            const QList<int> &peg = model.peg(p);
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

QString CommandCheck::quoted(const QByteArray &bytes)
{
    QString text(QLatin1Char('"'));
    for (const char byte : bytes) {
        const uchar c = uchar(byte);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return text + QLatin1Char('"');
}
