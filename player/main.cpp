// SPDX-License-Identifier: MIT
// towers-play: plays the Tower of Hanoi window over UDP.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <unistd.h>

#include "commandcheck.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "pace.h"
#include "player.h"
#include "protocol.h"
#include "solvertest.h"
#include "standardsolution.h"
#include "watch.h"

namespace {

const int ConfirmAbove = 20;

// What check keeps of a line: the ten bytes the window reads and the
// forty a warning quotes.
const int CheckedBytes = 64;
// How many lines before the first command check holds what it has to say
// of, so that a log that starts with the toolkit's warnings is told as a
// log alone.
const int HeldLines = 100;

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

int fail(const QString &message, int status = ExitStatus::BadInput)
{
    fprintf(stderr, "towers-play: %s\n", qPrintable(message));
    return status;
}

QString diskRange()
{
    return QStringLiteral("%1 to %2").arg(Protocol::MinDisks).arg(Protocol::MaxDisks);
}

// Descriptors 0, 1 and 2, when the program was started without them, are
// held by placeholders, so that no file or socket opened later gets one of
// their numbers: what is written to standard error must never become a
// datagram. Each placeholder is open the other way round, so that every
// read or write of it still fails as one of a closed descriptor would.
// Returns whether standard input was closed.
bool takeStandardDescriptors()
{
    bool inputClosed = false;
    for (const int descriptor : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO }) {
        if (fcntl(descriptor, F_GETFD) != -1)
            continue;
        inputClosed = inputClosed || descriptor == STDIN_FILENO;
        // The lowest free number, which is this one: those below are open.
        open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
    return inputClosed;
}

// A report that did not reach its file is no report: the last word on the
// status, once everything has been written.
int finishOutput(int status)
{
    const bool flushed = fflush(stdout) == 0;
    const int error = flushed ? EIO : errno;
    if (!flushed || ferror(stdout)) {
        fprintf(stderr, "towers-play: cannot write standard output: %s\n", strerror(error));
        if (status == ExitStatus::Done)
            status = ExitStatus::Failed;
    }
    // Nothing can say that standard error failed; the status still does.
    if ((fflush(stderr) != 0 || ferror(stderr)) && status == ExitStatus::Done)
        status = ExitStatus::Failed;
    return status;
}

// For what the toolkit writes and ends with exit() itself.
void finishOutputAtExit()
{
    if (finishOutput(ExitStatus::Done) != ExitStatus::Done)
        _exit(ExitStatus::Failed);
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

bool inputClosed = false;

// Opens FILE, or standard input for "-" or none; -1 with a message when
// it cannot be read.
int openInput(const QStringList &arguments, QString *name)
{
    if (arguments.isEmpty() || bytes(arguments.first()) == "-") {
        *name = QStringLiteral("standard input");
        if (inputClosed) {
            fail(QStringLiteral("cannot read standard input: it is closed"));
            return -1;
        }
        return STDIN_FILENO;
    }
    *name = QLatin1Char('\'') + shown(arguments.first()) + QLatin1Char('\'');
    const int file = open(bytes(arguments.first()).constData(), O_RDONLY | O_CLOEXEC);
    // A directory opens, and fails at its first read.
    char probe;
    if (file >= 0 && read(file, &probe, 0) == 0)
        return file;
    fail(QStringLiteral("cannot read %1: %2").arg(*name, QString::fromLocal8Bit(strerror(errno))));
    if (file >= 0)
        close(file);
    return -1;
}

// The terminal that --step reads its keys from and writes its prompts to,
// whatever standard input and standard error are: for play the one is the
// stream, and the other may well be a file.
FILE *openKeys()
{
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO))
        return nullptr;
    return fopen("/dev/tty", "r+");
}

// What a command was given: its own arguments and the options' values.
struct Invocation {
    QStringList arguments;
    QString host;
    quint16 port = Protocol::Port;
    int delay = 0;
    bool yes = false;
    bool strict = false;
    bool step = false;
    SolverTest::Options test;
};

enum Option {
    Host = 1,
    Port = 2,
    Delay = 4,
    Yes = 8,
    Strict = 16,
    Step = 32,
    Disks = 64,
    Timeout = 128,
    Minimum = 256,
    Show = 512,
    Window = 1024,
    KeepOutput = 2048,
    Junit = 4096,
};
const int Testing = Disks | Timeout | Minimum | Show | Window | KeepOutput | Junit;
const int Sending = Host | Port | Delay;

struct OptionName {
    Option option;
    const char *name;
};
const OptionName OptionNames[] = { { Host, "host" }, { Port, "port" },     { Delay, "delay" },
                                   { Yes, "yes" },   { Strict, "strict" }, { Step, "step" },
                                   { Disks, "disks" }, { Timeout, "timeout" },
                                   { Minimum, "minimum" }, { Show, "show" },
                                   { Window, "window" }, { KeepOutput, "keep-output" },
                                   { Junit, "junit" } };

const int DefaultDisks = 3;
const int DefaultTimeout = 60;

// The player of a command that sends: the keys of --step and the host
// resolved. Null, with the status in `status`, when either fails.
std::unique_ptr<Player> makePlayer(const Invocation &invocation, int *status)
{
    FILE *keys = nullptr;
    if (invocation.step && !(keys = openKeys())) {
        *status = fail(QStringLiteral("--step needs a terminal"));
        return nullptr;
    }
    QHostAddress host;
    QString error;
    if (!resolve(invocation.host, &host, &error)) {
        *status = fail(error, ExitStatus::Failed);
        return nullptr;
    }
    auto player = std::make_unique<Player>(host, invocation.port, invocation.delay);
    player->setStep(keys);
    return player;
}

int runSolve(const Invocation &invocation)
{
    bool ok = false;
    const int disks = invocation.arguments.size() == 1
            ? bytes(invocation.arguments.first()).toInt(&ok)
            : 0;
    if (invocation.arguments.size() != 1)
        return fail(QStringLiteral("solve takes one number of disks (%1)").arg(diskRange()));
    if (!ok || disks < Protocol::MinDisks || disks > Protocol::MaxDisks)
        return fail(QStringLiteral("'%1' is not a number of disks (%2)")
                            .arg(shown(invocation.arguments.first()), diskRange()));
    int status = ExitStatus::Done;
    const std::unique_ptr<Player> player = makePlayer(invocation, &status);
    if (!player)
        return status;
    if (disks > ConfirmAbove && !invocation.yes) {
        const double moves = StandardSolution::moveCount(disks);
        if (!isatty(STDIN_FILENO))
            return fail(QStringLiteral("solving %1 disks takes %2 moves, %3; add --yes to go "
                                       "ahead")
                                .arg(disks)
                                .arg(moves, 0, 'f', 0)
                                .arg(player->duration(moves + 1)),
                        ExitStatus::Failed);
        if (!confirm(disks, *player))
            return Interruption::requested() ? ExitStatus::Interrupted : ExitStatus::Failed;
    }
    return player->solve(disks);
}

int runSend(const Invocation &invocation)
{
    if (invocation.arguments.isEmpty())
        return fail(QStringLiteral("send needs at least one command"));
    int status = ExitStatus::Done;
    const std::unique_ptr<Player> player = makePlayer(invocation, &status);
    if (!player)
        return status;
    QList<QByteArray> datagrams;
    for (const QString &datagram : invocation.arguments)
        datagrams << bytes(datagram);
    return player->send(datagrams);
}

int runPlay(const Invocation &invocation)
{
    if (invocation.arguments.size() > 1)
        return fail(QStringLiteral("play takes at most one file"));
    QString name;
    const int input = openInput(invocation.arguments, &name);
    if (input < 0)
        return ExitStatus::BadInput;
    int status = ExitStatus::Done;
    const std::unique_ptr<Player> player = makePlayer(invocation, &status);
    if (!player)
        return status;
    return player->play(input, name, invocation.strict);
}

int runCheck(const Invocation &invocation)
{
    if (invocation.arguments.size() > 1)
        return fail(QStringLiteral("check takes at most one file"));
    QString name;
    const int input = openInput(invocation.arguments, &name);
    if (input < 0)
        return ExitStatus::BadInput;
    CommandCheck check;
    qint64 commands = 0;
    bool fine = true;
    QStringList held;
    qint64 heldLines = 0;
    const auto say = [](const QStringList &texts) {
        for (const QString &text : texts)
            printf("%s\n", qPrintable(text));
    };
    LineReader reader(input, CheckedBytes);
    LineReader::Result result;
    while ((result = reader.next()) == LineReader::Line) {
        if (reader.isSkipped())
            continue;
        const CommandCheck::Findings findings =
                check.take(reader.head(), reader.size(), reader.lineNumber());
        if (findings.logLine)
            return fail(QStringLiteral("line %1 of %2 is a line of the window's log, not a "
                                       "command: towers-play watch checks a log")
                                .arg(reader.lineNumber())
                                .arg(name));
        ++commands;
        fine = fine && findings.problems.isEmpty();
        if (!check.hasCommand() && heldLines < HeldLines) {
            held << findings.notes << findings.problems;
            ++heldLines;
            continue;
        }
        say(held);
        held.clear();
        say(findings.notes);
        say(findings.problems);
    }
    say(held);
    if (result == LineReader::Failed) {
        if (Interruption::requested())
            return fail(QStringLiteral("interrupted after line %1 of %2: the rest is not checked")
                                .arg(reader.lineNumber())
                                .arg(name),
                        ExitStatus::Interrupted);
        return fail(CommandCheck::readError(name, reader.lineNumber(), reader.error()));
    }
    printf("%s%s\n%lld %s; %s\n", fine ? "" : "\n", qPrintable(check.picture()), commands,
           commands == 1 ? "command" : "commands", qPrintable(check.summary()));
    return fine ? ExitStatus::Done : ExitStatus::Failed;
}

int runWatch(const Invocation &invocation)
{
    if (!invocation.arguments.isEmpty())
        return fail(QStringLiteral("watch reads the log on standard input and takes no file"));
    if (inputClosed)
        return fail(QStringLiteral("cannot read standard input: it is closed"));
    Watch watch(stdout, isatty(STDOUT_FILENO));
    return watch.run(STDIN_FILENO, QStringLiteral("standard input"));
}

int runReplay(const Invocation &invocation)
{
    if (invocation.arguments.size() != 1)
        return fail(QStringLiteral("replay takes one log file (- for standard input)"));
    QString name;
    const int input = openInput(invocation.arguments, &name);
    if (input < 0)
        return ExitStatus::BadInput;
    int status = ExitStatus::Done;
    const std::unique_ptr<Player> player = makePlayer(invocation, &status);
    if (!player)
        return status;
    return player->replay(input, name);
}

int runTest(const Invocation &invocation)
{
    if (invocation.arguments.isEmpty())
        return fail(QStringLiteral("test needs the solver's command after --, as in: "
                                   "towers-play test -- ./solve {}"));
    SolverTest::Options options = invocation.test;
    for (const QString &argument : invocation.arguments)
        options.command << bytes(argument);
    if (!QFileInfo(options.window).isExecutable())
        return fail(QStringLiteral("no window to test with: '%1' is not a program (see --window)")
                            .arg(options.window),
                    ExitStatus::Failed);
    SolverTest test(options);
    return test.run();
}

// The window installed beside towers-play, else the one on PATH.
QString defaultWindow()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/towers");
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("towers"));
    return found.isEmpty() ? beside : found;
}

// The commands: what each is called, the options it takes (any other is
// refused) and its line of --help, continued on lines of its own.
struct CommandEntry {
    const char *name;
    int (*run)(const Invocation &);
    int options;
    const char *synopsis;
    const char *help;
};

const CommandEntry Commands[] = {
    { "solve", runSolve, Sending | Yes | Step, "solve N",
      "restarts with N disks (%1) and plays the standard\n"
      "solution, from the left peg to the right one" },
    { "send", runSend, Sending, "send COMMAND...",
      "sends each argument as one datagram, in order\n"
      "(for instance RE5 or MV02)" },
    { "play", runPlay, Sending | Strict | Step, "play [FILE]",
      "sends the commands of FILE (or standard input), one per\n"
      "line, as they are read; warns of every line the window\n"
      "will drop or refuse" },
    { "check", runCheck, 0, "check [FILE]",
      "the same without sending: lists every problem, draws the\n"
      "final board; exit status 0 when there is none" },
    { "watch", runWatch, 0, "watch",
      "follows a window's log on standard input: the board,\n"
      "the moves against the minimum, every refusal; exit\n"
      "status 0 when nothing was refused and the last board\n"
      "is solved" },
    { "replay", runReplay, Sending | Step, "replay LOG",
      "sends again the commands a window's log records; says\n"
      "before it starts what will differ (exit status 1)" },
    { "test", runTest, Testing, "test -- SOLVER",
      "runs the command SOLVER and its arguments against a\n"
      "window of its own, headless and private to it (a\n"
      "network namespace), once per count of --disks, {} in\n"
      "an argument replaced by the count; grades each run\n"
      "from the window's log: exit status 0 when every run\n"
      "solved the board" },
};

const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &entry : Commands) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

// "solve, send, play, check, watch or replay", of the commands that take
// `options` (all of them for 0).
QString commandNames(int options = 0)
{
    QStringList names;
    for (const CommandEntry &entry : Commands) {
        if ((entry.options & options) == options)
            names << QLatin1String(entry.name);
    }
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QLatin1String(", ")) + QStringLiteral(" and ") + last;
}

QString description()
{
    QString text = QStringLiteral("Plays the towers window over UDP.\n\n");
    const int column = 18;
    for (const CommandEntry &entry : Commands) {
        QString help = QString::fromLatin1(entry.help);
        if (help.contains(QLatin1String("%1")))
            help = help.arg(diskRange());
        const QString synopsis = QLatin1String(entry.synopsis);
        text += QStringLiteral("  ") + synopsis.leftJustified(column - 3) + QLatin1Char(' ')
                + help.replace(QLatin1String("\n"),
                               QLatin1Char('\n') + QString(column, QLatin1Char(' ')))
                + QLatin1Char('\n');
    }
    return text
            + QStringLiteral("\nAn option that a command does not take is refused.\n")
            + QStringLiteral("\nExit status: 0 done; 1 failed (sending, writing the output), or "
                             "refused\nby the checks (check's problems, watch's refusals or "
                             "unsolved board,\n--strict, a replay that will differ, a declined "
                             "solve, q); 2 bad usage,\nor input that cannot be read or is not "
                             "of the kind asked for (a log\nfor check or play, nothing to "
                             "replay); 130 interrupted.\nFor test: 0 every run passed; 1 a run failed, or no network\n"
                             "namespace or window could be had; 2 bad usage.");
}

} // namespace

int main(int argc, char *argv[])
{
    inputClosed = takeStandardDescriptors();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("towers-play"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOWERS_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption hostOption(
            QStringLiteral("host"), QStringLiteral("The window's host (default 127.0.0.1)."),
            QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(
            QStringLiteral("port"),
            QStringLiteral("The window's UDP port (default %1).").arg(Protocol::Port),
            QStringLiteral("port"), QString::number(Protocol::Port));
    const QCommandLineOption delayOption(
            QStringLiteral("delay"),
            QStringLiteral("Milliseconds between the commands of %1 (default 300, at most "
                           "2147483647; 0: as fast as the window follows without losing any, "
                           "at most 5,000 a second).")
                    .arg(commandNames(Delay)),
            QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption yesOption(
            QStringLiteral("yes"),
            QStringLiteral("solve: more than %1 disks without asking first.").arg(ConfirmAbove));
    const QCommandLineOption strictOption(
            QStringLiteral("strict"),
            QStringLiteral("play: stop before the first line the window would drop or refuse, "
                           "with exit status 1."));
    const QCommandLineOption stepOption(
            QStringLiteral("step"),
            QStringLiteral("%1: at a terminal, send one command per Enter; q stops.")
                    .arg(commandNames(Step)));
    const QCommandLineOption disksOption(
            QStringLiteral("disks"),
            QStringLiteral("test: the counts of disks to run the solver with, one run each: N, "
                           "A-B or A,B,C (default %1).")
                    .arg(DefaultDisks),
            QStringLiteral("counts"), QString::number(DefaultDisks));
    const QCommandLineOption timeoutOption(
            QStringLiteral("timeout"),
            QStringLiteral("test: seconds a run's solver is given before it is ended and the run "
                           "fails (default %1).")
                    .arg(DefaultTimeout),
            QStringLiteral("seconds"), QString::number(DefaultTimeout));
    const QCommandLineOption minimumOption(
            QStringLiteral("minimum"),
            QStringLiteral("test: a board solved in more moves than the minimum fails."));
    const QCommandLineOption showOption(
            QStringLiteral("show"),
            QStringLiteral("test: show the window on the desktop instead of running it "
                           "headless."));
    const QCommandLineOption windowOption(
            QStringLiteral("window"),
            QStringLiteral("test: the window program (default: towers beside towers-play, else "
                           "on PATH)."),
            QStringLiteral("program"));
    const QCommandLineOption keepOutputOption(
            QStringLiteral("keep-output"),
            QStringLiteral("test: keep the solver's output and error for the report instead of "
                           "passing them through."));
    const QCommandLineOption junitOption(
            QStringLiteral("junit"),
            QStringLiteral("test: write a JUnit XML report to FILE."), QStringLiteral("file"));
    parser.addOptions({ hostOption, portOption, delayOption, yesOption, strictOption, stepOption,
                        disksOption, timeoutOption, minimumOption, showOption, windowOption,
                        keepOutputOption, junitOption });
    parser.addPositionalArgument(QStringLiteral("command"), commandNames().replace(
                                                                    QLatin1String(" and "),
                                                                    QLatin1String(" or ")));
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("N for solve, COMMAND... for send, FILE for "
                                                "play and check, LOG for replay, -- COMMAND... "
                                                "for test"),
                                 QStringLiteral("[arguments...]"));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    if (!parser.parse(rawArguments(argc, argv)))
        return finishOutput(fail(parser.errorText()));
    // The parser answers --help-all itself (with the toolkit's options
    // too) only when it also processes the arguments, and exits.
    if (parser.optionNames().contains(QLatin1String("help-all"))) {
        atexit(finishOutputAtExit);
        // Written whole at the exit, so that a failed write is seen with
        // its reason rather than half-way through the text.
        static char whole[1 << 16];
        if (!isatty(STDOUT_FILENO))
            setvbuf(stdout, whole, _IOFBF, sizeof whole);
        parser.process(rawArguments(argc, argv));
    }
    if (parser.isSet(helpOption)) {
        fputs(qPrintable(parser.helpText()), stdout);
        return finishOutput(ExitStatus::Done);
    }
    if (parser.isSet(versionOption)) {
        printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
               qPrintable(QCoreApplication::applicationVersion()));
        return finishOutput(ExitStatus::Done);
    }
    return finishOutput([&] {
        const QStringList positional = parser.positionalArguments();
        if (positional.isEmpty())
            return fail(QStringLiteral("missing command: solve N, send COMMAND..., play [FILE], "
                                       "check [FILE], watch, replay LOG or test -- COMMAND... (see "
                                       "--help)"));
        const CommandEntry *command = findCommand(positional.first());
        if (!command)
            return fail(QStringLiteral("unknown command '%1': %2 (see --help)")
                                .arg(shown(positional.first()),
                                     commandNames().replace(QLatin1String(" and "),
                                                            QLatin1String(" or "))));
        // An option a command does not take is refused, by every command:
        // taken silently, it would seem to have done something.
        for (const OptionName &option : OptionNames) {
            if (parser.isSet(QLatin1String(option.name)) && !(command->options & option.option))
                return fail(QStringLiteral("--%1 is for %2")
                                    .arg(QLatin1String(option.name), commandNames(option.option)));
        }

        Invocation invocation;
        invocation.arguments = positional.mid(1);
        bool ok = false;
        const uint port = parser.value(portOption).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return fail(QStringLiteral("'%1' is not a port (1 to 65535)")
                                .arg(shown(parser.value(portOption))));
        invocation.port = quint16(port);
        const qlonglong delay = bytes(parser.value(delayOption)).toLongLong(&ok);
        if (!ok || delay < 0)
            return fail(QStringLiteral("'%1' is not a delay in milliseconds")
                                .arg(shown(parser.value(delayOption))));
        if (delay > std::numeric_limits<int>::max())
            return fail(QStringLiteral("'%1' is too large a delay: at most %2 ms")
                                .arg(shown(parser.value(delayOption)))
                                .arg(std::numeric_limits<int>::max()));
        invocation.delay = int(delay);
        invocation.host = shown(parser.value(hostOption));
        invocation.yes = parser.isSet(yesOption);
        invocation.strict = parser.isSet(strictOption);
        invocation.step = parser.isSet(stepOption);
        if (command->run == runTest) {
            QString error;
            if (!SolverTest::parseDisks(shown(parser.value(disksOption)), &invocation.test.disks,
                                        &error))
                return fail(error);
            const qlonglong timeout = bytes(parser.value(timeoutOption)).toLongLong(&ok);
            if (!ok || timeout < 1 || timeout > 86400)
                return fail(QStringLiteral("'%1' is not a timeout in seconds (1 to 86400)")
                                    .arg(shown(parser.value(timeoutOption))));
            invocation.test.timeoutMs = int(timeout * 1000);
            invocation.test.minimum = parser.isSet(minimumOption);
            invocation.test.show = parser.isSet(showOption);
            invocation.test.keepOutput = parser.isSet(keepOutputOption);
            invocation.test.junit = shown(parser.value(junitOption));
            invocation.test.window = parser.isSet(windowOption)
                    ? shown(parser.value(windowOption))
                    : defaultWindow();
        }

        Interruption::catchInterrupt();
        return command->run(invocation);
    }());
}
