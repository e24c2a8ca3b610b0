// SPDX-License-Identifier: MIT
// towers-play: plays the Tower of Hanoi window over UDP.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QTextStream>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "commandcheck.h"
#include "player.h"
#include "protocol.h"
#include "standardsolution.h"

namespace {

const int ConfirmAbove = 20;

// Arguments reach the parser byte for character (Latin-1), so that a
// datagram given on the command line goes out with exactly its bytes,
// valid UTF-8 or not. A negative number would read as an option: it gets
// a mark that no Latin-1 text holds, and loses it again as an argument.
const QChar NegativeMark(0xe000);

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

QStringList rawArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        QString argument = QString::fromLatin1(argv[i]);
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

// For messages and names: the argument as the user's terminal shows it.
QString shown(const QString &argument)
{
    return QString::fromLocal8Bit(bytes(argument));
}

int fail(const QString &message, int status = 2)
{
    fprintf(stderr, "towers-play: %s\n", qPrintable(message));
    return status;
}

QString diskRange()
{
    return QStringLiteral("%1 to %2").arg(Protocol::MinDisks).arg(Protocol::MaxDisks);
}

bool confirm(int disks)
{
    fprintf(stderr, "Solving %d disks takes %.0f moves. Go on? [y/N] ", disks,
            StandardSolution::moveCount(disks));
    fflush(stderr);
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

// The window listens on IPv4 only: an address of any other kind, or a
// name with none, could never reach it.
bool resolve(const QString &name, QHostAddress *address, QString *error)
{
    const QString noIPv4 = QStringLiteral("'%1' has no IPv4 address, and the window listens "
                                          "on IPv4 only").arg(name);
    if (address->setAddress(name)) {
        bool mapped = false;
        const quint32 ipv4 = address->toIPv4Address(&mapped);
        if (mapped) {
            address->setAddress(ipv4);
            return true;
        }
        *error = noIPv4;
        return false;
    }
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            *address = candidate;
            return true;
        }
    }
    *error = info.error() != QHostInfo::NoError
            ? QStringLiteral("cannot resolve host '%1': %2").arg(name, info.errorString())
            : noIPv4;
    return false;
}

// Opens FILE, or standard input for "-" or none; 0 when it cannot be read.
FILE *openInput(const QStringList &arguments, QString *name)
{
    if (arguments.isEmpty() || bytes(arguments.first()) == "-") {
        *name = QStringLiteral("standard input");
        return stdin;
    }
    *name = shown(arguments.first());
    return fopen(bytes(arguments.first()).constData(), "r");
}

int check(FILE *input)
{
    CommandCheck check;
    int commands = 0;
    bool fine = true;
    const bool read = CommandCheck::readStream(input, [&](const QByteArray &line, int lineNumber) {
        ++commands;
        for (const QString &problem : check.take(line, lineNumber)) {
            printf("%s\n", qPrintable(problem));
            fine = false;
        }
        return true;
    });
    if (!read)
        return fail(QStringLiteral("cannot read the commands: %1")
                            .arg(QString::fromLocal8Bit(strerror(errno))));
    printf("%s%s\n%d %s; %s\n", fine ? "" : "\n", qPrintable(check.picture()), commands,
           commands == 1 ? "command" : "commands", qPrintable(check.summary()));
    return fine ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("towers-play"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOWERS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
            QStringLiteral(
                    "Plays the towers window over UDP.\n\n"
                    "  solve N         restarts with N disks (%1) and plays the standard\n"
                    "                  solution, from the left peg to the right one\n"
                    "  send COMMAND... sends each argument as one datagram, in order\n"
                    "                  (for instance RE5 or MV02)\n"
                    "  play [FILE]     sends the commands of FILE (or standard input), one per\n"
                    "                  line, as they are read; warns of every line the window\n"
                    "                  will drop or refuse\n"
                    "  check [FILE]    the same without sending: lists every problem, draws the\n"
                    "                  final board; exit status 0 when there is none")
                    .arg(diskRange()));
    const QCommandLineOption hostOption(
            QStringLiteral("host"), QStringLiteral("The window's host (default 127.0.0.1)."),
            QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(
            QStringLiteral("port"),
            QStringLiteral("The window's UDP port (default %1).").arg(Protocol::Port),
            QStringLiteral("port"), QString::number(Protocol::Port));
    const QCommandLineOption delayOption(
            QStringLiteral("delay"),
            QStringLiteral("Milliseconds between commands of a solve or a play (default 300; "
                           "0: as fast as the window follows without losing any)."),
            QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption yesOption(
            QStringLiteral("yes"),
            QStringLiteral("Solve more than %1 disks without asking first.").arg(ConfirmAbove));
    const QCommandLineOption strictOption(
            QStringLiteral("strict"),
            QStringLiteral("play: stop before the first line the window would drop or refuse, "
                           "with exit status 1."));
    parser.addOptions({ hostOption, portOption, delayOption, yesOption, strictOption });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("solve, send, play or check"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("N for solve, COMMAND... for send, FILE for "
                                                "play and check"),
                                 QStringLiteral("[arguments...]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(rawArguments(argc, argv)))
        return fail(parser.errorText());
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("missing command: solve N, send COMMAND..., play [FILE] or "
                                   "check [FILE] (see --help)"));
    const QString command = positional.first();
    const QStringList arguments = positional.mid(1);
    const QStringList commands{ QStringLiteral("solve"), QStringLiteral("send"),
                                QStringLiteral("play"), QStringLiteral("check") };
    if (!commands.contains(command))
        return fail(QStringLiteral("unknown command '%1': solve, send, play or check (see --help)")
                            .arg(shown(command)));

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("'%1' is not a port (1 to 65535)").arg(shown(parser.value(portOption))));
    const int delay = bytes(parser.value(delayOption)).toInt(&ok);
    if (!ok || delay < 0)
        return fail(QStringLiteral("'%1' is not a delay in milliseconds")
                            .arg(shown(parser.value(delayOption))));

    int disks = 0;
    if (command == QLatin1String("solve")) {
        if (arguments.size() != 1)
            return fail(QStringLiteral("solve takes one number of disks (%1)").arg(diskRange()));
        disks = bytes(arguments.first()).toInt(&ok);
        if (!ok || disks < Protocol::MinDisks || disks > Protocol::MaxDisks)
            return fail(QStringLiteral("'%1' is not a number of disks (%2)")
                                .arg(shown(arguments.first()), diskRange()));
        if (disks > ConfirmAbove && !parser.isSet(yesOption)) {
            if (!isatty(STDIN_FILENO))
                return fail(QStringLiteral("solving %1 disks takes %2 moves; add --yes to go ahead")
                                    .arg(disks)
                                    .arg(StandardSolution::moveCount(disks), 0, 'f', 0));
            if (!confirm(disks))
                return 1;
        }
    } else if (command == QLatin1String("send") && arguments.isEmpty()) {
        return fail(QStringLiteral("send needs at least one command"));
    } else if ((command == QLatin1String("play") || command == QLatin1String("check"))
               && arguments.size() > 1) {
        return fail(QStringLiteral("%1 takes at most one file").arg(command));
    }

    FILE *input = nullptr;
    if (command == QLatin1String("play") || command == QLatin1String("check")) {
        QString name;
        input = openInput(arguments, &name);
        if (!input)
            return fail(QStringLiteral("cannot read '%1': %2")
                                .arg(name, QString::fromLocal8Bit(strerror(errno))));
        if (command == QLatin1String("check"))
            return check(input);
    }

    QHostAddress host;
    QString error;
    if (!resolve(shown(parser.value(hostOption)), &host, &error))
        return fail(error, 1);

    Player player(host, quint16(port), delay);
    if (command == QLatin1String("solve"))
        return player.solve(disks) ? 0 : 1;
    if (command == QLatin1String("play"))
        return player.play(input, parser.isSet(strictOption));
    for (const QString &datagram : arguments) {
        if (!player.send(bytes(datagram)))
            return 1;
    }
    return 0;
}
