// SPDX-License-Identifier: MIT
#include "command.h"

#include "protocol.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

int textLength(const char *data, int size)
{
    if (size == 0) // an empty datagram may come without any buffer at all
        return 0;
    const void *nul = memchr(data, '\0', size_t(size));
    return nul ? int(static_cast<const char *>(nul) - data) : size;
}

// The count is read by sscanf's "%d" itself, on a NUL-terminated copy of
// the count text, so that white space, sign and digits are taken exactly
// as the C library takes them. The window runs under the user's locale
// (the toolkit sets it from the environment), and a locale may count
// other bytes as white space: the scan runs in the "C" locale, whatever
// the user's is. At most eight characters, so the value cannot overflow.
struct CountScan {
    int value = Protocol::StartingDisks; // no number at all: the starting board
    int taken = 0; // bytes of the text the scan took; none without a number
};

CountScan scanCount(const char *text, int length)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char copy[Protocol::ReceiveSize + 1];
    memcpy(copy, text, size_t(length));
    copy[length] = '\0';

    const locale_t previous = uselocale(cLocale);
    int value = 0;
    int taken = 0;
    const int matched = sscanf(copy, "%d%n", &value, &taken);
    uselocale(previous);

    CountScan scan;
    if (matched == 1) {
        scan.value = value;
        scan.taken = taken;
    }
    return scan;
}

int pegNumber(const char *data, int size, int index)
{
    return index < size ? Protocol::pegOf(data[index]) : -1;
}

// Fills a line from the front. The buffer holds the longest line there
// is, so nothing is checked on the way.
class LineWriter
{
public:
    explicit LineWriter(char16_t *buffer)
        : begin(buffer)
        , end(buffer)
    {
    }

    // Byte for character: every byte is the Latin-1 character of its value.
    void append(QLatin1String text)
    {
        for (const char byte : text)
            *end++ = char16_t(uchar(byte));
    }

    // Plain decimal whatever the locale: no grouping, no other digits.
    void appendDecimal(int value)
    {
        char digits[12];
        const std::to_chars_result last = std::to_chars(digits, digits + sizeof digits, value);
        append(QLatin1String(digits, int(last.ptr - digits)));
    }

    QStringView line() const { return QStringView(begin, end - begin); }

private:
    char16_t *begin;
    char16_t *end;
};

} // namespace

Command Command::decode(const char *data, qint64 size)
{
    // A failed read (-1) is an empty datagram.
    const int length = int(qBound(qint64(0), size, qint64(Protocol::ReceiveSize)));

    Command command;
    command.textSize = textLength(data, length);
    if (command.textSize > 0)
        memcpy(command.bytes, data, size_t(command.textSize));

    if (length >= 2 && data[0] == 'R' && data[1] == 'E') {
        const char *countText = data + 2;
        const CountScan scan = scanCount(countText, textLength(countText, length - 2));
        command.kind = Restart;
        command.count = qBound(Protocol::MinDisks, scan.value, Protocol::MaxDisks);
        command.actedOn = 2 + scan.taken;
    } else if (length >= 2 && data[0] == 'M' && data[1] == 'V') {
        command.source = pegNumber(data, length, 2);
        command.destination = pegNumber(data, length, 3);
        if (command.source < 0 || command.destination < 0) {
            // A good source digit before the bad one was still read.
            command.actedOn = command.source < 0 ? 2 : 3;
            command.source = command.destination = -1;
            command.kind = BadMove;
        } else {
            command.kind = Move;
            command.actedOn = 4;
        }
    }
    return command;
}

Command Command::decode(const QByteArray &datagram)
{
    return decode(datagram.constData(), datagram.size());
}

QByteArray Command::restart(int count)
{
    return "RE" + QByteArray::number(count);
}

QByteArray Command::move(int source, int destination)
{
    QByteArray datagram("MV");
    datagram += char('0' + source);
    datagram += char('0' + destination);
    return datagram;
}

QStringView Command::logLine(int moveResult, LineBuffer &buffer) const
{
    // Every item is followed by one space, the last one too.
    LineWriter line(buffer.data);
    switch (kind) {
    case Restart:
        line.append(text());
        line.append(Protocol::LogWords::Restart);
        line.appendDecimal(count);
        line.append(Protocol::LogWords::Disks);
        break;
    case Move:
        if (moveResult == 0) {
            line.append(Protocol::LogWords::Refusal);
            break;
        }
        line.append(text());
        line.append(Protocol::LogWords::Move);
        line.appendDecimal(source);
        line.append(Protocol::LogWords::To);
        line.appendDecimal(destination);
        line.append(Protocol::LogWords::MoveEnd);
        break;
    case BadMove:
    case None:
        break;
    }
    return line.line();
}

QString Command::logLine(int moveResult) const
{
    LineBuffer buffer;
    return logLine(moveResult, buffer).toString();
}
