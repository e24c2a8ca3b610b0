#include "command.h"

#include <QtGlobal>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int textLength(const char *data, int size)
{
    int length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    return length;
}

// Reads a count the way scanf's "%d" does: white space, an optional sign,
// then digits up to the first other character. The text is at most eight
// characters long, so the value cannot overflow. Without any digit the
// count is the starting board's.
int readCount(const char *text, int length)
{
    int i = 0;
    while (i < length && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == length || !isDigit(text[i]))
        return Command::CountlessRestart;
    int value = 0;
    for (; i < length && isDigit(text[i]); ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// Maps a peg digit to its peg number, or -1 for any other byte.
int pegNumber(const char *data, int size, int index)
{
    if (index >= size || data[index] < '0' || data[index] > '2')
        return -1;
    return data[index] - '0';
}

} // namespace

Command Command::decode(const char *data, qint64 size)
{
    // A failed read (-1) is an empty datagram; only the first bytes count.
    const int length = int(qBound<qint64>(0, size, MaxDatagramSize));

    Command command;
    command.text = QString::fromLatin1(data, textLength(data, length));

    if (length >= 2 && data[0] == 'R' && data[1] == 'E') {
        const char *countText = data + 2;
        command.kind = Restart;
        command.count = qBound<int>(MinCount,
                                    readCount(countText, textLength(countText, length - 2)),
                                    MaxCount);
        command.endsPass = true;
    } else if (length >= 2 && data[0] == 'M' && data[1] == 'V') {
        command.source = pegNumber(data, length, 2);
        command.destination = pegNumber(data, length, 3);
        if (command.source < 0 || command.destination < 0) {
            command.source = command.destination = -1;
            command.endsPass = true;
        } else {
            command.kind = Move;
        }
    }
    return command;
}

QString Command::logLine(int moveResult) const
{
    switch (kind) {
    case Restart:
        return text + QLatin1String(" Restart the game with ") + QString::number(count)
                + QLatin1String(" Disk(s) ");
    case Move:
        if (moveResult == 0)
            return QStringLiteral("Error while moving ");
        return text + QLatin1String(" Move a disk from ") + QString::number(source)
                + QLatin1String(" to ") + QString::number(destination) + QLatin1Char(' ');
    case None:
        break;
    }
    return QString();
}
