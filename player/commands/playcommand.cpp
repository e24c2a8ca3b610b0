// SPDX-License-Identifier: MIT
#include "playcommand.h"

#include "commandcheck.h"
#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "messages.h"
#include "sender.h"

#include <QCommandLineParser>

#include <unistd.h>

namespace {

// A line of a stream keeps what the window reads and what a warning
// quotes; play sends that much of a longer line (the window reads ten
// bytes of it all the same).
const int KeptBytes = 64;

} // namespace

PlayCommand::PlayCommand()
    : SendingCommand(QStringLiteral("play"), QStringLiteral("play [FILE]"),
                     QStringLiteral("sends the commands of FILE (or standard input), one per line, "
                                    "as they are read; warns of every line the window will drop "
                                    "or refuse"),
                     SendingOptions::WithStep)
{
}

QString PlayCommand::argumentsHelp() const
{
    return CommandLine::streamHelp();
}

QList<QCommandLineOption> PlayCommand::ownOptions() const
{
    return { strict };
}

// openStream() also fills inputName, which the messages of send() quote. A negative descriptor is
// a failure to open and ends the command before anything is sent.
int PlayCommand::readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    stopAtProblem = parser.isSet(strict);
    input = CommandLine::openStream(name(), arguments, &inputName);
    return input < 0 ? int(ExitStatus::BadInput) : int(ExitStatus::Done);
}

// Reads, checks and sends one line at a time, until input ends, a send does not succeed, or a
// check stops it. Lines already sent stay sent, so the closing summary is printed for a partial
// run too.
int PlayCommand::send(Sender &sender)
{
    // Commands typed at the terminal: a progress line there would run
    // into what is typed.
    if (isatty(input))
        sender.setTerminal(false);
    CommandCheck check;
    Sender::Outcome outcome = Sender::Sent;
    bool refusedByCheck = false;
    bool log = false;
    LineReader reader(input, KeptBytes);
    LineReader::Result result = LineReader::End;
    // The outcome is tested before next() is called, so no further line is consumed after a send
    // that did not succeed.
    while (outcome == Sender::Sent && (result = reader.next()) == LineReader::Line) {
        if (reader.isSkipped())
            continue;
        // The model takes a line once it is sent: the summary counts what
        // reached the socket, whatever stops the run before.
        CommandCheck checked = check;
        const CommandCheck::Findings findings =
                checked.checkLine(reader.head(), reader.size(), reader.lineNumber());
        // Tested before sending, so nothing of a log line reaches the window; `outcome` stays Sent
        // and `log` carries the reason to the end.
        if (findings.logLine) {
            sender.clearProgress();
            Messages::say(QStringLiteral("line %1 of %2 is a line of the window's log, not a "
                                         "command: towers-play watch follows a log, and "
                                         "towers-play replay sends it again")
                                  .arg(reader.lineNumber())
                                  .arg(inputName));
            log = true;
            break;
        }
        if (!findings.problems.isEmpty() || !findings.notes.isEmpty())
            sender.clearProgress();
        for (const QString &text : findings.notes + findings.problems)
            Messages::say(text);
        // Notes alone never stop the run, and without --strict a line with problems is still sent
        // after its warning.
        if (!findings.problems.isEmpty() && stopAtProblem) {
            Messages::say(QStringLiteral("stopped before line %1 (--strict)")
                                  .arg(reader.lineNumber()));
            refusedByCheck = true;
            break;
        }
        outcome = sender.send(reader.head());
        // If three lines are sent and the fourth fails, the copy that took the fourth is dropped
        // and the summary describes three.
        if (outcome == Sender::Sent)
            check = checked;
    }
    const bool readFailed = outcome == Sender::Sent && !log && !refusedByCheck
            && result == LineReader::Failed;
    // A read that fails once an interruption was requested counts as the interruption, not as bad
    // input. This has to be settled before finish(), which is told the outcome.
    if (readFailed && Interruption::requested())
        outcome = Sender::Interrupted;
    int status = sender.finish(outcome);
    if (outcome == Sender::Refused || outcome == Sender::SendFailed)
        return status;
    if (readFailed && outcome == Sender::Sent) {
        Messages::say(Messages::readError(inputName, reader.lineNumber(), reader.error()));
        status = ExitStatus::BadInput;
    }
    Messages::say(QStringLiteral("%1%2 sent; %3")
                          .arg(QLatin1String(Sender::summaryPrefix(outcome)),
                               Messages::count(sender.sent(), "command", "commands"),
                               check.summary()));
    // A status other than Done from finish() or the read error is kept; only a run otherwise fine
    // takes the status of the log line or of --strict.
    if (log && status == ExitStatus::Done)
        return ExitStatus::BadInput;
    return refusedByCheck && status == ExitStatus::Done ? int(ExitStatus::Failed) : status;
}
