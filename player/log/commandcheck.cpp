// SPDX-License-Identifier: MIT
#include "commandcheck.h"

#include "boardtext.h"
#include "command.h"
#include "logfollower.h"
#include "messages.h"
#include "protocol.h"

namespace {

QString refusal(BoardModel::MoveResult result, const Command &command)
{
    // Moved has no text and falls through to the empty string; moveProblems() asks only about the
    // other results.
    switch (result) {
    case BoardModel::SourceEmpty:
        return QStringLiteral("the window will refuse it: peg %1 is empty").arg(command.source);
    case BoardModel::OntoNarrower:
        return QStringLiteral("the window will refuse it: the top disk of peg %1 would land on "
                              "the narrower top disk of peg %2")
                .arg(command.source)
                .arg(command.destination);
    case BoardModel::SamePeg:
        return QStringLiteral("the window will refuse it: source and destination are the same "
                              "peg");
    case BoardModel::Moved:
        break;
    }
    return QString();
}

// A line of the stream, and the label its findings start with. The label
// is made only for the lines that have something to say: most have not,
// and it takes more than the rest of the check of a line.
struct StreamLine {
    // A reference, not a copy: a StreamLine may live only as long as the bytes handed to
    // checkLine().
    const QByteArray &head;
    qint64 size;
    qint64 number;
    qint64 commandSize; // without a carriage return at its end

    QString where() const
    {
        return QStringLiteral("line %1: %2: ").arg(number).arg(Messages::quoted(head, size));
    }
};

QStringList restartProblems(const Command &restart, const StreamLine &line)
{
    // Length is looked at first and reported alone. Such a line also has bytes after its command,
    // and a second finding would tell the same thing twice.
    if (line.size > Protocol::ReceiveSize)
        return { line.where()
                 + QStringLiteral("longer than the %1 bytes the window reads; it reads %2")
                           .arg(Protocol::ReceiveSize)
                           .arg(Messages::quoted(line.head.left(Protocol::ReceiveSize))) };
    // Measured against commandSize, so a lone carriage return is not taken for text after the
    // command; checkLine() reports that by itself.
    if (restart.actedOn < line.commandSize)
        return { line.where()
                 + QStringLiteral("text after the command: the window restarts with %1 disks "
                                  "and ignores the rest")
                           .arg(restart.count) };
    return {};
}

QStringList moveProblems(const Command &move, BoardModel::MoveResult result,
                         const StreamLine &line)
{
    QStringList problems;
    // Both findings can apply to one line: the window cuts off the rest and may still refuse the
    // move that is left.
    if (move.actedOn < line.commandSize)
        problems << line.where()
                        + QStringLiteral("text after the command: the window carries out %1 and "
                                         "ignores the rest")
                                  .arg(Messages::quoted(line.head.left(move.actedOn)));
    if (result != BoardModel::Moved)
        problems << line.where() + refusal(result, move);
    return problems;
}

} // namespace

CommandCheck::Findings CommandCheck::checkLine(const QByteArray &head, qint64 size,
                                               qint64 lineNumber)
{
    Findings findings;
    // A log handed over for a stream of commands: every line of it would
    // be a warning, and its restarts would be carried out.
    if (!commandSeen && LogFollower::parse(head, size).kind != LogLine::Other) {
        // Returns before anything is decoded or played, so the tally stays untouched. commandSeen
        // stays false too, and the next line is tested for a log line again.
        findings.logLine = true;
        return findings;
    }
    // A line end of another system leaves its carriage return on the
    // line, and inside the bytes the window logs.
    const bool carriageReturn = size <= Protocol::ReceiveSize && head.endsWith('\r');
    // A line of 4 bytes and a carriage return has size 5 and commandSize 4. In a line longer than
    // the window reads, a carriage return at the end is never received, so there the two sizes are
    // equal.
    const StreamLine line{ head, size, lineNumber, carriageReturn ? size - 1 : size };
    const Command decoded = Command::decode(head);
    switch (decoded.kind) {
    case Command::Restart:
        commandSeen = true;
        findings.problems << restartProblems(decoded, line);
        // Played even when the line has problems, since the window restarts all the same and later
        // moves must be judged on the new board.
        tally.restart(decoded.count);
        break;
    case Command::Move:
        commandSeen = true;
        // Said once for the whole stream, and only if a move comes while the tally has seen no
        // restart.
        if (!tally.hasRestarted() && !toldOfStartingBoard) {
            toldOfStartingBoard = true;
            findings.notes << QStringLiteral("line %1: no restart before the first move: the "
                                             "check assumes the window's starting board of %2 "
                                             "disks; a restart at the start makes it exact")
                                      .arg(lineNumber)
                                      .arg(Protocol::StartingDisks);
        }
        // tally.move() plays the move as well as judging it, so it must run exactly once per line
        // and in stream order: each result depends on the board the lines before it left.
        findings.problems << moveProblems(
                decoded, tally.move(decoded.source, decoded.destination), line);
        break;
    case Command::BadMove:
        // A bad move still counts as a command: hasCommand() turns true, and from here on no line
        // is taken for a log line. A line that is no command at all leaves commandSeen as it was.
        commandSeen = true;
        findings.problems << line.where()
                        + QStringLiteral("a move with a bad peg digit (pegs are 0, 1 and 2); the "
                                         "window drops it without a word");
        // A dropped line never reaches the window's log, so the finding about a carriage return
        // below would be untrue for it.
        return findings;
    case Command::None:
        findings.problems << line.where()
                        + QStringLiteral("not a command the window understands; it drops it "
                                         "without a word");
        return findings;
    }
    if (carriageReturn)
        findings.problems << line.where()
                        + QStringLiteral("ends in a carriage return (a line end of another "
                                         "system): the window logs it inside its line");
    return findings;
}

QString CommandCheck::summary() const
{
    // Only the tally is filled in, as a copy; the other fields keep their defaults. The check
    // itself is unchanged, so a summary can be taken at any point of the stream.
    Verdict verdict;
    verdict.tally = tally;
    return verdict.summary();
}

QString CommandCheck::picture() const
{
    // The drawing grows with the board: with 3 disks on the tallest peg it takes 6 lines, four for
    // the pegs, one for the base and one for the labels.
    return BoardText::drawing(tally.board());
}
