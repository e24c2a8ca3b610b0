// SPDX-License-Identifier: MIT
#ifndef REPLAYCOMMAND_H
#define REPLAYCOMMAND_H

#include "sendingoptions.h"
#include "subcommand.h"

// towers-play replay LOG: sends again the commands a window's log records.
class ReplayCommand : public Subcommand
{
public:
    ReplayCommand();

    QList<QCommandLineOption> options() const override;
    QString argumentsHelp() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    SendingOptions sending{ SendingOptions::WithStep };
    int input = -1;
    QString inputName;
};

#endif // REPLAYCOMMAND_H
