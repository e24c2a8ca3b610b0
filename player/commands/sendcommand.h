// SPDX-License-Identifier: MIT
#ifndef SENDCOMMAND_H
#define SENDCOMMAND_H

#include "subcommand.h"
#include "sendingoptions.h"

#include <QByteArray>

// towers-play send COMMAND...: each argument one datagram, in order.
class SendCommand : public Subcommand
{
public:
    SendCommand();

    QList<QCommandLineOption> options() const override;
    QString argumentsHelp() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    SendingOptions sending{ SendingOptions::WithoutStep };
    QList<QByteArray> datagrams;
};

#endif // SENDCOMMAND_H
