// SPDX-License-Identifier: MIT
#ifndef CHECKCOMMAND_H
#define CHECKCOMMAND_H

#include "subcommand.h"

// towers-play check [FILE]: what play would say of a stream, sending nothing.
class CheckCommand : public Subcommand
{
public:
    CheckCommand();

    QString argumentsHelp() const override;
    int readArguments(const QCommandLineParser &parser, const QStringList &arguments) override;
    int run() override;

private:
    int input = -1;
    QString inputName;
};

#endif // CHECKCOMMAND_H
