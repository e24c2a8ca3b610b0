// SPDX-License-Identifier: MIT
#include "checkcommand.h"

#include "commandcheck.h"
#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "messages.h"

#include <cstdio>

namespace {

// What check keeps of a line: the ten bytes the window reads and the
// forty a warning quotes.
const int CheckedBytes = 64;
// How many lines before the first command check holds what it has to say
// of, so that a log that starts with the toolkit's warnings is told as a
// log alone.
const int HeldLines = 100;

void print(const QStringList &texts)
{
    for (const QString &text : texts)
        printf("%s\n", qPrintable(text));
}

} // namespace

CheckCommand::CheckCommand()
    : Subcommand(QStringLiteral("check"), QStringLiteral("check [FILE]"),
                 QStringLiteral("checks a stream of commands as play would, without sending: lists "
                                "every problem, draws the final board; exit status 0 when there is "
                                "none"))
{
}

QString CheckCommand::argumentsHelp() const
{
    return CommandLine::streamHelp();
}

int CheckCommand::readArguments(const QCommandLineParser &, const QStringList &arguments)
{
    // A negative input means that openStream() has already said why, so just the status is left to
    // give. The name is kept for the messages of run().
    input = CommandLine::openStream(name(), arguments, &inputName);
    return input < 0 ? int(ExitStatus::BadInput) : int(ExitStatus::Done);
}

// Plays the stream line by line through one CommandCheck, so the order of lines matters, and
// prints findings as it goes. Problems decide the exit status; notes do not. An empty stream has
// no problems and ends with Done.
int CheckCommand::run()
{
    CommandCheck check;
    qint64 commands = 0;
    bool fine = true;
    QStringList held;
    qint64 heldLines = 0;
    LineReader reader(input, CheckedBytes);
    LineReader::Result result;
    while ((result = reader.next()) == LineReader::Line) {
        if (reader.isSkipped())
            continue;
        const CommandCheck::Findings findings =
                check.checkLine(reader.head(), reader.size(), reader.lineNumber());
        // Returns without printing what is held: warnings about the lines before it would only
        // hide that the whole input is a log.
        if (findings.logLine)
            return Messages::fail(QStringLiteral("line %1 of %2 is a line of the window's log, "
                                                 "not a command: towers-play watch checks a log")
                                          .arg(reader.lineNumber())
                                          .arg(inputName),
                                  ExitStatus::BadInput);
        ++commands;
        fine = fine && findings.problems.isEmpty();
        // The line that brings the first command falls through, so held findings come out before
        // its own and the order of the stream is kept. heldLines is not reset: from the 101st line
        // on, findings are printed at once even if no command has come.
        if (!check.hasCommand() && heldLines < HeldLines) {
            held << findings.notes << findings.problems;
            ++heldLines;
            continue;
        }
        print(held);
        held.clear();
        print(findings.notes);
        print(findings.problems);
    }
    // Still holds something when the stream ended, or failed, before a command or the hundredth
    // line; without this those findings would be lost.
    print(held);
    if (result == LineReader::Failed) {
        // An interruption is looked for only after a failed read, so one that comes when the
        // stream has already been read to its end does not discard the result.
        if (Interruption::requested())
            return Messages::fail(QStringLiteral("interrupted after line %1 of %2: the rest is "
                                                 "not checked")
                                          .arg(reader.lineNumber())
                                          .arg(inputName),
                                  ExitStatus::Interrupted);
        return Messages::fail(Messages::readError(inputName, reader.lineNumber(), reader.error()),
                              ExitStatus::BadInput);
    }
    // The blank line sets the drawing apart from the problems listed above it.
    printf("%s%s\n%s; %s\n", fine ? "" : "\n", qPrintable(check.picture()),
           qPrintable(Messages::count(double(commands), "command", "commands")),
           qPrintable(check.summary()));
    return fine ? ExitStatus::Done : ExitStatus::Failed;
}
