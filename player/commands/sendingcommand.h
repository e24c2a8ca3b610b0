// SPDX-License-Identifier: MIT
#ifndef SENDINGCOMMAND_H
#define SENDINGCOMMAND_H

#include "sendingoptions.h"
#include "subcommand.h"

class Sender;

// A command that sends to a window (solve, send, play, replay): the
// sending options read before its own arguments, and the sender they ask
// for made before it sends, so that each of them says only what it sends.
class SendingCommand : public Subcommand
{
public:
    SendingCommand(const QString &name, const QString &synopsis, const QString &purpose,
                   SendingOptions::Step step);

    QList<QCommandLineOption> options() const final;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) final;
    int run() final;

protected:
    // Its options beside the sending ones.
    virtual QList<QCommandLineOption> ownOptions() const { return {}; }
    // Its options' values and its arguments, once the sending options'
    // are read: ExitStatus::Done, or the status once what is wrong is said.
    virtual int readOwnArguments(const QCommandLineParser &parser,
                                 const QStringList &arguments) = 0;
    // Sends what it sends through `sender`; returns the exit status.
    virtual int send(Sender &sender) = 0;

private:
    SendingOptions sending;
};

#endif // SENDINGCOMMAND_H
