// SPDX-License-Identifier: MIT
#include "subcommand.h"

bool Subcommand::takesOption(const QString &name) const
{
    const QList<QCommandLineOption> all = options();
    for (const QCommandLineOption &option : all) {
        if (option.names().contains(name))
            return true;
    }
    return false;
}
