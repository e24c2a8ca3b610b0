// SPDX-License-Identifier: MIT
#include "temporaryfolder.h"

#include <QtGlobal>

// QDir::tempPath() would answer an empty path, the current folder, for a
// TMPDIR that does not exist.
QByteArray TemporaryFolder::path()
{
    const QByteArray folder = qgetenv("TMPDIR");
    return folder.isEmpty() ? QByteArrayLiteral("/tmp") : folder;
}
