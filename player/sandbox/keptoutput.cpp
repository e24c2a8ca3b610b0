// SPDX-License-Identifier: MIT
#include "keptoutput.h"

#include "temporaryfolder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An unnamed file: nothing is left of it however the player ends.
int unnamedFile()
{
    // Returns -1 if neither way works, and KeptOutput then keeps everything in memory.
    const QByteArray folder = TemporaryFolder::path();
    int file = open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
    // Where the file system has no unnamed files, a named one is unlinked
    // at once.
    QByteArray path = folder + "/towers-output-XXXXXX";
    file = mkostemp(path.data(), O_CLOEXEC);
    // mkostemp() has put the real name into path by now.
    if (file >= 0)
        unlink(path.constData());
    return file;
}

} // namespace

KeptOutput::KeptOutput(qint64 headBytes, qint64 tailBytes)
    : headSize(headBytes)
    , tailSize(tailBytes)
    , file(unnamedFile())
{
}

KeptOutput::~KeptOutput()
{
    if (file >= 0)
        close(file);
}

// written counts all bytes ever given, kept or not; both the place in the ring and the number of
// bytes cut are worked out from it.
void KeptOutput::append(const char *data, qint64 size)
{
    if (written < headSize) {
        const qint64 part = qMin(size, headSize - written);
        store(written, data, part);
        written += part;
        data += part;
        size -= part;
    }
    // Of what goes past the head, only the last tailSize bytes can stay.
    if (size > tailSize) {
        // The skipped bytes still count, so the ring position stays in step with the total.
        written += size - tailSize;
        data += size - tailSize;
        size = tailSize;
    }
    while (size > 0) {
        // With a head of 4, a tail of 10 and 21 bytes written, at is 17 % 10 = 7: three bytes fit
        // before the ring's end, and the next pass goes on at its start.
        const qint64 at = (written - headSize) % tailSize;
        const qint64 part = qMin(size, tailSize - at);
        store(headSize + at, data, part);
        written += part;
        data += part;
        size -= part;
    }
}

QByteArray KeptOutput::bytes() const
{
    // Up to this size nothing in the ring has been overwritten, so the file reads straight
    // through.
    if (written <= headSize + tailSize)
        return load(0, written);
    QByteArray result = load(0, headSize);
    if (!result.endsWith('\n'))
        result += '\n';
    result += "[... " + QByteArray::number(written - headSize - tailSize) + " bytes cut ...]\n";
    // The next place to write holds the oldest byte. In the example in append(), 7 bytes were cut,
    // and the tail is ring bytes 7 to 9, then 0 to 6.
    const qint64 start = (written - headSize) % tailSize;
    result += load(headSize + start, tailSize - start);
    result += load(headSize, start);
    return result;
}

void KeptOutput::store(qint64 offset, const char *data, qint64 size)
{
    if (file >= 0) {
        qint64 done = 0;
        while (done < size) {
            const ssize_t put = pwrite(file, data + done, size_t(size - done), off_t(offset + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                break;
            done += put;
        }
        // After a partial write the whole piece is stored again below, in memory.
        if (done == size)
            return;
        // A folder that fills up: what is kept so far moves to memory.
        memory = load(0, qMin(written, headSize + tailSize));
        // Only after load(), which reads the file as long as the descriptor is set. From here on
        // store() and load() use memory alone.
        close(file);
        file = -1;
    }
    // Grows as needed, but not past headSize + tailSize, as append() keeps offsets within the head
    // and the ring.
    if (memory.size() < offset + size)
        memory.resize(int(offset + size));
    memcpy(memory.data() + offset, data, size_t(size));
}

QByteArray KeptOutput::load(qint64 offset, qint64 size) const
{
    if (file < 0)
        return memory.mid(int(offset), int(size));
    QByteArray result(int(size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = pread(file, result.data() + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    // Drops the uninitialized rest when the file ended early or a read failed.
    result.truncate(int(done));
    return result;
}
