// SPDX-License-Identifier: MIT
#include "sendcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "messages.h"
#include "sender.h"

#include <utility>

// Turns the command's arguments into a list of datagrams and sends them in the order given,
// without decoding or checking them here. readOwnArguments() has to fill the list before send()
// goes through it. The sending stops at the first outcome other than Sent, and the sender's
// finish() turns that outcome into the exit status.
SendCommand::SendCommand()
    : SendingCommand(QStringLiteral("send"), QStringLiteral("send COMMAND..."),
                     QStringLiteral("sends each argument as one datagram, in order (for instance "
                                    "RE5 or MV02)"),
                     SendingOptions::WithoutStep)
{
}

QString SendCommand::argumentsHelp() const
{
    return QStringLiteral("COMMAND...: the datagrams, their bytes as given.");
}

int SendCommand::readOwnArguments(const QCommandLineParser &, const QStringList &arguments)
{
    if (arguments.isEmpty())
        return Messages::fail(QStringLiteral("send needs at least one command"),
                              ExitStatus::BadInput);
    for (const QString &datagram : arguments)
        datagrams << CommandLine::bytes(datagram);
    return ExitStatus::Done;
}

int SendCommand::send(Sender &sender)
{
    const double total = datagrams.size();
    sender.setTotal(total);
    sender.announce(total, "command", "commands");
    // A few commands typed by hand are sent without a word; the progress
    // of a long list goes when it is done.
    sender.setKeepProgress(false);
    // A loop that reaches the end of the list leaves this as Sent for finish().
    Sender::Outcome outcome = Sender::Sent;
    for (const QByteArray &datagram : std::as_const(datagrams)) {
        if ((outcome = sender.send(datagram)) != Sender::Sent)
            break;
    }
    int status = sender.finish(outcome);
    // Only a list cut short this way gets a count, such as 2 of 5 commands sent.
    if (outcome == Sender::Interrupted || outcome == Sender::Stopped)
        Messages::say(QStringLiteral("%1%2 of %3 commands sent")
                              .arg(QLatin1String(Sender::summaryPrefix(outcome)))
                              .arg(sender.sent(), 0, 'f', 0)
                              .arg(total, 0, 'f', 0));
    return status;
}
