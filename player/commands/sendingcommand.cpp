// SPDX-License-Identifier: MIT
#include "sendingcommand.h"

#include "exitstatus.h"
#include "sender.h"

// Fixes the order that the sending commands share: the sending options are read before the
// command's own arguments, and the sender is made before send() is called with it. A nonzero
// status from the options skips the rest.
SendingCommand::SendingCommand(const QString &name, const QString &synopsis,
                               const QString &purpose, SendingOptions::Step step)
    : Subcommand(name, synopsis, purpose)
    , sending(step)
{
}

QList<QCommandLineOption> SendingCommand::options() const
{
    return sending.options() + ownOptions();
}

int SendingCommand::readArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = sending.read(parser))
        return status;
    return readOwnArguments(parser, arguments);
}

int SendingCommand::run()
{
    // makeSender() writes the status only when it returns null.
    int status = ExitStatus::Done;
    const std::unique_ptr<Sender> sender = sending.makeSender(&status);
    if (!sender)
        return status;
    return send(*sender);
}
