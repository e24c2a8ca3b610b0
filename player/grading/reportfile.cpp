// SPDX-License-Identifier: MIT
#include "reportfile.h"

#include "messages.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// The path names the file that standard output already is (/dev/stdout,
// or the file it was redirected to).
bool isStandardOutput(const QByteArray &path)
{
    struct stat target {};
    struct stat output {};
    return stat(path.constData(), &target) == 0 && fstat(STDOUT_FILENO, &output) == 0
            && target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

// 0, or the error of the write that failed.
int writeAll(int file, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(file, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// A new file beside `path`, made by this process alone (O_EXCL: nothing
// put there first is opened), with the permissions a new file gets.
int createBeside(const QByteArray &path, QByteArray *made)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *made = path + ".new-" + QByteArray::number(getpid()) + '-' + QByteArray::number(attempt);
        const int file = open(made->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        if (file >= 0 || errno != EEXIST)
            return file;
    }
    errno = EEXIST;
    return -1;
}

// Writes a new file and renames it over the path: the rename replaces the
// name itself, a symbolic link there and not its target, and happens only
// once every byte is on the disk. 0, or the error.
int replace(const QByteArray &path, const QByteArray &bytes)
{
    struct stat earlier {};
    const bool hadFile = lstat(path.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode);
    QByteArray made;
    const int file = createBeside(path, &made);
    if (file < 0)
        return errno;
    int error = writeAll(file, bytes);
    // The earlier file's readers keep reading it.
    if (!error && hadFile && fchmod(file, earlier.st_mode & 07777) != 0)
        error = errno;
    // A full disk or an I/O error may show only here.
    if (!error && fsync(file) != 0)
        error = errno;
    if (close(file) != 0 && !error)
        error = errno;
    if (!error && rename(made.constData(), path.constData()) != 0)
        error = errno;
    if (error)
        unlink(made.constData());
    return error;
}

// A pipe or a device the path names: opened without waiting for a reader
// (a pipe no one reads is an error at once), then written as any pipe is.
int writeInto(const QByteArray &path, const QByteArray &bytes)
{
    const int file = open(path.constData(),
                          O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (file < 0)
        return errno;
    int error = 0;
    const int flags = fcntl(file, F_GETFL);
    if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (!error)
        error = writeAll(file, bytes);
    if (close(file) != 0 && !error)
        error = errno;
    return error;
}

QString writeError(const QByteArray &path, int error)
{
    struct stat target {};
    if (error == ENXIO && lstat(path.constData(), &target) == 0 && S_ISFIFO(target.st_mode))
        return QStringLiteral("it is a pipe that no one reads");
    if (error == EISDIR)
        return QStringLiteral("it is a folder");
    return errorText(error);
}

} // namespace

bool ReportFile::write(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    int error = 0;
    struct stat target {};
    if (isStandardOutput(name)) {
        // After what is already there.
        fflush(stdout);
        error = writeAll(STDOUT_FILENO, bytes);
    } else if (lstat(name.constData(), &target) != 0 || S_ISREG(target.st_mode)
               || S_ISLNK(target.st_mode)) {
        error = replace(name, bytes);
    } else if (S_ISDIR(target.st_mode)) {
        error = EISDIR;
    } else {
        error = writeInto(name, bytes);
    }
    if (!error)
        return true;
    Messages::say(QStringLiteral("cannot write %1: %2").arg(path, writeError(name, error)));
    return false;
}

bool ReportFile::canWrite(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat target {};
    const bool exists = lstat(name.constData(), &target) == 0;
    if (isStandardOutput(name) || (exists && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)
                                   && !S_ISLNK(target.st_mode)))
        return true;
    if (exists && S_ISLNK(target.st_mode)) {
        *error = QStringLiteral("cannot write the report to %1: it is a symbolic link, and a "
                                "report is written where its path says, never through a link")
                         .arg(path);
        return false;
    }
    if (exists && S_ISDIR(target.st_mode)) {
        *error = QStringLiteral("cannot write the report to %1: it is a folder").arg(path);
        return false;
    }
    // A file is replaced by way of a new one beside it: its folder must
    // take one.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) {
        *error = QStringLiteral("cannot write the report to %1: the folder %2 does not exist")
                         .arg(path, folder.filePath());
        return false;
    }
    if (access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0) {
        *error = QStringLiteral("cannot write the report to %1: the folder %2 cannot be written "
                                "(%3)")
                         .arg(path, folder.filePath(), errorText(errno));
        return false;
    }
    return true;
}
