// SPDX-License-Identifier: MIT
#include "commandcheck.h"

#include "boardtext.h"
#include "command.h"
#include "protocol.h"
#include "standardsolution.h"

#include <cerrno>
#include <cstring>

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

// "MV" and its two peg digits; anything after them the window ignores.
const int MoveLength = 4;

bool hasBadPegDigit(const QByteArray &line)
{
    return line.startsWith("MV")
            && (line.size() < MoveLength || !Protocol::isPegDigit(line[2])
                || !Protocol::isPegDigit(line[3]));
}

// The bytes of a restart that its count is read from: "RE", white space,
// a sign and digits; the window ignores what follows.
int restartLength(const QByteArray &line)
{
    int i = 2;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '\t' && line[i] <= '\r')))
        ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    return i;
}

} // namespace

bool CommandCheck::readStream(FILE *input, const LineHandler &take, int *lines)
{
    char *buffer = nullptr;
    size_t capacity = 0;
    int lineNumber = 0;
    bool going = true;
    ssize_t length;
    while (going && (length = getline(&buffer, &capacity, input)) >= 0) {
        ++lineNumber;
        QByteArray line(buffer, int(length));
        if (line.endsWith('\n'))
            line.chop(1);
        if (!line.trimmed().isEmpty() && !line.startsWith('#'))
            going = take(line, lineNumber);
    }
    const int error = errno;
    free(buffer);
    if (lines)
        *lines = lineNumber;
    errno = error;
    return !ferror(input);
}

CommandCheck::Findings CommandCheck::take(const QByteArray &line, int lineNumber)
{
    const QString where = QStringLiteral("line %1: %2: ").arg(lineNumber).arg(quoted(line));
    // A line end of another system leaves its carriage return on the line.
    const bool carriageReturn = line.endsWith('\r');
    const QByteArray command = carriageReturn ? line.chopped(1) : line;
    Findings findings;
    const Command decoded = Command::decode(line);
    switch (decoded.kind) {
    case Command::Restart:
        if (line.size() > Protocol::ReceiveSize)
            findings.problems << where
                            + QStringLiteral("longer than the %1 bytes the window reads; it "
                                             "reads %2")
                                      .arg(Protocol::ReceiveSize)
                                      .arg(quoted(line.left(Protocol::ReceiveSize)));
        else if (restartLength(command) < command.size())
            findings.problems << where
                            + QStringLiteral("text after the command: the window restarts with "
                                             "%1 disks and ignores the rest")
                                      .arg(decoded.count);
        model.restart(decoded.count);
        restarted = true;
        movesSinceRestart = 0;
        break;
    case Command::Move: {
        if (!restarted && !toldOfStartingBoard) {
            toldOfStartingBoard = true;
            findings.notes << QStringLiteral("line %1: no restart before the first move: the "
                                             "check assumes the window's starting board of %2 "
                                             "disks; a restart at the start makes it exact")
                                      .arg(lineNumber)
                                      .arg(Protocol::StartingDisks);
        }
        if (command.size() > MoveLength)
            findings.problems << where
                            + QStringLiteral("text after the command: the window carries out %1 "
                                             "and ignores the rest")
                                      .arg(quoted(command.left(MoveLength)));
        const BoardModel::MoveResult result = model.move(decoded.source, decoded.destination);
        if (result == BoardModel::Moved) {
            ++movesCarriedOut;
            ++movesSinceRestart;
        } else {
            ++movesRefused;
            findings.problems << where + refusal(result, decoded);
        }
        break;
    }
    case Command::BadMove:
    case Command::None:
        findings.problems << where
                        + (hasBadPegDigit(line)
                                   ? QStringLiteral("a move with a bad peg digit (pegs are 0, 1 "
                                                    "and 2); the window drops it without a word")
                                   : QStringLiteral("not a command the window understands; it "
                                                    "drops it without a word"));
        return findings;
    }
    if (carriageReturn)
        findings.problems << where
                        + QStringLiteral("ends in a carriage return (a line end of another "
                                         "system): the window logs it inside its line");
    return findings;
}

QString CommandCheck::summary() const
{
    QString text = QStringLiteral("%1 %2 carried out, %3 refused; ")
                           .arg(movesCarriedOut)
                           .arg(movesCarriedOut == 1 ? QStringLiteral("move")
                                                     : QStringLiteral("moves"))
                           .arg(movesRefused);
    if (!model.isSolved())
        return text + QStringLiteral("the board is not solved");
    const double minimum = StandardSolution::moveCount(model.disks());
    if (movesSinceRestart == minimum)
        return text
                + QStringLiteral("the board is solved, in the minimum %1 %2")
                          .arg(minimum)
                          .arg(minimum == 1 ? QStringLiteral("move") : QStringLiteral("moves"));
    return text
            + QStringLiteral("the board is solved, in %1 moves (the minimum is %2)")
                      .arg(movesSinceRestart)
                      .arg(minimum);
}

QString CommandCheck::picture() const
{
    return BoardText::drawing(model);
}

QString CommandCheck::quoted(const QByteArray &bytes)
{
    const int shown = 40;
    QString text(QLatin1Char('"'));
    for (const char byte : bytes.left(shown)) {
        const uchar c = uchar(byte);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\')
            text += QLatin1Char(byte);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    text += QLatin1Char('"');
    if (bytes.size() > shown)
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return text;
}

QString CommandCheck::readError(const QString &name, int lines, int error)
{
    const QString reason = QString::fromLocal8Bit(strerror(error));
    if (lines == 0)
        return QStringLiteral("cannot read %1: %2").arg(name, reason);
    return QStringLiteral("cannot read %1 after line %2: %3").arg(name).arg(lines).arg(reason);
}
