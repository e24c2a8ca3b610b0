// SPDX-License-Identifier: MIT
#include "watch.h"

#include "boardtext.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "messages.h"
#include "standardsolution.h"

#include <cerrno>
#include <cstring>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Taller boards are given as counts: a drawing would not fit a terminal.
const int MostDisksDrawn = 10;

// The window's lines are far shorter; a line that is not the window's is
// passed through up to this length, and its length said beyond it.
const int KeptBytes = 65536;

// The terminal's columns, or 0 when it does not say.
int terminalWidth(FILE *output)
{
    // Zeroed first, so a terminal that leaves its size unset gives 0 as well. The callers take 0
    // as no limit.
    winsize size{};
    if (ioctl(fileno(output), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

int widest(const QString &text)
{
    int width = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        width = qMax(width, int(line.size()));
    return width;
}

// Breaks `text` at its spaces into lines of at most `width` columns, so
// that the terminal wraps none of them and the board can be erased by
// its count of lines.
QString fitted(const QString &text, int width)
{
    // A width of 0 is an unknown one, and nothing is broken then.
    if (width <= 0 || text.size() <= width)
        return text + QLatin1Char('\n');
    QString result;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        // The 1 is the space that would join the word. At width 10, "2 disks," (8) still takes "3"
        // (8 + 1 + 1 = 10), but "moves" would make 16 and starts a new line. A word longer than
        // the width is not split, and the check for an empty line keeps a blank one from going
        // before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            result += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return result + line + QLatin1Char('\n');
}

} // namespace

Watch::Watch(FILE *output, bool terminal)
    : output(output)
    , terminal(terminal)
{
}

int Watch::run(int input, const QString &name)
{
    LineReader reader(input, KeptBytes);
    LineReader::Result result = LineReader::End;
    while ((result = reader.next()) == LineReader::Line) {
        // Only collects text in pending; show() writes it.
        showLine(reader.head(), reader.size());
        // Drawn once for what came together, not once for each line.
        if (!reader.hasWaitingLine() && !show())
            return ExitStatus::Failed;
    }
    // A read that fails after an interruption is not reported as an error: it goes on to finish(),
    // so that what was followed still gets its last word.
    if (result == LineReader::Failed && !Interruption::requested()) {
        show();
        return Messages::fail(Messages::readError(name, reader.lineNumber(), reader.error()),
                              ExitStatus::BadInput);
    }
    // The order ranks the outcomes: output that cannot be written comes before an interruption,
    // and that before the verdict.
    if (!finish())
        return ExitStatus::Failed;
    if (Interruption::requested())
        return ExitStatus::Interrupted;
    return verdict().passed() ? ExitStatus::Done : ExitStatus::Failed;
}

void Watch::showLine(const QByteArray &head, qint64 size)
{
    // Set for lines that print nothing too, since a restart or a move changes the board below.
    changed = true;
    // Followed before the tally is read, so the counts in the messages below include this line.
    const LogFollower::Event event = follower.followLine(head, size);
    const Tally &tally = follower.verdict().tally;
    switch (event.line.kind) {
    case LogLine::Other:
        pending += head;
        // The head may be only the start of the line: of 70000 bytes the first 65536 are passed
        // on, then the whole length is said.
        if (size > head.size())
            pending += QStringLiteral(" [... %1 bytes in all]").arg(size).toUtf8();
        pending += '\n';
        return;
    case LogLine::Restart:
        return;
    case LogLine::Refusal:
        // Earlier refusals are not in this count: after 3 moves and 1 refusal, the next refusal
        // still says "after 3 moves".
        pending += QStringLiteral("line %1: refused, after %2 %3\n")
                           .arg(event.number)
                           .arg(Messages::moves(double(tally.movesSinceRestart())),
                                tally.hasRestarted()
                                        ? QStringLiteral("since the restart")
                                        : QStringLiteral("since the window started (no restart "
                                                         "was logged)"))
                           .toUtf8();
        return;
    case LogLine::Move:
        break;
    }
    if (event.startedAgain)
        pending += QStringLiteral("line %1: a move this board does not allow: a second "
                                  "window's log follows the first one's (a window starts "
                                  "with %2 disks and writes no line for it); followed on a "
                                  "new board from here\n")
                           .arg(event.number)
                           .arg(Protocol::StartingDisks)
                           .toUtf8();
    else if (event.stray)
        pending += QStringLiteral("line %1: a move this board does not allow: the log began "
                                  "after the window had been played\n")
                           .arg(event.number)
                           .toUtf8();
    // This line stays above the board, so a solution can still be seen once a later restart has
    // replaced the solved board. Without a terminal the closing summary speaks of the last board
    // alone.
    if (terminal && event.solved)
        pending += QStringLiteral("line %1: solved in %2, the minimum is %3\n")
                           .arg(event.number)
                           .arg(Messages::moves(double(tally.movesSinceRestart())))
                           .arg(tally.minimumText())
                           .toUtf8();
}

QString Watch::status() const
{
    const Tally &tally = follower.verdict().tally;
    // Both counts are of the latest game. After a restart with 3 disks and 2 moves it reads "3
    // disks, 2 moves since the restart (the minimum is 7), 0 refused".
    QString text = QStringLiteral("%1, %2 %3 (the minimum is %4), %5 refused")
                           .arg(Messages::count(tally.board().disks(), "disk", "disks"))
                           .arg(Messages::moves(double(tally.movesSinceRestart())),
                                tally.hasRestarted() ? QStringLiteral("since the restart")
                                                     : QStringLiteral("since the start"))
                           .arg(tally.minimumText())
                           .arg(tally.refusalsSinceRestart());
    if (tally.isSolved())
        text += QStringLiteral("; solved");
    return text;
}

QString Watch::picture(int width) const
{
    const Tally &tally = follower.verdict().tally;
    // Both tests must hold for a drawing, few enough disks and enough columns; otherwise the
    // counts stand in for it.
    if (tally.board().disks() <= MostDisksDrawn) {
        const QString drawing = BoardText::drawing(tally.board());
        if (width <= 0 || widest(drawing) <= width)
            return drawing;
    }
    QString counts = BoardText::counts(tally.board());
    // The last character goes because fitted() adds a line end of its own.
    counts.chop(1);
    return fitted(counts, width);
}

void Watch::erase()
{
    // The board ends with a line end, so the cursor stands just below it: back to the first
    // column, up by the board's lines, then clear to the end of the screen. Zero is kept out
    // because terminals take a count of 0 as 1, which would erase a line above the board.
    if (shownLines > 0)
        fprintf(output, "\r\033[%dA\033[J", shownLines);
    shownLines = 0;
}

bool Watch::written()
{
    // The reason is taken at once, before another call can change errno, and the first one is
    // kept. An error flag without a known reason is reported as EIO.
    if (fflush(output) != 0 && !writeError)
        writeError = errno;
    if (!ferror(output))
        return true;
    Messages::say(QStringLiteral("cannot write standard output: %1")
                          .arg(QString::fromLocal8Bit(strerror(writeError ? writeError : EIO))));
    // Said once: what could not be written is dropped, not tried again.
    __fpurge(output);
    // With the flag cleared, a later check does not report the same failure again; the false
    // returned here carries it to the exit status.
    clearerr(output);
    return false;
}

bool Watch::show()
{
    if (!terminal) {
        // Only what is not the window's, and the refusals, as they come.
        fwrite(pending.constData(), 1, size_t(pending.size()), output);
        pending.clear();
        return written();
    }
    // True from the start, so an empty log still gets its board drawn. It also lets finish() call
    // show() again without a needless redraw.
    if (!changed)
        return true;
    changed = false;
    // The order matters: the old board goes first, the pending lines take its place for good, and
    // the new board is drawn beneath them.
    erase();
    fwrite(pending.constData(), 1, size_t(pending.size()), output);
    pending.clear();
    // Asked anew at each drawing, as the terminal may have been resized.
    const int width = terminalWidth(output);
    const QString board = picture(width) + fitted(status(), width);
    // Every line of the board ends with a line end, so this is how far erase() must go up: 4 lines
    // of drawing and 1 of status make 5.
    shownLines = int(board.count(QLatin1Char('\n')));
    fputs(qPrintable(board), output);
    return written();
}

bool Watch::finish()
{
    // Lines still pending must come out before the last word.
    if (!show())
        return false;
    const Verdict &verdict = follower.verdict();
    const QString hint = verdict.lossHint();
    // The board just shown already tells the result on a terminal, so only the hint is added.
    // Nothing is drawn after it, so shownLines need not count it.
    if (terminal) {
        if (!hint.isEmpty())
            fputs(qPrintable(fitted(hint, terminalWidth(output))), output);
        return written();
    }
    Messages::say(verdict.logSummary(), output);
    if (!hint.isEmpty())
        Messages::say(hint, output);
    return written();
}
