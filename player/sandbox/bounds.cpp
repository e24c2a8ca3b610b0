// SPDX-License-Identifier: MIT
#include "bounds.h"

QString Bounds::stopText(Kind kind) const
{
    Q_UNUSED(kind);
    return QString();
}
