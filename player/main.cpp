// SPDX-License-Identifier: MIT
// towers-play: plays the Tower of Hanoi window over UDP.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "commandcheck.h"
#include "interruption.h"
#include "pace.h"
#include "player.h"
#include "protocol.h"
#include "standardsolution.h"
#include "watch.h"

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

// The exit statuses, the same for every command.
enum ExitStatus {
    Done = Player::Done,
    Failed = Player::Failed,     // sending failed, or the checks refused
    BadUsage = Player::BadInput, // bad usage, or input that cannot be read
};

int fail(const QString &message, int status = BadUsage)
{
    fprintf(stderr, "towers-play: %s\n", qPrintable(message));
    return status;
}

QString diskRange()
{
    return QStringLiteral("%1 to %2").arg(Protocol::MinDisks).arg(Protocol::MaxDisks);
}

bool confirm(int disks, const Player &player)
{
    fprintf(stderr, "Solving %d disks takes %.0f moves, %s. Go on? [y/N] ", disks,
            StandardSolution::moveCount(disks),
            qPrintable(player.duration(StandardSolution::moveCount(disks) + 1)));
    fflush(stderr);
    char *line = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&line, &capacity, stdin);
    const QByteArray answer = length > 0 ? QByteArray(line, int(length)).trimmed().toLower()
                                         : QByteArray();
    free(line);
    if (length <= 0)
        fputc('\n', stderr);
    return answer == "y" || answer == "yes";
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

// Whether the program was started with its standard input closed. Asked
// before anything opens a file, which would otherwise get descriptor 0
// and be read in its place.
bool standardInputClosed()
{
    if (fcntl(STDIN_FILENO, F_GETFD) != -1)
        return false;
    const int placeholder = open("/dev/null", O_RDONLY);
    if (placeholder > STDIN_FILENO)
        close(placeholder);
    return true;
}

bool inputClosed = false;

// Opens FILE, or standard input for "-" or none; 0 with a message when
// it cannot be read.
FILE *openInput(const QStringList &arguments, QString *name)
{
    if (arguments.isEmpty() || bytes(arguments.first()) == "-") {
        *name = QStringLiteral("standard input");
        if (inputClosed) {
            fail(QStringLiteral("cannot read standard input: it is closed"));
            return nullptr;
        }
        return stdin;
    }
    *name = QLatin1Char('\'') + shown(arguments.first()) + QLatin1Char('\'');
    FILE *file = fopen(bytes(arguments.first()).constData(), "r");
    if (!file)
        fail(QStringLiteral("cannot read %1: %2")
                     .arg(*name, QString::fromLocal8Bit(strerror(errno))));
    return file;
}

int check(FILE *input, const QString &name)
{
    CommandCheck check;
    int commands = 0;
    bool fine = true;
    int lines = 0;
    const bool read = CommandCheck::readStream(
            input,
            [&](const QByteArray &line, int lineNumber) {
                ++commands;
                const CommandCheck::Findings findings = check.take(line, lineNumber);
                for (const QString &text : findings.notes + findings.problems)
                    printf("%s\n", qPrintable(text));
                fine = fine && findings.problems.isEmpty();
                return true;
            },
            &lines);
    if (!read)
        return fail(CommandCheck::readError(name, lines, errno));
    printf("%s%s\n%d %s; %s\n", fine ? "" : "\n", qPrintable(check.picture()), commands,
           commands == 1 ? "command" : "commands", qPrintable(check.summary()));
    return fine ? Done : Failed;
}

// The terminal that --step reads its keys from, whatever standard input
// is (for play it is the stream).
FILE *openKeys()
{
    if (!isatty(STDERR_FILENO))
        return nullptr;
    return fopen("/dev/tty", "r");
}

} // namespace

int main(int argc, char *argv[])
{
    inputClosed = standardInputClosed();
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
                    "                  final board; exit status 0 when there is none\n"
                    "  watch           follows a window's log on standard input: the board,\n"
                    "                  the moves against the minimum, every refusal\n"
                    "  replay LOG      sends again the commands a window's log records\n\n"
                    "Exit status: 0 done, 1 failed or refused by the checks, 2 bad usage or\n"
                    "unreadable input, 130 interrupted.")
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
            QStringLiteral("Milliseconds between the commands of solve, send, play and replay "
                           "(default 300; 0: as fast as the window follows without losing "
                           "any)."),
            QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption yesOption(
            QStringLiteral("yes"),
            QStringLiteral("Solve more than %1 disks without asking first.").arg(ConfirmAbove));
    const QCommandLineOption strictOption(
            QStringLiteral("strict"),
            QStringLiteral("play: stop before the first line the window would drop or refuse, "
                           "with exit status 1."));
    const QCommandLineOption stepOption(
            QStringLiteral("step"),
            QStringLiteral("solve, play, replay: on a terminal, send one command per Enter; q "
                           "stops."));
    parser.addOptions({ hostOption, portOption, delayOption, yesOption, strictOption, stepOption });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("solve, send, play, check, watch or replay"));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("N for solve, COMMAND... for send, FILE for "
                                                "play and check, LOG for replay"),
                                 QStringLiteral("[arguments...]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(rawArguments(argc, argv)))
        return fail(parser.errorText());
    // The parser answers --help-all itself (with the toolkit's options
    // too) only when it also processes the arguments.
    if (parser.optionNames().contains(QLatin1String("help-all")))
        parser.process(rawArguments(argc, argv));
    if (parser.isSet(helpOption))
        parser.showHelp(Done);
    if (parser.isSet(versionOption))
        parser.showVersion();

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("missing command: solve N, send COMMAND..., play [FILE], "
                                   "check [FILE], watch or replay LOG (see --help)"));
    const QString command = positional.first();
    const QStringList arguments = positional.mid(1);
    const QStringList commands{ QStringLiteral("solve"), QStringLiteral("send"),
                                QStringLiteral("play"),  QStringLiteral("check"),
                                QStringLiteral("watch"), QStringLiteral("replay") };
    if (!commands.contains(command))
        return fail(QStringLiteral("unknown command '%1': solve, send, play, check, watch or "
                                   "replay (see --help)")
                            .arg(shown(command)));

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return fail(QStringLiteral("'%1' is not a port (1 to 65535)").arg(shown(parser.value(portOption))));
    const int delay = bytes(parser.value(delayOption)).toInt(&ok);
    if (!ok || delay < 0)
        return fail(QStringLiteral("'%1' is not a delay in milliseconds")
                            .arg(shown(parser.value(delayOption))));
    const bool stepping = parser.isSet(stepOption);
    if (stepping && command != QLatin1String("solve") && command != QLatin1String("play")
        && command != QLatin1String("replay"))
        return fail(QStringLiteral("--step is for solve, play and replay"));

    Interruption::catchInterrupt();

    int disks = 0;
    if (command == QLatin1String("solve")) {
        if (arguments.size() != 1)
            return fail(QStringLiteral("solve takes one number of disks (%1)").arg(diskRange()));
        disks = bytes(arguments.first()).toInt(&ok);
        if (!ok || disks < Protocol::MinDisks || disks > Protocol::MaxDisks)
            return fail(QStringLiteral("'%1' is not a number of disks (%2)")
                                .arg(shown(arguments.first()), diskRange()));
    } else if (command == QLatin1String("send") && arguments.isEmpty()) {
        return fail(QStringLiteral("send needs at least one command"));
    } else if ((command == QLatin1String("play") || command == QLatin1String("check"))
               && arguments.size() > 1) {
        return fail(QStringLiteral("%1 takes at most one file").arg(command));
    } else if (command == QLatin1String("replay") && arguments.size() != 1) {
        return fail(QStringLiteral("replay takes one log file (- for standard input)"));
    } else if (command == QLatin1String("watch") && !arguments.isEmpty()) {
        return fail(QStringLiteral("watch reads the log on standard input and takes no file"));
    }

    if (command == QLatin1String("watch")) {
        if (inputClosed)
            return fail(QStringLiteral("cannot read standard input: it is closed"));
        Watch watch(stdout, isatty(STDOUT_FILENO));
        return watch.run(STDIN_FILENO, QStringLiteral("standard input"));
    }

    FILE *input = nullptr;
    QString inputName;
    if (command == QLatin1String("play") || command == QLatin1String("check")
        || command == QLatin1String("replay")) {
        input = openInput(arguments, &inputName);
        if (!input)
            return BadUsage;
        if (command == QLatin1String("check"))
            return check(input, inputName);
    }

    FILE *keys = nullptr;
    if (stepping && !(keys = openKeys()))
        return fail(QStringLiteral("--step needs a terminal"));

    QHostAddress host;
    QString error;
    if (!resolve(shown(parser.value(hostOption)), &host, &error))
        return fail(error, Failed);

    Player player(host, quint16(port), delay);
    player.setStep(keys);
    if (command == QLatin1String("solve")) {
        if (disks > ConfirmAbove && !parser.isSet(yesOption)) {
            const double moves = StandardSolution::moveCount(disks);
            if (!isatty(STDIN_FILENO))
                return fail(QStringLiteral("solving %1 disks takes %2 moves, %3; add --yes to go "
                                           "ahead")
                                    .arg(disks)
                                    .arg(moves, 0, 'f', 0)
                                    .arg(player.duration(moves + 1)),
                            Failed);
            if (!confirm(disks, player))
                return Interruption::requested() ? Interruption::ExitStatus : Failed;
        }
        return player.solve(disks);
    }
    if (command == QLatin1String("play"))
        return player.play(input, inputName, parser.isSet(strictOption));
    if (command == QLatin1String("replay"))
        return player.replay(input, inputName);
    QList<QByteArray> datagrams;
    for (const QString &datagram : arguments)
        datagrams << bytes(datagram);
    return player.send(datagrams);
}
