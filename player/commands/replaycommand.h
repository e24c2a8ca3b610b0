// SPDX-License-Identifier: MIT
#ifndef REPLAYCOMMAND_H
#define REPLAYCOMMAND_H

#include "sendingcommand.h"

// towers-play replay LOG: sends again the commands a window's log records.
class ReplayCommand : public SendingCommand
{
public:
    ReplayCommand();

    QString argumentsHelp() const override;

protected:
    int readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int send(Sender &sender) override;

private:
    int input = -1;
    QString inputName;
};

#endif // REPLAYCOMMAND_H
