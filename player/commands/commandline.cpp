// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "messages.h"

#include <QChar>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A private use character, above the 0xff where Latin-1 ends, so bytes() cannot mistake a
// character from argv for the mark.
const QChar NegativeMark(0xe000);
// Remembered as a flag because the descriptor cannot be asked later: once standard input is
// closed, the next file opened may be given its number.
bool inputClosed = false;

// True for "-5" and "-12"; false for "-", "--", "-x" and "-1.5", which reach the parser unmarked.
bool isNegativeNumber(const QString &argument)
{
    if (argument.size() < 2 || argument[0] != QLatin1Char('-'))
        return false;
    for (int i = 1; i < argument.size(); ++i) {
        if (!argument[i].isDigit())
            return false;
    }
    return true;
}

int closedInput()
{
    Messages::say(QStringLiteral("cannot read standard input: it is closed"));
    return -1;
}

} // namespace

namespace CommandLine {

QStringList arguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QString argument = QString::fromLatin1(argv[i]);
        // The program's own name at index 0 is left unmarked.
        if (i > 0 && isNegativeNumber(argument))
            argument.prepend(NegativeMark);
        arguments << argument;
    }
    return arguments;
}

QByteArray bytes(const QString &argument)
{
    QString text = argument;
    if (text.startsWith(NegativeMark))
        text.remove(0, 1);
    return text.toLatin1();
}

QString shown(const QString &argument)
{
    return QString::fromLocal8Bit(bytes(argument));
}

void setInputClosed(bool closed)
{
    inputClosed = closed;
}

int standardInput()
{
    return inputClosed ? closedInput() : STDIN_FILENO;
}

int openInput(const QStringList &arguments, QString *name)
{
    // Looks at the first argument alone; openStream() turns away a longer list before it gets
    // here. The name is set on each path before anything can fail, so that messages can use it.
    if (arguments.isEmpty() || bytes(arguments.first()) == "-") {
        *name = QStringLiteral("standard input");
        return standardInput();
    }
    *name = QLatin1Char('\'') + shown(arguments.first()) + QLatin1Char('\'');
    const int file = open(bytes(arguments.first()).constData(), O_RDONLY | O_CLOEXEC);
    // A directory opens, and fails at its first read.
    char probe;
    // Reading zero bytes takes nothing from the file but fails on a directory, so the error comes
    // now instead of in the middle of a command.
    if (file >= 0 && read(file, &probe, 0) == 0)
        return file;
    // errno is from open() or from the empty read, whichever failed, so it must be used before
    // close() below can change it. Both texts go in through one arg() call, which leaves a "%2" in
    // a file's name alone.
    Messages::say(QStringLiteral("cannot read %1: %2")
                          .arg(*name, QString::fromLocal8Bit(strerror(errno))));
    if (file >= 0)
        close(file);
    return -1;
}

QString streamHelp()
{
    return QStringLiteral("FILE: the stream of commands; standard input for - or none.");
}

int openStream(const QString &command, const QStringList &arguments, QString *name)
{
    if (arguments.size() <= 1)
        return openInput(arguments, name);
    Messages::say(QStringLiteral("%1 takes at most one file").arg(command));
    return -1;
}

} // namespace CommandLine
