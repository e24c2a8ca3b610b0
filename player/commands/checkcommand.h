// SPDX-License-Identifier: MIT
#ifndef CHECKCOMMAND_H
#define CHECKCOMMAND_H

#include "subcommand.h"

// towers-play check [FILE]: what play would say of a stream, sending nothing.
class CheckCommand : public Subcommand
{
public:
    QString name() const override;
    QString synopsis() const override;
    QString purpose() const override;
    QString argumentsHelp() const override;
    int take(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    int input = -1;
    QString inputName;
};

#endif // CHECKCOMMAND_H
