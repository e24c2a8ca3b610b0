// SPDX-License-Identifier: MIT
#include "replaycommand.h"

#include "command.h"
#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "logfollower.h"
#include "messages.h"
#include "sender.h"

#include <QHash>
#include <QList>

namespace {

// What a replay sends, worked out from the log before anything goes, so
// that the length of the game is known and all that the replay cannot
// give back is said before it starts.
struct Replay {
    // In log order. The index of a datagram here is also the key of its note in `standIns`.
    QList<QByteArray> datagrams;
    QHash<int, QString> standIns; // notes on the refused moves sent for refusals
    // Set by a stray move or by a move before any restart. It never stops the sending, but it
    // turns a Done status into Failed at the end.
    bool differs = false;
    // Lines of the window's log for which the follower gave no datagram: each is reported while
    // reading and left out of what is sent.
    int lost = 0;
    // Lines classed as LogLine::Other. They are skipped and named in the summary, and do not
    // change the exit status.
    int others = 0;
    qint64 lines = 0;
    bool commands = false; // a line the window takes as a command
};

// Reads the log into `replay`; the status of a log that cannot be read,
// or Done.
int readLog(int input, const QString &name, Replay *replay)
{
    LogFollower follower;
    LineReader reader(input, LogFollower::KeptBytes);
    LineReader::Result result = LineReader::End;
    // Any result but Line ends the loop. Of those only Failed is an error, so an empty log leaves
    // with Done and send() judges what was found.
    while ((result = reader.next()) == LineReader::Line) {
        // Such a line counts neither in `lines` nor in `others`, and the follower does not see it.
        if (reader.isSkipped())
            continue;
        ++replay->lines;
        // The follower is given lines of every kind, in log order, before any is sorted out below:
        // the stray flag and the restart tally depend on what it has followed so far.
        const LogFollower::Event event = follower.followLine(reader.head(), reader.size());
        if (event.line.kind == LogLine::Other) {
            ++replay->others;
            // One line that decodes as a command is enough, and later lines do not clear it.
            // send() looks at it only when there is nothing to replay, to choose the message.
            replay->commands = replay->commands
                    || Command::decode(reader.head()).kind != Command::None;
            continue;
        }
        const QByteArray datagram = follower.datagramFor(event);
        // A lost line leaves here, so it adds no datagram and never reaches the two checks that
        // set `differs`.
        if (datagram.isEmpty()) {
            ++replay->lost;
            Messages::say(QStringLiteral("%1: no datagram makes the window write it again")
                                  .arg(Messages::quoted(event.line.line)));
            continue;
        }
        // The key is the size before the append at the end of the loop, which is the index this
        // datagram is about to get: with 4 datagrams queued, the note goes under 4.
        if (event.line.kind == LogLine::Refusal)
            replay->standIns.insert(int(replay->datagrams.size()),
                                    QStringLiteral("a move the window refuses, for the refusal "
                                                   "of line %1")
                                            .arg(reader.lineNumber()));
        // The move is queued all the same. This is said for each stray line, unlike the warning
        // below, which can come once at most.
        if (event.stray) {
            replay->differs = true;
            Messages::say(QStringLiteral("%1: the board as the log has it so far holds no such "
                                         "move; the replay will differ from here on")
                                  .arg(Messages::quoted(event.line.line)));
        }
        // The empty list limits this to the first datagram of the replay, and `differs` keeps it
        // quiet when that same move was just reported as stray.
        if (!follower.verdict().tally.hasRestarted() && !replay->differs
            && replay->datagrams.isEmpty()) {
            replay->differs = true;
            Messages::say(QStringLiteral("line %1: a move before any restart: the replay plays "
                                         "on whatever board the window has, and gives the same "
                                         "game only in a window just started (%2 disks)")
                                  .arg(reader.lineNumber())
                                  .arg(Protocol::StartingDisks));
        }
        replay->datagrams << datagram;
    }
    if (result != LineReader::Failed)
        return ExitStatus::Done;
    // An interruption can surface as a failed read too, so it is told apart before the read error
    // is reported. Either way send() returns before its first datagram.
    if (Interruption::requested())
        return Messages::fail(QStringLiteral("interrupted while reading %1: nothing sent")
                                      .arg(name),
                              ExitStatus::Interrupted);
    return Messages::fail(Messages::readError(name, reader.lineNumber(), reader.error()),
                          ExitStatus::BadInput);
}

} // namespace

ReplayCommand::ReplayCommand()
    : SendingCommand(QStringLiteral("replay"), QStringLiteral("replay LOG"),
                     QStringLiteral("sends again the commands a window's log records; says before "
                                    "it starts what will differ (exit status 1)"),
                     SendingOptions::WithStep)
{
}

QString ReplayCommand::argumentsHelp() const
{
    return QStringLiteral("LOG: a window's log; standard input for -.");
}

// Opens the log while the arguments are read, so a file that cannot be opened ends the command
// before any sender is made. A negative descriptor is the failure.
int ReplayCommand::readOwnArguments(const QCommandLineParser &, const QStringList &arguments)
{
    if (arguments.size() != 1)
        return Messages::fail(QStringLiteral("replay takes one log file (- for standard input)"),
                              ExitStatus::BadInput);
    input = CommandLine::openInput(arguments, &inputName);
    return input < 0 ? int(ExitStatus::BadInput) : int(ExitStatus::Done);
}

// Reads the whole log, then sends its datagrams until one has an outcome other than Sent. A replay
// that went out completely still returns Failed when lines were lost or the game may differ.
int ReplayCommand::send(Sender &sender)
{
    Replay replay;
    if (const int status = readLog(input, inputName, &replay))
        return status;
    // A log whose lines were all lost passes this test: with 3 lost and no datagram, the loop
    // below sends nothing, and the summary still tells of the 3 lines.
    if (replay.datagrams.isEmpty() && replay.lost == 0) {
        const QString what = replay.lines == 0
                ? QStringLiteral("%1 is empty").arg(inputName)
                : replay.commands ? QStringLiteral("%1 is a stream of commands, not a window's "
                                                   "log: towers-play play sends it")
                                            .arg(inputName)
                                  : QStringLiteral("%1 holds no line of the window's log")
                                            .arg(inputName);
        return Messages::fail(QStringLiteral("nothing to replay: %1").arg(what),
                              ExitStatus::BadInput);
    }

    const double total = replay.datagrams.size();
    sender.setTotal(total);
    sender.announce(total, "command", "commands");
    // Starts as Sent so that the loop can begin, and so that an empty list reaches finish() as a
    // normal end.
    Sender::Outcome outcome = Sender::Sent;
    // value(i) gives an empty note for a datagram that does not stand in for a refusal.
    for (int i = 0; i < replay.datagrams.size() && outcome == Sender::Sent; ++i)
        outcome = sender.send(replay.datagrams[i], replay.standIns.value(i));
    const int status = sender.finish(outcome);
    // These two outcomes end without the summary; an interrupted or stopped replay still gets one.
    if (outcome == Sender::Refused || outcome == Sender::SendFailed)
        return status;
    QString summary = QStringLiteral("%1 of %2 sent")
                              .arg(sender.sent(), 0, 'f', 0)
                              .arg(Messages::count(total, "command", "commands"));
    if (replay.others > 0)
        summary += QStringLiteral("; %1 not the window's skipped")
                           .arg(Messages::count(replay.others, "line", "lines"));
    if (replay.lost > 0)
        summary += QStringLiteral("; %1 could not be replayed")
                           .arg(Messages::count(replay.lost, "line", "lines"));
    if (replay.differs)
        summary += QStringLiteral("; the game may differ from the log's");
    Messages::say(QLatin1String(Sender::summaryPrefix(outcome)) + summary);
    // What the log lacks only replaces Done: with 5 of 5 sent and 1 line lost the status is
    // Failed, while any other status from finish() is kept.
    return status == ExitStatus::Done && (replay.lost > 0 || replay.differs)
            ? int(ExitStatus::Failed)
            : status;
}
