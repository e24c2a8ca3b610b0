// SPDX-License-Identifier: MIT
#ifndef PLAYCOMMAND_H
#define PLAYCOMMAND_H

#include "sendingcommand.h"

// towers-play play [FILE]: sends a stream of commands as it is read, each
// checked first on the model of the board.
class PlayCommand : public SendingCommand
{
public:
    PlayCommand();

    QString argumentsHelp() const override;

protected:
    QList<QCommandLineOption> ownOptions() const override;
    int readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int send(Sender &sender) override;

private:
    QCommandLineOption strict{ QStringLiteral("strict"),
                               QStringLiteral("Stop before the first line the window would drop "
                                              "or refuse, with exit status 1.") };
    bool stopAtProblem = false;
    int input = -1;
    QString inputName;
};

#endif // PLAYCOMMAND_H
