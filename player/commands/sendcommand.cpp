// SPDX-License-Identifier: MIT
#include "sendcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "messages.h"
#include "player.h"

#include <utility>

SendCommand::SendCommand()
    : Subcommand(QStringLiteral("send"), QStringLiteral("send COMMAND..."),
                 QStringLiteral("sends each argument as one datagram, in order (for instance RE5 "
                                "or MV02)"))
{
}

QString SendCommand::argumentsHelp() const
{
    return QStringLiteral("COMMAND...: the datagrams, their bytes as given.");
}

QList<QCommandLineOption> SendCommand::options() const
{
    return sending.options();
}

int SendCommand::readArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = sending.take(parser))
        return status;
    if (arguments.isEmpty())
        return Messages::fail(QStringLiteral("send needs at least one command"),
                              ExitStatus::BadInput);
    for (const QString &datagram : arguments)
        datagrams << CommandLine::bytes(datagram);
    return ExitStatus::Done;
}

int SendCommand::run()
{
    int status = ExitStatus::Done;
    const std::unique_ptr<Player> player = sending.makePlayer(&status);
    if (!player)
        return status;
    const double total = datagrams.size();
    player->setTotal(total);
    player->announce(total, "command", "commands");
    // A few commands typed by hand are sent without a word; the progress
    // of a long list goes when it is done.
    player->setKeepProgress(false);
    Player::Outcome outcome = Player::Sent;
    for (const QByteArray &datagram : std::as_const(datagrams)) {
        if ((outcome = player->send(datagram)) != Player::Sent)
            break;
    }
    status = player->finish(outcome);
    if (outcome == Player::Interrupted || outcome == Player::Stopped)
        Messages::say(QStringLiteral("%1%2 of %3 commands sent")
                              .arg(QLatin1String(Player::summaryPrefix(outcome)))
                              .arg(player->sent(), 0, 'f', 0)
                              .arg(total, 0, 'f', 0));
    return status;
}
