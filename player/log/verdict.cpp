// SPDX-License-Identifier: MIT
#include "verdict.h"

#include "messages.h"
#include "standardsolution.h"

// Judges a followed game from its tally and puts the judgement into words, changing nothing. The
// counts of the whole game decide passed() and fill countsText(), while boardText(), summary() and
// lossHint() weigh the moves since the latest restart against the minimum. The two summaries are
// built on countsText().
bool Verdict::loggedNothing() const
{
    return !tally.hasRestarted() && tally.moves() == 0 && tally.refusals() == 0;
}

bool Verdict::passed() const
{
    // The refusals are those of the whole log: one before a restart fails it even when the last
    // board is solved.
    return tally.refusals() == 0 && strayMoves == 0 && tally.isSolved();
}

QString Verdict::lossHint() const
{
    // A sender whose datagram never arrived goes on from a board the
    // window does not have: its next moves are refused, and its game ends
    // short of a solution. The log holds no times, only that.
    if (tally.isSolved() || tally.refusalsSinceRestart() == 0)
        return QString();
    const QString why = QStringLiteral("the kernel drops the datagrams a window cannot take in "
                                       "time, and a sender must pace them (towers-play play "
                                       "does)");
    // Refused commands count too, for they did reach the window. With 3 disks the minimum is 7, so
    // 4 moves and 2 refusals make 6 and get the first text; from 7 on only the weaker second one
    // holds.
    const double logged = double(tally.movesSinceRestart() + tally.refusalsSinceRestart());
    const double minimum = StandardSolution::moveCount(tally.board().disks());
    if (logged < minimum)
        return QStringLiteral("the window logged %1 commands %2, fewer than the %3 moves of a "
                              "solution: if the sender sent a whole one, some never reached the "
                              "window, and the refusals follow from that: %4")
                .arg(logged, 0, 'f', 0)
                .arg(tally.hasRestarted() ? QStringLiteral("since the restart")
                                          : QStringLiteral("since the window started"),
                     tally.minimumText(), why);
    return QStringLiteral("a refusal can also follow a datagram that never reached the window, "
                          "after which the sender's moves no longer fit the board: %1")
            .arg(why);
}

QString Verdict::countsText() const
{
    return QStringLiteral("%1 carried out, %2 refused")
            .arg(Messages::moves(double(tally.moves())))
            .arg(tally.refusals());
}

QString Verdict::boardText() const
{
    const QString board = Messages::count(disks(), "disk", "disks");
    if (!tally.isSolved())
        return QStringLiteral("the board of %1 is not solved").arg(board);
    // These are the moves of the latest game, not the total: 3 moves, a restart with 2 disks and 3
    // more read as 6 carried out, yet solved in 3.
    return QStringLiteral("the board of %1 is solved, in %2 (the minimum is %3)")
            .arg(board, Messages::moves(double(tally.movesSinceRestart())), tally.minimumText());
}

QString Verdict::summary() const
{
    const QString text = countsText() + QStringLiteral("; ");
    if (!tally.isSolved())
        return text + QStringLiteral("the board is not solved");
    // Refusals do not matter here: 2 disks solved in 3 moves with 1 refusal is still the minimum.
    if (tally.movesSinceRestart() == StandardSolution::moveCount(disks()))
        return text
                + QStringLiteral("the board is solved, in the minimum %1")
                          .arg(Messages::moves(double(tally.movesSinceRestart())));
    return text
            + QStringLiteral("the board is solved, in %1 moves (the minimum is %2)")
                      .arg(tally.movesSinceRestart())
                      .arg(tally.minimumText());
}

QString Verdict::logSummary() const
{
    const QString counted = Messages::count(double(lines), "line", "lines");
    // What counts is whether the window said anything, not whether the log has lines: 4 lines of
    // other text end up below as "none of them the window's".
    if (!loggedNothing())
        return QStringLiteral("%1, %2; %3").arg(counted, countsText(), boardText());
    return QStringLiteral("%1: nothing was carried out, and the board of %2 a window starts "
                          "with is not solved")
            .arg(lines == 0 ? QStringLiteral("an empty log")
                            : counted + QStringLiteral(", none of them the window's"),
                 Messages::count(disks(), "disk", "disks"));
}
