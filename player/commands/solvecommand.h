// SPDX-License-Identifier: MIT
#ifndef SOLVECOMMAND_H
#define SOLVECOMMAND_H

#include "subcommand.h"
#include "sendingoptions.h"

// towers-play solve N: restarts with N disks and plays the standard solution.
class SolveCommand : public Subcommand
{
public:
    SolveCommand();

    QList<QCommandLineOption> options() const override;
    QString argumentsHelp() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    SendingOptions sending{ SendingOptions::WithStep };
    QCommandLineOption yes{ QStringLiteral("yes"),
                            QStringLiteral("More than 20 disks without asking first.") };
    bool confirmed = false;
    int disks = 0;
};

#endif // SOLVECOMMAND_H
