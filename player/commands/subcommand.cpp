// SPDX-License-Identifier: MIT
#include "subcommand.h"

// Holds a command's texts and looks up option names in the virtual options(), so the derived
// class's list decides.
Subcommand::Subcommand(const QString &name, const QString &synopsis, const QString &purpose)
    : word(name)
    , form(synopsis)
    , what(purpose)
{
}

bool Subcommand::takesOption(const QString &name) const
{
    const QList<QCommandLineOption> all = options();
    for (const QCommandLineOption &option : all) {
        // Names carry no leading dashes.
        if (option.names().contains(name))
            return true;
    }
    return false;
}
