// SPDX-License-Identifier: MIT
#ifndef SOLVECOMMAND_H
#define SOLVECOMMAND_H

#include "sendingcommand.h"

// towers-play solve N: restarts with N disks and plays the standard solution.
class SolveCommand : public SendingCommand
{
public:
    SolveCommand();

    QString argumentsHelp() const override;

protected:
    QList<QCommandLineOption> ownOptions() const override;
    int readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int send(Sender &sender) override;

private:
    QCommandLineOption yes{ QStringLiteral("yes"),
                            QStringLiteral("More than 20 disks without asking first.") };
    bool confirmed = false;
    int disks = 0;
};

#endif // SOLVECOMMAND_H
