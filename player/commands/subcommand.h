// SPDX-License-Identifier: MIT
#ifndef SUBCOMMAND_H
#define SUBCOMMAND_H

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// One command of towers-play: its word, what it is for, the options it
// takes, and the run. main finds the command by its word, adds its options
// to the parser, lets it take their values and its arguments, and runs it.
class Subcommand
{
public:
    // `name` the word that names it ("solve"), `synopsis` its form as
    // --help and messages give it ("solve N"), `purpose` what it does, in
    // one line.
    Subcommand(const QString &name, const QString &synopsis, const QString &purpose);
    virtual ~Subcommand() = default;

    QString name() const { return word; }
    QString synopsis() const { return form; }
    QString purpose() const { return what; }
    // Its arguments, for its own --help.
    virtual QString argumentsHelp() const { return QString(); }
    // The options it takes; any other is refused.
    virtual QList<QCommandLineOption> options() const { return {}; }

    // Takes the options' values and the arguments after the command's
    // word: ExitStatus::Done when they do, else the status, once what is
    // wrong has been said.
    virtual int readArguments(const QCommandLineParser &parser, const QStringList &arguments) = 0;
    // Runs it, and returns the exit status.
    virtual int run() = 0;

    // Whether it takes the option named `name`.
    bool takesOption(const QString &name) const;

private:
    QString word;
    QString form;
    QString what;
};

#endif // SUBCOMMAND_H
