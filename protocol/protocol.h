// SPDX-License-Identifier: MIT
#ifndef PROTOCOL_H
#define PROTOCOL_H

#include <QLatin1String>
#include <QtGlobal>

// What both ends of the wire agree on. The window, towers-play, the tests,
// the fuzzer and the benchmarks take these from here and nowhere else.
namespace Protocol {

// The window listens on this UDP port, on every IPv4 interface.
constexpr quint16 Port = 45454;

// Bytes of a datagram the window reads; the rest is discarded unread.
constexpr int ReceiveSize = 10;

// A restart's count is brought into this range.
constexpr int MinDisks = 1;
constexpr int MaxDisks = 100;

// The board the window starts with, and what "RE" without a number gives.
constexpr int StartingDisks = 7;

constexpr int PegCount = 3;

// A move names its pegs by the digits 0, 1 and 2, as ASCII bytes.
constexpr bool isPegDigit(char byte)
{
    return byte >= '0' && byte < '0' + PegCount;
}

// The peg a digit names, or -1 for a byte that names none.
constexpr int pegOf(char byte)
{
    return isPegDigit(byte) ? byte - '0' : -1;
}

// The fixed words of the lines the window writes to its debug log for the
// commands it carries out, and that towers-play reads back. Every item of
// a line is followed by one space, the last one too:
//   <datagram text> Restart the game with <count> Disk(s)
//   <datagram text> Move a disk from <source> to <destination>
//   Error while moving
namespace LogWords {

template<int Size>
constexpr QLatin1String words(const char (&text)[Size])
{
    return QLatin1String(text, Size - 1);
}

constexpr QLatin1String Restart = words(" Restart the game with ");
constexpr QLatin1String Disks = words(" Disk(s) ");
constexpr QLatin1String Move = words(" Move a disk from ");
constexpr QLatin1String To = words(" to ");
constexpr QLatin1String MoveEnd = words(" ");
constexpr QLatin1String Refusal = words("Error while moving ");

} // namespace LogWords

} // namespace Protocol

#endif // PROTOCOL_H
