// SPDX-License-Identifier: MIT
// towers-play: plays the Tower of Hanoi window over UDP.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostInfo>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

#include "player.h"
#include "protocol.h"
#include "standardsolution.h"

namespace {

const int ConfirmAbove = 20;

int fail(const QString &message, int status = 2)
{
    fprintf(stderr, "towers-play: %s\n", qPrintable(message));
    return status;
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

bool resolve(const QString &name, QHostAddress *address, QString *error)
{
    if (address->setAddress(name))
        return true;
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress &candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            *address = candidate;
            return true;
        }
    }
    *error = info.error() != QHostInfo::NoError ? info.errorString()
                                                 : QStringLiteral("no IPv4 address");
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("towers-play"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOWERS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Plays the towers window over UDP.\n\n"
            "  solve N         restarts with N disks (1 to 100) and plays the standard\n"
            "                  solution, from the left peg to the right one\n"
            "  send COMMAND... sends each argument as one datagram, in order\n"
            "                  (for instance RE5 or MV02)"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("The window's host (default 127.0.0.1)."),
                                        QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("The window's UDP port (default %1).").arg(Protocol::Port),
                                        QStringLiteral("port"), QString::number(Protocol::Port));
    const QCommandLineOption delayOption(
            QStringLiteral("delay"),
            QStringLiteral("Milliseconds between moves of a solve (default 300; 0: as fast as "
                           "the window follows without losing moves)."),
            QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption yesOption(
            QStringLiteral("yes"),
            QStringLiteral("Solve more than 20 disks without asking first."));
    parser.addOptions({ hostOption, portOption, delayOption, yesOption });
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("solve or send"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("N for solve, COMMAND... for send"),
                                 QStringLiteral("[arguments...]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("missing command: solve N or send COMMAND... (see --help)"));
    const QString command = positional.first();
    const QStringList arguments = positional.mid(1);
    if (command != QLatin1String("solve") && command != QLatin1String("send"))
        return fail(QStringLiteral("unknown command '%1': solve or send (see --help)").arg(command));

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("'%1' is not a port (1 to 65535)").arg(parser.value(portOption)));
    const int delay = parser.value(delayOption).toInt(&ok);
    if (!ok || delay < 0)
        return fail(QStringLiteral("'%1' is not a delay in milliseconds")
                            .arg(parser.value(delayOption)));

    int disks = 0;
    if (command == QLatin1String("solve")) {
        if (arguments.size() != 1)
            return fail(QStringLiteral("solve takes one number of disks (1 to 100)"));
        disks = arguments.first().toInt(&ok);
        if (!ok || disks < Protocol::MinDisks || disks > Protocol::MaxDisks)
            return fail(QStringLiteral("'%1' is not a number of disks (1 to 100)")
                                .arg(arguments.first()));
        if (disks > ConfirmAbove && !parser.isSet(yesOption)) {
            if (!isatty(STDIN_FILENO))
                return fail(QStringLiteral("solving %1 disks takes %2 moves; add --yes to go ahead")
                                    .arg(disks)
                                    .arg(StandardSolution::moveCount(disks), 0, 'f', 0));
            if (!confirm(disks))
                return 1;
        }
    } else if (arguments.isEmpty()) {
        return fail(QStringLiteral("send needs at least one command"));
    }

    QHostAddress host;
    QString error;
    if (!resolve(parser.value(hostOption), &host, &error))
        return fail(QStringLiteral("cannot resolve host '%1': %2")
                            .arg(parser.value(hostOption), error),
                    1);

    Player player(host, quint16(port));
    if (command == QLatin1String("solve"))
        return player.solve(disks, delay) ? 0 : 1;
    for (const QString &datagram : arguments) {
        if (!player.send(QFile::encodeName(datagram)))
            return 1;
    }
    return 0;
}
