// SPDX-License-Identifier: MIT
#include "logline.h"

#include "command.h"

#include <QRegularExpression>
#include <QString>

LogLine LogLine::parse(const QByteArray &line)
{
    // The datagram text comes first and may hold anything, so each kind is
    // recognised by its end.
    static const QRegularExpression restart(
            QStringLiteral("\\A(.*) Restart the game with ([0-9]{1,3}) Disk\\(s\\) \\z"),
            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression move(
            QStringLiteral("\\A(.*) Move a disk from ([012]) to ([012]) \\z"),
            QRegularExpression::DotMatchesEverythingOption);

    // The refusal line, as the window makes it, from any refused move.
    static const QByteArray refusal = Command::decode(Command::move(0, 1)).logLine(0).toLatin1();

    LogLine result;
    result.line = line;
    const QString text = QString::fromLatin1(line); // one character per byte
    if (line == refusal) {
        result.kind = Refusal;
    } else if (const QRegularExpressionMatch m = restart.match(text); m.hasMatch()) {
        result.kind = Restart;
        result.text = m.captured(1).toLatin1();
        result.count = m.captured(2).toInt();
    } else if (const QRegularExpressionMatch m = move.match(text); m.hasMatch()) {
        result.kind = Move;
        result.text = m.captured(1).toLatin1();
        result.source = m.captured(2).toInt();
        result.destination = m.captured(3).toInt();
    }
    return result;
}

QByteArray LogLine::datagram() const
{
    if (kind != Restart && kind != Move)
        return QByteArray();
    // The window logs each byte of the datagram as one Latin-1 character,
    // in the local encoding; what does not come back to the same line
    // cannot be sent again.
    const QString characters = QString::fromLocal8Bit(text);
    const QByteArray bytes = characters.toLatin1();
    if (QString::fromLatin1(bytes) != characters)
        return QByteArray();
    if (Command::decode(bytes).logLine().toLocal8Bit() != line)
        return QByteArray();
    return bytes;
}
