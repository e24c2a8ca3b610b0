// SPDX-License-Identifier: MIT
#include "commandcheck.h"

#include "boardtext.h"
#include "command.h"
#include "logline.h"
#include "protocol.h"
#include "standardsolution.h"

#include <cstring>

namespace {

// Words a refused move for take(), which puts the line's label in front. Moved falls out to the
// empty string; take() calls this for the other results alone.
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

CommandCheck::Findings CommandCheck::take(const QByteArray &head, qint64 size, qint64 lineNumber)
{
    // Most lines have nothing to say: their label is made only for those
    // that have, as it takes more than the rest of the check of a line.
    const auto where = [&] {
        // The quoted line is substituted last, and callers join their text with + instead of
        // another arg(): a "%1" in the user's own line would otherwise be taken for a place
        // marker.
        return QStringLiteral("line %1: %2: ").arg(lineNumber).arg(quoted(head, size));
    };
    Findings findings;
    // A log handed over for a stream of commands: every line of it would
    // be a warning, and its restarts would be carried out.
    if (!commandSeen && size == head.size() && LogLine::parse(head).kind != LogLine::Other) {
        // Nothing is played for such a line; the caller decides what becomes of the stream. A line
        // cut short in head is not tried as a log line, nor is any line once a command has been
        // seen.
        findings.logLine = true;
        return findings;
    }
    // A line end of another system leaves its carriage return on the
    // line, and inside the bytes the window logs.
    const bool carriageReturn = size <= Protocol::ReceiveSize && head.endsWith('\r');
    // Keeps the carriage return out of the trailing text tests below: a three-byte line ending in
    // one has a commandSize of 2, so a command that acted on 2 bytes gets the carriage return
    // warning alone.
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
                                      .arg(quoted(head.left(Protocol::ReceiveSize)));
        else if (decoded.actedOn < commandSize)
            findings.problems << where()
                            + QStringLiteral("text after the command: the window restarts with "
                                             "%1 disks and ignores the rest")
                                      .arg(decoded.count);
        // Played even when the line was warned about, since the verdicts on later moves depend on
        // this board.
        tally.restart(decoded.count);
        break;
    case Command::Move: {
        commandSeen = true;
        // Said once, and as a note rather than a problem: the moves are still played, on the
        // assumed board.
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
                                      .arg(quoted(head.left(decoded.actedOn)));
        // A line can gather this refusal on top of the trailing text warning, as the move is
        // played either way.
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
        // Unlike a bad move, this leaves commandSeen as it was, so a log that opens with unrelated
        // lines is still recognised at its first log line.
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
    const QString text = QStringLiteral("%1 carried out, %2 refused; ")
                                 .arg(Tally::movesText(double(tally.moves())))
                                 .arg(tally.refusals());
    if (!tally.isSolved())
        return text + QStringLiteral("the board is not solved");
    // Judged by the moves since the restart, not by the moves() reported above. Three disks need
    // at least 7: solved in 7 is told as the minimum, in 9 as 9 moves with the minimum beside it.
    if (tally.movesSinceRestart() == StandardSolution::moveCount(tally.board().disks()))
        return text
                + QStringLiteral("the board is solved, in the minimum %1")
                          .arg(Tally::movesText(double(tally.movesSinceRestart())));
    return text
            + QStringLiteral("the board is solved, in %1 moves (the minimum is %2)")
                      .arg(tally.movesSinceRestart())
                      .arg(tally.minimumText());
}

QString CommandCheck::picture() const
{
    return BoardText::drawing(tally.board());
}

QString CommandCheck::quoted(const QByteArray &bytes, qint64 size)
{
    const int shown = 40;
    // A negative size means that bytes is the whole line; otherwise size is the line's full
    // length, of which bytes may hold just the start.
    if (size < 0)
        size = bytes.size();
    QString text(QLatin1Char('"'));
    for (const char byte : bytes.left(shown)) {
        // Unsigned, so that bytes from 0x80 up count as 128 to 255 where char is signed. Quotes
        // and backslashes are escaped too, which keeps the result unambiguous; a carriage return
        // shows as \x0d.
        const uchar c = uchar(byte);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('"');
    // The limit counts bytes of the line, not characters shown: 40 bytes that all need escaping
    // take 160 characters. A 41-byte line shows its first 40, then "... (41 bytes)".
    if (size > shown)
        text += QStringLiteral("... (%1 bytes)").arg(size);
    return text;
}

// The error number is passed in because errno may change before the message is made.
QString CommandCheck::readError(const QString &name, qint64 lines, int error)
{
    const QString reason = QString::fromLocal8Bit(strerror(error));
    if (lines == 0)
        return QStringLiteral("cannot read %1: %2").arg(name, reason);
    return QStringLiteral("cannot read %1 after line %2: %3").arg(name).arg(lines).arg(reason);
}
