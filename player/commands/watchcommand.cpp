// SPDX-License-Identifier: MIT
#include "watchcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "messages.h"
#include "watch.h"

#include <unistd.h>

// Refuses file arguments and takes standard input, then has a Watch follow it and write to
// standard output; input stays negative until readArguments() has succeeded, so run() comes after
// it.
WatchCommand::WatchCommand()
    : Subcommand(QStringLiteral("watch"), QStringLiteral("watch"),
                 QStringLiteral("follows a window's log on standard input: the board, the moves "
                                "against the minimum, every refusal; exit status 0 when nothing "
                                "was refused and the last board is solved"))
{
}

int WatchCommand::readArguments(const QCommandLineParser &, const QStringList &arguments)
{
    if (!arguments.isEmpty())
        return Messages::fail(QStringLiteral("watch reads the log on standard input and takes no "
                                             "file"),
                              ExitStatus::BadInput);
    // A negative answer ends as BadInput, so Done means that run() has an input to read.
    input = CommandLine::standardInput();
    return input < 0 ? int(ExitStatus::BadInput) : int(ExitStatus::Done);
}

int WatchCommand::run()
{
    // Watch is told whether standard output is a terminal: for a pipe or a file this is false.
    Watch watch(stdout, isatty(STDOUT_FILENO));
    return watch.run(input, QStringLiteral("standard input"));
}
