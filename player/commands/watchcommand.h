// SPDX-License-Identifier: MIT
#ifndef WATCHCOMMAND_H
#define WATCHCOMMAND_H

#include "subcommand.h"

// towers-play watch: follows a window's log on standard input.
class WatchCommand : public Subcommand
{
public:
    QString name() const override;
    QString synopsis() const override;
    QString purpose() const override;
    int take(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    int input = -1;
};

#endif // WATCHCOMMAND_H
