// SPDX-License-Identifier: MIT
#include "logline.h"

#include "command.h"
#include "protocol.h"

#include <QRegularExpression>
#include <QString>

namespace {

// A pattern for the lines the window writes for `datagram`, made from the
// protocol library's own line, so that its wording is spelt in one place:
// the datagram text comes first and may hold anything, and each of
// `numbers` (as they appear, in order) stands for a number.
QRegularExpression linePattern(const QByteArray &datagram, const QStringList &numbers)
{
    QString rest = Command::decode(datagram).logLine().mid(datagram.size());
    QString pattern = QStringLiteral("\\A(.*)");
    for (const QString &number : numbers) {
        const int at = int(rest.indexOf(number));
        pattern += QRegularExpression::escape(rest.left(at)) + QStringLiteral("([0-9]+)");
        rest = rest.mid(at + number.size());
    }
    return QRegularExpression(pattern + QRegularExpression::escape(rest) + QStringLiteral("\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

LogLine LogLine::parse(const QByteArray &line)
{
    static const QRegularExpression restart = linePattern("RE42", { QStringLiteral("42") });
    static const QRegularExpression move =
            linePattern("MV12", { QStringLiteral("1"), QStringLiteral("2") });
    // The refusal line, as the window makes it, from any refused move.
    static const QByteArray refusal = Command::decode(Command::move(0, 1)).logLine(0).toLatin1();

    LogLine result;
    result.line = line;
    const QString text = QString::fromLatin1(line); // one character per byte
    if (line == refusal) {
        result.kind = Refusal;
    } else if (const QRegularExpressionMatch m = restart.match(text); m.hasMatch()) {
        result.count = m.captured(2).toInt();
        if (result.count >= Protocol::MinDisks && result.count <= Protocol::MaxDisks) {
            result.kind = Restart;
            result.text = m.captured(1).toLatin1();
        }
    } else if (const QRegularExpressionMatch m = move.match(text); m.hasMatch()) {
        result.source = m.captured(2).toInt();
        result.destination = m.captured(3).toInt();
        if (result.source < Protocol::PegCount && result.destination < Protocol::PegCount) {
            result.kind = Move;
            result.text = m.captured(1).toLatin1();
        }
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
