// SPDX-License-Identifier: MIT
#ifndef PLAYCOMMAND_H
#define PLAYCOMMAND_H

#include "subcommand.h"
#include "sendingoptions.h"

// towers-play play [FILE]: sends a stream of commands as it is read, each
// checked first on the model of the board.
class PlayCommand : public Subcommand
{
public:
    PlayCommand();

    QList<QCommandLineOption> options() const override;
    QString argumentsHelp() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    SendingOptions sending{ SendingOptions::WithStep };
    QCommandLineOption strict{ QStringLiteral("strict"),
                               QStringLiteral("Stop before the first line the window would drop "
                                              "or refuse, with exit status 1.") };
    bool stopAtProblem = false;
    int input = -1;
    QString inputName;
};

#endif // PLAYCOMMAND_H
