// SPDX-License-Identifier: MIT
#ifndef TEMPORARYFOLDER_H
#define TEMPORARYFOLDER_H

#include <QByteArray>

// Where a run keeps what it makes for a while: $TMPDIR, else /tmp. A
// TMPDIR that names no folder is not replaced by another: what would go
// there is kept in memory instead, or not made.
class TemporaryFolder
{
public:
    static QByteArray path();
};

#endif // TEMPORARYFOLDER_H
