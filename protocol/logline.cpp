// SPDX-License-Identifier: MIT
#include "logline.h"

#include "command.h"
#include "protocol.h"

#include <QString>

#include <cstring>

namespace {

// Reads a line from its end, where its fixed words are: the datagram text
// in front may hold anything, the window's own words included, so what is
// left once the words are taken off is the text.
class LineTail
{
public:
    explicit LineTail(const QByteArray &line)
        : line(line)
        , end(int(line.size()))
    {
    }

    bool take(QLatin1String words)
    {
        const int size = int(words.size());
        if (size > end || memcmp(line.constData() + end - size, words.data(), size_t(size)) != 0)
            return false;
        end -= size;
        return true;
    }

    // A number as the window writes it: decimal digits, no leading zero,
    // at most `digits` of them.
    bool takeNumber(int digits, int &value)
    {
        int start = end;
        while (start > 0 && isDigit(line[start - 1]))
            --start;
        if (start == end || end - start > digits || (end - start > 1 && line[start] == '0'))
            return false;
        value = 0;
        for (int i = start; i < end; ++i)
            value = value * 10 + (line[i] - '0');
        end = start;
        return true;
    }

    bool takePeg(int &peg)
    {
        if (end == 0 || Protocol::pegOf(line[end - 1]) < 0)
            return false;
        peg = Protocol::pegOf(line[--end]);
        return true;
    }

    QByteArray rest() const { return line.left(end); }

private:
    static bool isDigit(char byte) { return byte >= '0' && byte <= '9'; }

    const QByteArray &line;
    int end;
};

// Digits enough for the largest count, and no more: a longer run is no
// count the window writes.
const int CountDigits = 3;
static_assert(Protocol::MaxDisks < 1000, "a count has at most CountDigits digits");

bool isExactly(const QByteArray &line, QLatin1String words)
{
    return line.size() == words.size()
            && memcmp(line.constData(), words.data(), size_t(words.size())) == 0;
}

} // namespace

LogLine LogLine::parse(const QByteArray &line)
{
    namespace Words = Protocol::LogWords;
    LogLine result;
    result.line = line;
    if (isExactly(line, Words::Refusal)) {
        result.kind = Refusal;
        return result;
    }

    // The words are plain ASCII, the same bytes in every encoding the
    // window may write its log in.
    LineTail restart(line);
    int count = 0;
    if (restart.take(Words::Disks) && restart.takeNumber(CountDigits, count) && restart.take(Words::Restart)
        && count >= Protocol::MinDisks && count <= Protocol::MaxDisks) {
        result.kind = Restart;
        result.count = count;
        result.text = restart.rest();
        return result;
    }

    LineTail move(line);
    int source = -1;
    int destination = -1;
    if (move.take(Words::MoveEnd) && move.takePeg(destination) && move.take(Words::To)
        && move.takePeg(source) && move.take(Words::Move)) {
        result.kind = Move;
        result.source = source;
        result.destination = destination;
        result.text = move.rest();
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
