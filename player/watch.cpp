// SPDX-License-Identifier: MIT
#include "watch.h"

#include "boardtext.h"
#include "commandcheck.h"
#include "interruption.h"
#include "logline.h"
#include "standardsolution.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Taller boards are given as counts: a drawing would not fit a terminal.
const int MostDisksDrawn = 10;

// The count is a double because the minimum it is compared with, 2^n - 1, outgrows the integer
// types on tall boards. Format 'f' with no decimals prints it in full, without an exponent: 1
// gives "1 move", 7 gives "7 moves".
QString movesText(double count)
{
    return QStringLiteral("%1 %2").arg(count, 0, 'f', 0).arg(count == 1 ? QStringLiteral("move")
                                                                        : QStringLiteral("moves"));
}

} // namespace

Watch::Watch(FILE *output, bool terminal)
    : output(output)
    , terminal(terminal)
{
}

int Watch::run(int input, const QString &name)
{
    // Read as it comes, a block at a time, so that a terminal shows the
    // board once for each block rather than once for each line.
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        const ssize_t length = read(input, chunk, sizeof chunk);
        if (length == 0)
            break;
        if (length < 0) {
            // A signal that did not ask for a stop merely cut the read short, so it is tried
            // again. When a stop was asked for, the loop ends as at the end of input, and the
            // summary is still written.
            if (errno == EINTR && !Interruption::requested())
                continue;
            if (Interruption::requested())
                break;
            // Saved first, because the output calls in show() may overwrite errno. Showing what
            // was taken so far puts it ahead of the error message; this path returns without the
            // summary.
            const int error = errno;
            show();
            fprintf(stderr, "towers-play: %s\n",
                    qPrintable(CommandCheck::readError(name, lineNumber, error)));
            return 2;
        }
        buffer.append(chunk, int(length));
        // Takes each complete line and keeps the unfinished rest for the next block: after
        // "ab\ncd", "ab" is taken, start is 3 and "cd" stays in the buffer.
        qsizetype start = 0;
        for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1)
            take(buffer.mid(start, end - start));
        buffer.remove(0, start);
        show();
    }
    // The last line may come without a line end.
    if (!buffer.isEmpty())
        take(buffer);
    finish();
    return Interruption::requested() ? Interruption::ExitStatus : 0;
}

void Watch::take(const QByteArray &line)
{
    // Counted before anything is reported, so messages number lines from 1, lines that are not the
    // window's included.
    ++lineNumber;
    changed = true;
    const LogLine logLine = LogLine::parse(line);
    switch (logLine.kind) {
    case LogLine::Other:
        pending += line + '\n';
        return;
    case LogLine::Restart:
        board.restart(logLine.count);
        // Only the counts of the current game start again; moves and refusals run on over the
        // whole log for finish().
        movesSinceRestart = refusalsSinceRestart = 0;
        solvedSaid = false;
        return;
    case LogLine::Refusal:
        ++refusals;
        ++refusalsSinceRestart;
        pending += QStringLiteral("line %1: refused, after %2 since the restart\n")
                           .arg(lineNumber)
                           .arg(movesText(movesSinceRestart))
                           .toUtf8();
        return;
    case LogLine::Move:
        break;
    }
    // The move is still counted below, since the log says the window carried it out.
    if (board.move(logLine.source, logLine.destination) != BoardModel::Moved)
        pending += QStringLiteral("line %1: a move this board does not allow: the log began "
                                  "after the window had been played\n")
                           .arg(lineNumber)
                           .toUtf8();
    ++moves;
    ++movesSinceRestart;
    // Said once a game, even if later moves leave the solved board and return to it; a restart
    // clears the flag. Without a terminal, finish() reports the solution instead.
    if (terminal && board.isSolved() && !solvedSaid) {
        solvedSaid = true;
        const double minimum = StandardSolution::moveCount(board.disks());
        pending += QStringLiteral("line %1: solved in %2, the minimum is %3\n")
                           .arg(lineNumber)
                           .arg(movesText(movesSinceRestart))
                           .arg(minimum, 0, 'f', 0)
                           .toUtf8();
    }
}

QString Watch::status() const
{
    const double minimum = StandardSolution::moveCount(board.disks());
    QString text = QStringLiteral("%1 disks, %2 since the restart (the minimum is %3), %4 refused")
                           .arg(board.disks())
                           .arg(movesText(movesSinceRestart))
                           .arg(minimum, 0, 'f', 0)
                           .arg(refusalsSinceRestart);
    if (board.isSolved())
        text += QStringLiteral("; solved");
    return text;
}

void Watch::erase()
{
    // Goes up to the board's first line and clears from there to the end of the screen. Zero is
    // skipped because terminals take a count of 0 as 1.
    if (shownLines > 0)
        fprintf(output, "\r\033[%dA\033[J", shownLines);
    shownLines = 0;
}

void Watch::show()
{
    if (!terminal) {
        // Only what is not the window's, and the refusals, as they come.
        fwrite(pending.constData(), 1, size_t(pending.size()), output);
        pending.clear();
        fflush(output);
        return;
    }
    if (!changed)
        return;
    changed = false;
    // The old board goes first, so that the pending lines take its place and stay above the new
    // one.
    erase();
    fwrite(pending.constData(), 1, size_t(pending.size()), output);
    pending.clear();
    const QString picture = (board.disks() <= MostDisksDrawn ? BoardText::drawing(board)
                                                             : BoardText::counts(board))
            + status() + QLatin1Char('\n');
    // The status line's own line end is counted too, as the cursor rests on the line below it;
    // erase() goes up by exactly this many.
    shownLines = int(picture.count(QLatin1Char('\n')));
    fputs(qPrintable(picture), output);
    fflush(output);
}

void Watch::finish()
{
    show();
    if (terminal)
        return;
    // The first counts cover the whole log, the solution only its last game: two solved games of 3
    // disks, 7 moves each, give 14 moves carried out but "solved, in 7 moves".
    QString text = QStringLiteral("towers-play: %1 lines, %2 carried out, %3 refused; ")
                           .arg(lineNumber)
                           .arg(movesText(moves))
                           .arg(refusals);
    const double minimum = StandardSolution::moveCount(board.disks());
    if (!board.isSolved())
        text += QStringLiteral("the board of %1 disks is not solved").arg(board.disks());
    else
        text += QStringLiteral("the board of %1 disks is solved, in %2 (the minimum is %3)")
                        .arg(board.disks())
                        .arg(movesText(movesSinceRestart))
                        .arg(minimum, 0, 'f', 0);
    fprintf(output, "%s\n", qPrintable(text));
}
