// SPDX-License-Identifier: MIT
#ifndef LINEREADER_H
#define LINEREADER_H

#include <QByteArray>
#include <QtGlobal>

// Reads a stream from a descriptor line by line, keeping of each line only
// its first bytes and counting the rest: a line may be of any length, an
// endless one too, and the window itself reads ten bytes of a datagram.
// Lengths and line numbers are 64-bit counts.
class LineReader
{
public:
    enum Result {
        Line,  // a line was read
        End,   // the stream ended
        Failed // a read failed or was interrupted; error() says why
    };

    // Each line keeps at most `kept` bytes.
    LineReader(int descriptor, int kept);

    // Reads up to the next line end, or to the end of the stream for a
    // last line without one. A line that a failed or interrupted read cut
    // short is not handed over: it is no line, only a fragment of one.
    Result next();

    // The line just read, without its line end: its first bytes, its whole
    // length, and whether every one of its bytes is white space.
    const QByteArray &head() const { return kept; }
    qint64 size() const { return length; }
    bool isWhole() const { return length == kept.size(); }
    bool isBlank() const { return blank; }
    // Blank, or a comment (starts with '#'): not a line of commands.
    bool isSkipped() const { return blank || kept.startsWith('#'); }

    // A whole line is already read and waits: next() returns it at once.
    bool hasWaitingLine() const;

    // Lines read so far, and the errno of the read that failed.
    qint64 lineNumber() const { return lines; }
    int error() const { return readError; }

private:
    bool fill();

    int descriptor;
    int limit;
    char buffer[65536];
    int start = 0;
    int end = 0;
    bool atEnd = false;
    QByteArray kept;
    qint64 length = 0;
    bool blank = true;
    qint64 lines = 0;
    int readError = 0;
};

#endif // LINEREADER_H
