// SPDX-License-Identifier: MIT
// towers-play: plays the Tower of Hanoi window over UDP.

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "checkcommand.h"
#include "commandline.h"
#include "gradecommand.h"
#include "playcommand.h"
#include "replaycommand.h"
#include "sendcommand.h"
#include "solvecommand.h"
#include "testcommand.h"
#include "watchcommand.h"
#include "exitstatus.h"
#include "interruption.h"
#include "messages.h"

namespace {

using Commands = std::vector<std::unique_ptr<Subcommand>>;

// Every command, in the order --help gives them.
Commands allCommands()
{
    Commands commands;
    commands.push_back(std::make_unique<SolveCommand>());
    commands.push_back(std::make_unique<SendCommand>());
    commands.push_back(std::make_unique<PlayCommand>());
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<WatchCommand>());
    commands.push_back(std::make_unique<ReplayCommand>());
    commands.push_back(std::make_unique<TestCommand>());
    commands.push_back(std::make_unique<GradeCommand>());
    return commands;
}

// "a, b and c": `words` joined with `last` before the last one.
QString joined(QStringList words, const char *last)
{
    const QString end = words.takeLast();
    return words.isEmpty() ? end : words.join(QLatin1String(", ")) + QLatin1String(last) + end;
}

// "solve, send, play and replay": the names of those `commands` that
// `wanted` picks, joined with `last` before the last one.
template<typename Wanted>
QString names(const Commands &commands, Wanted wanted, const char *last = " and ")
{
    QStringList picked;
    for (const auto &command : commands) {
        if (wanted(*command))
            picked << command->name();
    }
    return joined(picked, last);
}

QString allNames(const Commands &commands, const char *last)
{
    return names(commands, [](const Subcommand &) { return true; }, last);
}

// "solve N, send COMMAND..., ... or grade SOLVER...": every command in the
// form its --help gives.
QString allSynopses(const Commands &commands)
{
    QStringList forms;
    for (const auto &command : commands)
        forms << command->synopsis();
    return joined(forms, " or ");
}

const char *const ExitStatuses =
        "Exit status: 0 done; 1 failed (sending, writing the output), or refused\n"
        "by the checks (check's problems, watch's refusals or unsolved board,\n"
        "--strict, a replay that will differ, a declined solve, q); 2 bad usage,\n"
        "or input that cannot be read or is not of the kind asked for (a log\n"
        "for check or play, nothing to replay); 130 interrupted.\n"
        "For test and grade: 0 every run passed; 1 a run failed, or no network\n"
        "namespace or window could be had; 2 bad usage.";

// `text` broken at its spaces into lines of at most `width` columns,
// each after the first indented by `indent`.
QString wrapped(const QString &text, int width, int indent)
{
    QString result;
    int lineStart = 0;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        if (result.size() > lineStart && result.size() - lineStart + 1 + word.size() > width) {
            result += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            lineStart = int(result.size());
        } else if (result.size() > lineStart) {
            result += QLatin1Char(' ');
        }
        result += word;
    }
    return result;
}

const int HelpWidth = 79;

// The commands, each with its purpose, for towers-play --help.
QString overview(const Commands &commands)
{
    const int column = 18;
    QString text = QStringLiteral("Plays the towers window over UDP.\n\n");
    for (const auto &command : commands) {
        text += QStringLiteral("  ") + command->synopsis().leftJustified(column - 3)
                + QLatin1Char(' ') + wrapped(command->purpose(), HelpWidth - column, column)
                + QLatin1Char('\n');
    }
    return text + QStringLiteral("\ntowers-play COMMAND --help lists the options of COMMAND.\n\n")
            + QLatin1String(ExitStatuses);
}

// Descriptors 0, 1 and 2, when the program was started without them, are
// held by placeholders, so that no file or socket opened later gets one of
// their numbers: what is written to standard error must never become a
// datagram. Each placeholder is open the other way round, so that every
// read or write of it still fails as one of a closed descriptor would.
// Returns whether standard input was closed.
bool holdStandardDescriptors()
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
        Messages::say(QStringLiteral("cannot write standard output: %1")
                              .arg(QString::fromLocal8Bit(strerror(error))));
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

// The command the arguments name: the first argument that is a command's
// word, before any "--". Its options are known only once it is found,
// so that an option's value cannot yet be told from the word.
Subcommand *findCommand(const QStringList &arguments, const Commands &commands)
{
    for (int i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        for (const auto &command : commands) {
            if (arguments[i] == command->name())
                return command.get();
        }
    }
    return nullptr;
}

// The parser's own answers: --help-all (with the toolkit's options), which
// it gives only while it processes the arguments, and exits.
void answerHelpAll(QCommandLineParser &parser, const QStringList &arguments)
{
    if (!parser.optionNames().contains(QLatin1String("help-all")))
        return;
    atexit(finishOutputAtExit);
    // Written whole at the exit, so that a failed write is seen with its
    // reason rather than half-way through the text.
    static char whole[1 << 16];
    if (!isatty(STDOUT_FILENO))
        setvbuf(stdout, whole, _IOFBF, sizeof whole);
    parser.process(arguments);
}

// An option of another command, or none of any.
int unknownOption(const QCommandLineParser &parser, const Commands &commands)
{
    const QString option = parser.unknownOptionNames().value(0);
    const auto takers = [&](const Subcommand &command) { return command.takesOption(option); };
    for (const auto &command : commands) {
        if (!option.isEmpty() && takers(*command))
            return Messages::fail(
                    QStringLiteral("--%1 is for %2").arg(option, names(commands, takers)),
                    ExitStatus::BadInput);
    }
    return Messages::fail(parser.errorText(), ExitStatus::BadInput);
}

int runCommand(const QStringList &arguments)
{
    const Commands commands = allCommands();
    Subcommand *command = findCommand(arguments, commands);

    QCommandLineParser parser;
    if (command) {
        parser.setApplicationDescription(
                wrapped(QStringLiteral("towers-play %1: %2.").arg(command->synopsis(),
                                                                  command->purpose()),
                        HelpWidth, 0));
        parser.addPositionalArgument(command->name(), command->argumentsHelp(),
                                     command->usage());
        parser.addOptions(command->options());
    } else {
        parser.setApplicationDescription(overview(commands));
        parser.addPositionalArgument(QStringLiteral("command"), allNames(commands, " or "));
        parser.addPositionalArgument(QStringLiteral("arguments"),
                                     QStringLiteral("the command's own (see towers-play COMMAND "
                                                    "--help)"),
                                     QStringLiteral("[arguments...]"));
    }
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    const bool parsed = parser.parse(arguments);
    answerHelpAll(parser, arguments);
    if (!parsed)
        return unknownOption(parser, commands);
    if (parser.isSet(helpOption)) {
        fputs(qPrintable(parser.helpText()), stdout);
        return ExitStatus::Done;
    }
    if (parser.isSet(versionOption)) {
        printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
               qPrintable(QCoreApplication::applicationVersion()));
        return ExitStatus::Done;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return Messages::fail(QStringLiteral("missing command: %1 (see --help)")
                                      .arg(allSynopses(commands)),
                              ExitStatus::BadInput);
    // The word found was an option's value, and the command is another.
    if (!command || positional.first() != command->name())
        return Messages::fail(QStringLiteral("unknown command '%1': %2 (see --help)")
                                      .arg(CommandLine::shown(positional.first()),
                                           allNames(commands, " or ")),
                              ExitStatus::BadInput);
    if (const int status = command->readArguments(parser, positional.mid(1)))
        return status;
    Interruption::catchInterrupt();
    return command->run();
}

} // namespace

int main(int argc, char *argv[])
{
    CommandLine::setInputClosed(holdStandardDescriptors());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("towers-play"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOWERS_VERSION));
    const int status = finishOutput(runCommand(CommandLine::arguments(argc, argv)));
    if (status == ExitStatus::Interrupted)
        Interruption::endBySignal();
    return status;
}
