// SPDX-License-Identifier: MIT
#include "messages.h"

#include <QList>

#include <cstring>

namespace Messages {

// Words and prints what towers-play says. say() puts the prefix before a line and fail() goes
// through it, while showOutputTail() writes a run's bytes without it. The other functions only
// return text, and none of them keeps any state.
void say(const QString &text, FILE *stream)
{
    fprintf(stream, "%s%s\n", Prefix, qPrintable(text));
}

int fail(const QString &text, int status)
{
    say(text);
    return status;
}

QString count(double count, const char *one, const char *more)
{
    // Format 'f' without decimals writes a large count in full digits, not with an exponent; 0
    // takes the plural word.
    return QStringLiteral("%1 %2").arg(count, 0, 'f', 0).arg(QLatin1String(count == 1 ? one : more));
}

QString moves(double count)
{
    return Messages::count(count, "move", "moves");
}

QString quoted(const QByteArray &bytes, qint64 size)
{
    const int shown = 40;
    if (size < 0)
        size = bytes.size();
    QString text(QLatin1Char('"'));
    for (const char byte : bytes.left(shown)) {
        const uchar c = uchar(byte);
        // The quote and the backslash are escaped too, so neither can be taken for the end of the
        // text or the start of an escape: a quote shows as \x22.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('"');
    if (size > shown)
        text += QStringLiteral("... (%1 bytes)").arg(size);
    return text;
}

QString readError(const QString &name, qint64 lines, int error)
{
    const QString reason = QString::fromLocal8Bit(strerror(error));
    if (lines == 0)
        return QStringLiteral("cannot read %1: %2").arg(name, reason);
    return QStringLiteral("cannot read %1 after line %2: %3").arg(name).arg(lines).arg(reason);
}

void showOutputTail(const QByteArray &output, int lines)
{
    QList<QByteArray> all = output.split('\n');
    // A final line end leaves an empty piece after the split, which is no line of its own. Empty
    // output thus shows nothing.
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    const int first = qMax(0, int(all.size()) - lines);
    if (first > 0)
        printf("  | [... %d lines before]\n", first);
    for (const QByteArray &line : all.mid(first)) {
        fputs("  | ", stdout);
        fwrite(line.constData(), 1, size_t(line.size()), stdout);
        fputc('\n', stdout);
    }
}

} // namespace Messages
