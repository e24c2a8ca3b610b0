// SPDX-License-Identifier: MIT
#include "solvecommand.h"

#include "command.h"
#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "messages.h"
#include "sender.h"
#include "protocol.h"
#include "standardsolution.h"

#include <QCommandLineParser>

#include <unistd.h>

namespace {

// Longer solves are asked about first: 21 disks take days at the default
// pace.
const int ConfirmAbove = 20;

// The help and the error messages take the range from the constants that readOwnArguments()
// checks, so they cannot drift apart.
QString diskRange()
{
    return QStringLiteral("%1 to %2").arg(Protocol::MinDisks).arg(Protocol::MaxDisks);
}

// Only y or yes, in either case, goes ahead. An empty line, any other word, the end of input or a
// read error counts as no.
bool confirm(int disks, const Sender &sender)
{
    // The time covers one datagram more than the moves, for the restart. 21 disks make 2097151
    // moves, about a week at 300 ms each.
    fprintf(stderr, "Solving %d disks takes %.0f moves, %s. Go on? [y/N] ", disks,
            StandardSolution::moveCount(disks),
            qPrintable(sender.duration(StandardSolution::moveCount(disks) + 1)));
    fflush(stderr);
    // Null makes getline() allocate the buffer, which has to be freed even when the read fails.
    char *line = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&line, &capacity, stdin);
    // The length is -1 at the end of input or on an error, so it is tested before it is used as a
    // size. Trimming removes the newline that getline() keeps.
    const QByteArray answer = length > 0 ? QByteArray(line, int(length)).trimmed().toLower()
                                         : QByteArray();
    free(line);
    // No Enter ended the prompt's line, so it is ended here before anything else is written.
    if (length <= 0)
        fputc('\n', stderr);
    return answer == "y" || answer == "yes";
}

} // namespace

SolveCommand::SolveCommand()
    : SendingCommand(QStringLiteral("solve"), QStringLiteral("solve N"),
                     QStringLiteral("restarts with N disks (%1) and plays the standard solution, "
                                    "from the left peg to the right one")
                             .arg(diskRange()),
                     SendingOptions::WithStep)
{
}

QString SolveCommand::argumentsHelp() const
{
    return QStringLiteral("N: the number of disks, %1.").arg(diskRange());
}

QList<QCommandLineOption> SolveCommand::ownOptions() const
{
    return { yes };
}

int SolveCommand::readOwnArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    confirmed = parser.isSet(yes);
    if (arguments.size() != 1)
        return Messages::fail(QStringLiteral("solve takes one number of disks (%1)")
                                      .arg(diskRange()),
                              ExitStatus::BadInput);
    bool ok = false;
    disks = CommandLine::bytes(arguments.first()).toInt(&ok);
    // Both limits are allowed. `ok` is tested first because a failed conversion gives 0.
    if (!ok || disks < Protocol::MinDisks || disks > Protocol::MaxDisks)
        return Messages::fail(QStringLiteral("'%1' is not a number of disks (%2)")
                                      .arg(CommandLine::shown(arguments.first()), diskRange()),
                              ExitStatus::BadInput);
    return ExitStatus::Done;
}

// Asks first if the solve is long, then sends the restart and the moves as one sequence that ends
// at the first outcome other than Sent.
int SolveCommand::send(Sender &sender)
{
    const double moves = StandardSolution::moveCount(disks);
    // 20 disks start without a question, 21 need an answer or --yes.
    if (disks > ConfirmAbove && !confirmed) {
        // Nobody can answer when standard input is not a terminal, so the solve ends here instead
        // of reading an answer from a pipe or file.
        if (!isatty(STDIN_FILENO))
            return Messages::fail(QStringLiteral("solving %1 disks takes %2 moves, %3; add --yes "
                                                 "to go ahead")
                                          .arg(disks)
                                          .arg(moves, 0, 'f', 0)
                                          .arg(sender.duration(moves + 1)),
                                  ExitStatus::Failed);
        // An interruption at the prompt also comes back as no; the status tells it from a real
        // refusal.
        if (!confirm(disks, sender))
            return Interruption::requested() ? ExitStatus::Interrupted : ExitStatus::Failed;
    }

    // The restart counts as one command: 3 disks make 7 moves and a total of 8.
    sender.setTotal(moves + 1, true);
    if (sender.secondsFor(moves + 1) > 60)
        Messages::say(QStringLiteral("%1, %2").arg(Messages::moves(moves),
                                                   sender.duration(moves + 1)));
    // The solution is worked out for a full left peg, so the restart has to go first, and no move
    // follows if it was not sent.
    Sender::Outcome outcome = sender.send(Command::restart(disks));
    if (outcome == Sender::Sent)
        StandardSolution::play(disks, 0, 2, [&](int source, int destination) {
            outcome = sender.send(Command::move(source, destination));
            return outcome == Sender::Sent;
        });
    int status = sender.finish(outcome);
    // A complete solve at a terminal also ends without the summary below.
    if (outcome == Sender::Refused || outcome == Sender::SendFailed
        || (outcome == Sender::Sent && sender.isTerminal()))
        return status;
    // sent() includes the restart, so one is taken off for the moves. The lower bound of 0 covers
    // a solve that ended before the restart went.
    Messages::say(QStringLiteral("%1%2 of %3 moves sent in %4 s")
                          .arg(QLatin1String(Sender::summaryPrefix(outcome)))
                          .arg(qMax(0.0, sender.sent() - 1), 0, 'f', 0)
                          .arg(moves, 0, 'f', 0)
                          .arg(sender.elapsedSeconds(), 0, 'f', 1));
    return status;
}
