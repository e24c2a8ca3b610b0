// SPDX-License-Identifier: MIT
#ifndef WATCHCOMMAND_H
#define WATCHCOMMAND_H

#include "subcommand.h"

// towers-play watch: follows a window's log on standard input.
class WatchCommand : public Subcommand
{
public:
    WatchCommand();

    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    int input = -1;
};

#endif // WATCHCOMMAND_H
