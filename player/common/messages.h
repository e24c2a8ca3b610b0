// SPDX-License-Identifier: MIT
#ifndef MESSAGES_H
#define MESSAGES_H

#include <QByteArray>
#include <QString>

#include <cstdio>

// How towers-play words what it says, for every command alike: the prefix
// of its own lines, counts with their nouns, a line of input as a
// terminal can show it, and why an input could not be read.
namespace Messages {

// What begins every line towers-play says of its own.
constexpr char Prefix[] = "towers-play: ";

// "towers-play: TEXT" and a line end, on `stream` (standard error unless
// the line is a result).
void say(const QString &text, FILE *stream = stderr);
// Says `text` on standard error and returns `status`, for an ending.
int fail(const QString &text, int status);

// "1 disk", "2 disks": `count`, whole, and the word for it.
QString count(double count, const char *one, const char *more);
QString moves(double count);

// A line as it can be shown on a terminal: quoted, with every byte that
// is not printable ASCII written as \xHH, and no longer than a line of
// text: what is cut off is said, not shown. `size` is the line's whole
// length when `bytes` holds only its beginning.
QString quoted(const QByteArray &bytes, qint64 size = -1);

// Why a stream could not be read, naming it and the line it got to.
QString readError(const QString &name, qint64 lines, int error);

// The last `lines` lines of a run's output on standard output, each after
// "  | ", byte for byte, with how many came before them.
void showOutputTail(const QByteArray &output, int lines);

} // namespace Messages

#endif // MESSAGES_H
