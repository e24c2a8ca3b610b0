// SPDX-License-Identifier: MIT
#ifndef KEPTOUTPUT_H
#define KEPTOUTPUT_H

#include <QByteArray>
#include <QtGlobal>

// What a solver printed, kept at a fixed size however much it prints: its
// first bytes, and its last in a ring, byte for byte. A solver's output
// starts with what it was asked and ends with its traceback; the middle
// of a runaway loop is the same line again. Kept in an unnamed file in
// the temporary folder, which nothing outlives; in memory where no file
// can be made there.
class KeptOutput
{
public:
    static const qint64 HeadBytes = 64 * 1024;
    static const qint64 TailBytes = 64 * 1024;

    explicit KeptOutput(qint64 headBytes = HeadBytes, qint64 tailBytes = TailBytes);
    ~KeptOutput();
    KeptOutput(const KeptOutput &) = delete;
    KeptOutput &operator=(const KeptOutput &) = delete;

    void append(const char *data, qint64 size);
    // The head, a line saying how many bytes were cut if any, the tail.
    QByteArray bytes() const;
    qint64 total() const { return written; }
    bool onDisk() const { return file >= 0; }

private:
    void store(qint64 offset, const char *data, qint64 size);
    QByteArray load(qint64 offset, qint64 size) const;

    const qint64 headSize;
    const qint64 tailSize;
    int file = -1;
    QByteArray memory;
    qint64 written = 0;
};

#endif // KEPTOUTPUT_H
