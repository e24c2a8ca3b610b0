// SPDX-License-Identifier: MIT
#include "jsonreport.h"

#include "messages.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path names the file that standard output already is: replacing it
// would lose what was written there.
bool isStandardOutput(const QString &path)
{
    // Device and inode together identify a file, so a link or another name for it matches too. A
    // path that does not exist fails stat() and counts as a different file.
    struct stat target {};
    struct stat output {};
    return stat(QFile::encodeName(path).constData(), &target) == 0
            && fstat(STDOUT_FILENO, &output) == 0 && target.st_dev == output.st_dev
            && target.st_ino == output.st_ino;
}

} // namespace

void JsonReport::add(const QJsonObject &object)
{
    lines += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool JsonReport::write(const QString &path) const
{
    QString error;
    const bool intoOutput = isStandardOutput(path);
    // A device or a pipe is written in place as well: QSaveFile would put a regular file where it
    // stood.
    if (intoOutput || (QFileInfo(path).exists() && !QFileInfo(path).isFile())) {
        // Text still in stdio's buffer has to go out first, because QFile writes to the descriptor
        // past that buffer.
        fflush(stdout);
        QFile file;
        if (!intoOutput)
            file.setFileName(path);
        const bool opened = intoOutput ? file.open(STDOUT_FILENO, QIODevice::WriteOnly)
                                       : file.open(QIODevice::WriteOnly);
        if (opened && file.write(lines) == lines.size() && file.flush())
            return true;
        error = file.errorString();
    } else {
        // The lines go to a temporary file that commit() renames over the path, so a failed write
        // leaves an earlier report whole.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size() && file.commit())
            return true;
        error = file.errorString();
    }
    Messages::say(QStringLiteral("cannot write %1: %2").arg(path, error));
    return false;
}
