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

} // namespace

CommandCheck::Findings CommandCheck::checkLine(const QByteArray &head, qint64 size, qint64 lineNumber)
{
    // Most lines have nothing to say: their label is made only for those
    // that have, as it takes more than the rest of the check of a line.
    const auto where = [&] {
        return QStringLiteral("line %1: %2: ").arg(lineNumber).arg(Messages::quoted(head, size));
    };
    Findings findings;
    // A log handed over for a stream of commands: every line of it would
    // be a warning, and its restarts would be carried out.
    if (!commandSeen && LogFollower::parse(head, size).kind != LogLine::Other) {
        findings.logLine = true;
        return findings;
    }
    // A line end of another system leaves its carriage return on the
    // line, and inside the bytes the window logs.
    const bool carriageReturn = size <= Protocol::ReceiveSize && head.endsWith('\r');
    const qint64 commandSize = carriageReturn ? size - 1 : size;
    const Command decoded = Command::decode(head);
    switch (decoded.kind) {
    case Command::Restart:
        commandSeen = true;
        if (size > Protocol::ReceiveSize)
            findings.problems << where()
                            + QStringLiteral("longer than the %1 bytes the window reads; it "
                                             "reads %2")
                                      .arg(Protocol::ReceiveSize)
                                      .arg(Messages::quoted(head.left(Protocol::ReceiveSize)));
        else if (decoded.actedOn < commandSize)
            findings.problems << where()
                            + QStringLiteral("text after the command: the window restarts with "
                                             "%1 disks and ignores the rest")
                                      .arg(decoded.count);
        tally.restart(decoded.count);
        break;
    case Command::Move: {
        commandSeen = true;
        if (!tally.hasRestarted() && !toldOfStartingBoard) {
            toldOfStartingBoard = true;
            findings.notes << QStringLiteral("line %1: no restart before the first move: the "
                                             "check assumes the window's starting board of %2 "
                                             "disks; a restart at the start makes it exact")
                                      .arg(lineNumber)
                                      .arg(Protocol::StartingDisks);
        }
        if (decoded.actedOn < commandSize)
            findings.problems << where()
                            + QStringLiteral("text after the command: the window carries out %1 "
                                             "and ignores the rest")
                                      .arg(Messages::quoted(head.left(decoded.actedOn)));
        const BoardModel::MoveResult result = tally.move(decoded.source, decoded.destination);
        if (result != BoardModel::Moved)
            findings.problems << where() + refusal(result, decoded);
        break;
    }
    case Command::BadMove:
        commandSeen = true;
        findings.problems << where()
                        + QStringLiteral("a move with a bad peg digit (pegs are 0, 1 and 2); the "
                                         "window drops it without a word");
        return findings;
    case Command::None:
        findings.problems << where()
                        + QStringLiteral("not a command the window understands; it drops it "
                                         "without a word");
        return findings;
    }
    if (carriageReturn)
        findings.problems << where()
                        + QStringLiteral("ends in a carriage return (a line end of another "
                                         "system): the window logs it inside its line");
    return findings;
}

QString CommandCheck::summary() const
{
    Verdict verdict;
    verdict.tally = tally;
    return verdict.summary();
}

QString CommandCheck::picture() const
{
    return BoardText::drawing(tally.board());
}
