// SPDX-License-Identifier: MIT
#ifndef SENDCOMMAND_H
#define SENDCOMMAND_H

#include "sendingcommand.h"

#include <QByteArray>

// towers-play send COMMAND...: each argument one datagram, in order.
class SendCommand : public SendingCommand
{
public:
    SendCommand();

    QString argumentsHelp() const override;

protected:
    int readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int send(Sender &sender) override;

private:
    QList<QByteArray> datagrams;
};

#endif // SENDCOMMAND_H
