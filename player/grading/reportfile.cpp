// SPDX-License-Identifier: MIT
#include "reportfile.h"

#include "messages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path names the file that standard output already is (/dev/stdout,
// or the file it was redirected to).
bool isStandardOutput(const QString &path)
{
    struct stat target {};
    struct stat output {};
    return stat(QFile::encodeName(path).constData(), &target) == 0
            && fstat(STDOUT_FILENO, &output) == 0 && target.st_dev == output.st_dev
            && target.st_ino == output.st_ino;
}

bool writtenInto(QFile *file, const QByteArray &bytes)
{
    return file->write(bytes) == bytes.size() && file->flush();
}

} // namespace

bool ReportFile::write(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (isStandardOutput(path)) {
        // After what is already there.
        fflush(stdout);
        QFile file;
        if (file.open(STDOUT_FILENO, QIODevice::WriteOnly) && writtenInto(&file, bytes))
            return true;
        error = file.errorString();
    } else if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && writtenInto(&file, bytes))
            return true;
        error = file.errorString();
    } else {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        error = file.errorString();
    }
    Messages::say(QStringLiteral("cannot write %1: %2").arg(path, error));
    return false;
}

bool ReportFile::canWrite(const QString &path, QString *error)
{
    const QFileInfo target(path);
    if (isStandardOutput(path) || (target.exists() && !target.isFile()))
        return true;
    if (target.isDir()) {
        *error = QStringLiteral("cannot write the report to %1: it is a folder").arg(path);
        return false;
    }
    // A file is replaced by way of a new one beside it: its folder must
    // take one.
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir()) {
        *error = QStringLiteral("cannot write the report to %1: the folder %2 does not exist")
                         .arg(path, folder.filePath());
        return false;
    }
    if (access(QFile::encodeName(folder.filePath()).constData(), W_OK | X_OK) != 0) {
        *error = QStringLiteral("cannot write the report to %1: the folder %2 cannot be written "
                                "(%3)")
                         .arg(path, folder.filePath(), QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}
