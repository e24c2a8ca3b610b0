// SPDX-License-Identifier: MIT
#include "solverrun.h"

#include "boardtext.h"
#include "bounds.h"
#include "command.h"
#include "interruption.h"
#include "logfollower.h"
#include "messages.h"
#include "protocol.h"
#include "standardsolution.h"

#include <QFile>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Runs the solver once for one count of disks and returns the judged record. Sandbox::run feeds
// one stream to the LogFollower while the run lasts and passes the solver's output to `output`;
// the follower's verdict and the facts in the record then meet in judge(), which sets the
// standing, the summary and the details.
RunRecord SolverRun::run(const Setup &setup, int disks, const OutputSink &output)
{
    Sandbox::Setup sandbox;
    sandbox.window = setup.window;
    sandbox.show = setup.show;
    sandbox.disks = disks;
    sandbox.timeoutMs = setup.timeoutMs;
    // Opened for each run: a file shared by the runs would be read on from
    // where the last one stopped.
    sandbox.inputFile = setup.input.isEmpty()
            ? -1
            : open(QFile::encodeName(setup.input).constData(), O_RDONLY | O_CLOEXEC);
    sandbox.bounds = setup.bounds;
    sandbox.box = setup.box;
    // Each argument is copied, since replace() edits in place and the setup serves further runs.
    // Every {} inside an argument is filled in: with 5 disks, --count={} becomes --count=5.
    for (QByteArray argument : setup.command)
        sandbox.solver << argument.replace("{}", QByteArray::number(disks));

    LogFollower follower;
    RunRecord record = Sandbox::run(
            sandbox, [&](const char *data, qint64 size) { follower.feed(data, size); }, output);
    // The follower must know that its input has ended before its verdict is read below.
    follower.end();
    // The descriptor was opened in this function and is closed in it, after the run that reads
    // from it; -1 means there is nothing to close.
    if (sandbox.inputFile >= 0)
        close(sandbox.inputFile);
    // Sandbox::run's record replaced everything, so these fields are filled in after it, and
    // before judge(), which reads the disks from the record.
    record.disks = disks;
    record.tried = true;
    const Verdict verdict = follower.verdict();
    record.moves = verdict.tally.movesSinceRestart();
    record.refusals = verdict.tally.refusals();
    judge(setup, verdict, &record);
    return record;
}

// Makes a short name for a solver from its command line. An argument that is just {} is left out,
// for it differs from run to run; one that merely contains {} stays as written.
QString SolverRun::nameOf(const QList<QByteArray> &command)
{
    const int longest = 48;
    QStringList words;
    for (const QByteArray &argument : command) {
        if (argument == "{}")
            continue;
        QString word = QString::fromLocal8Bit(argument);
        // A path says enough by its folder and name: a class's solvers
        // differ by their folders.
        const QStringList parts = word.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // /srv/class/team4/solve becomes team4/solve, while /bin/true has two parts and stays
        // whole. An argument without a slash is not touched.
        if (word.contains(QLatin1Char('/')) && parts.size() > 2)
            word = parts.mid(parts.size() - 2).join(QLatin1Char('/'));
        words << word;
    }
    QString name = words.join(QLatin1Char(' '));
    // The dots count towards the limit: a name of 60 characters keeps its first 45 and ends at 48.
    if (name.size() > longest)
        name = name.left(longest - 3) + QStringLiteral("...");
    return name;
}

namespace {

// More are counted, not listed.
const int ListedRefusals = 5;

// Draws a board of up to 10 disks and gives a larger one as counts, since a drawing grows with the
// disks. Each line is indented to stand apart from the sentence above it.
QString boardText(const BoardModel &board)
{
    const QString text = board.disks() <= 10 ? BoardText::drawing(board) : BoardText::counts(board);
    QString indented;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        indented += QStringLiteral("    ") + line + QLatin1Char('\n');
    // Takes off the last line end, as the callers join or print the text themselves.
    indented.chop(1);
    return indented;
}

// The bound that stopped the solver, said with the limit the run had.
QString boundEnding(const RunRecord &result)
{
    if (result.stoppedBy == Bounds::None)
        return QString();
    Bounds bounds;
    bounds.processes = int(result.bounds.processes);
    bounds.memoryBytes = result.bounds.memoryBytes;
    bounds.diskBytes = result.bounds.diskBytes;
    bounds.openFiles = int(result.bounds.openFiles);
    return bounds.stopText(Bounds::Kind(result.stoppedBy));
}

// A solver that failed while near its memory bound is told how near, as
// the kernel measured its largest process: under a resource limit an
// allocation past the bound fails in the solver alone, and says nothing
// to the run.
QString memoryFact(const RunRecord &result)
{
    const qint64 bound = result.bounds.memoryBytes;
    // No bound, or a peak under half of it, says nothing: with a bound of 512 MiB a peak of 200
    // MiB is silent, and one of 256 MiB is told.
    if (bound <= 0 || result.peakMemory < bound / 2)
        return QString();
    // Rounds to the nearest MiB by adding half of one before the shift, so 1.5 MiB is given as 2.
    const qint64 mebibytes = (result.peakMemory + (1 << 19)) >> 20;
    return QStringLiteral("; its largest process held %1 MiB of memory, of the %2 each may map "
                          "(--memory)")
            .arg(mebibytes)
            .arg(Bounds::sizeText(bound));
}

// Why the solver stopped, when it did not end well by itself.
QString solverEnding(const RunRecord &result, int timeoutMs)
{
    // A bound that was hit explains more than the way the process ended, so it is looked at first.
    // When the run timed out as well both are said; otherwise the bound stands alone and the
    // signal or status is left out.
    const QString bound = boundEnding(result);
    if (!bound.isEmpty() && result.outcome == Sandbox::TimedOut)
        return QStringLiteral("the solver did not end within %1 s and was ended; %2")
                .arg(timeoutMs / 1000.0)
                .arg(bound);
    if (!bound.isEmpty())
        return bound;
    switch (result.outcome) {
    case Sandbox::TimedOut:
        return QStringLiteral("the solver did not end within %1 s and was ended")
                .arg(timeoutMs / 1000.0);
    case Sandbox::Signalled:
        return QStringLiteral("the solver was killed by signal %1 (%2)")
                       .arg(result.code)
                       .arg(QString::fromLocal8Bit(strsignal(result.code)))
                + memoryFact(result);
    case Sandbox::Stopped:
        return QStringLiteral("the solver was stopped by signal %1 (%2), and was ended at once")
                .arg(result.code)
                .arg(QString::fromLocal8Bit(strsignal(result.code)));
    // Status 0 is a good end by itself and gives no text; judge() reads an empty text as no reason
    // against the solver.
    case Sandbox::Exited:
        if (result.code != 0)
            return QStringLiteral("the solver exited with status %1").arg(result.code)
                    + memoryFact(result);
        break;
    // judge() has already returned for interrupted runs and for those whose namespace or window
    // failed, so they need no words here.
    default:
        break;
    }
    return QString();
}

// Used for a window that ended while the run was going on. judge() makes this a fault of the
// window, so the text must not blame the solver.
QString windowEnding(const RunRecord::WindowEnd &end)
{
    if (end.signalled)
        return QStringLiteral("the window ended during the run, killed by signal %1 (%2): the "
                              "run says nothing of the solver")
                .arg(end.code)
                .arg(QString::fromLocal8Bit(strsignal(end.code)));
    return QStringLiteral("the window ended during the run, with status %1: the run says nothing "
                          "of the solver")
            .arg(end.code);
}

// What the namespace's own counters say became of the solver's datagrams:
// facts, where the log alone allows only a guess.
QStringList datagramFacts(const RunRecord &record)
{
    const RunRecord::Datagrams &datagrams = record.datagrams;
    QStringList facts;
    if (datagrams.queueFull > 0)
        facts << QStringLiteral("%1 dropped: the window's queue was full; pace the sends")
                         .arg(Messages::count(double(datagrams.queueFull), "datagram was",
                                              "datagrams were"));
    if (datagrams.noPort > 0)
        facts << QStringLiteral("%1 to a port no one listens on (the window listens on 127.0.0.1 "
                                "port %2)")
                         .arg(Messages::count(double(datagrams.noPort), "datagram went",
                                              "datagrams went"))
                         .arg(Protocol::Port);
    // Both kinds went over IPv6, whether something received them or no port was there, so they are
    // told as one number. unloggedFacts() forms the same sum for the summary; this list goes to
    // the details.
    const qint64 overIPv6 = datagrams.noPort6 + datagrams.received6;
    if (overIPv6 > 0)
        facts << QStringLiteral("the solver sent %1 to ::1: the window listens on IPv4 only")
                         .arg(Messages::count(double(overIPv6), "datagram", "datagrams"));
    return facts;
}

// What the run's own view of the solver's datagrams says the window could
// not have logged: datagrams that never reached it, and moves it drops
// without a line. A reason of its own, for nothing in the log shows it.
QStringList unloggedFacts(const RunRecord &record)
{
    QStringList facts;
    const qint64 overIPv6 = record.datagrams.noPort6 + record.datagrams.received6;
    if (overIPv6 > 0)
        facts << QStringLiteral("the solver sent %1 to ::1: the window listens on IPv4 only")
                         .arg(Messages::count(double(overIPv6), "datagram", "datagrams"));
    const RunRecord::Tapped &tapped = record.tapped;
    // Needs the run's own copy of the datagrams. If the highest peg named is 3 the text says just
    // that, a likely sign of pegs counted from 1; if it is 5 it says a peg above 2, up to peg 5.
    if (tapped.known && tapped.offPegs > 0)
        facts << QStringLiteral("%1 of the %2 named %3: pegs are 0, 1 and 2; the window drops such "
                                "a move without a line")
                         .arg(tapped.offPegs)
                         .arg(Messages::count(double(tapped.seen), "datagram", "datagrams"))
                         .arg(tapped.highestPeg == 3
                                      ? QStringLiteral("peg 3")
                                      : QStringLiteral("a peg above 2 (up to peg %1)")
                                                .arg(tapped.highestPeg));
    return facts;
}

// Why the rules refuse `datagram` on `board`.
QString whyRefused(const BoardModel &board, const QByteArray &datagram)
{
    // Replays the move on the board as it stood before the refusal to learn which rule it breaks.
    // An empty result means that this board would have taken the move, so the datagram cannot be
    // the refused one.
    const Command move = Command::decode(datagram);
    switch (board.tryMove(move.source, move.destination)) {
    case BoardModel::SourceEmpty:
        return QStringLiteral("peg %1 is empty").arg(move.source);
    case BoardModel::OntoNarrower:
        return QStringLiteral("the top disk of peg %1 is wider than the top disk of peg %2")
                .arg(move.source)
                .arg(move.destination);
    case BoardModel::SamePeg:
        return QStringLiteral("it names one peg twice");
    case BoardModel::Moved:
        break;
    }
    return QString();
}

// The first refusal: the move, where the run's own copy of the solver's
// datagrams names it (the log does not), and the board it met.
QString firstRefusal(const Verdict::Refusal &logged, const RunRecord::Refusal &seen,
                     bool nothingDropped)
{
    // A datagram the window's queue dropped was seen all the same: the
    // copy then counts commands the window never had.
    const bool named = nothingDropped && seen.known && seen.restarts == logged.restarts
            && seen.command == logged.command && Command::decode(seen.datagram).kind == Command::Move;
    // A datagram is named when log and copy agree on both the number of restarts and the command
    // number, and it decodes as a move. Even then the board must refuse it: an empty reason drops
    // the name, and the board alone is shown.
    const QString why = named ? whyRefused(logged.board, seen.datagram) : QString();
    if (named && !why.isEmpty())
        return QStringLiteral("the first refused move was %1 (%2), on this board:\n%3")
                .arg(Messages::quoted(seen.datagram), why, boardText(logged.board));
    return QStringLiteral("the board the first refusal met (a move from an empty peg, or onto a "
                          "narrower disk, is refused):\n%1")
            .arg(boardText(logged.board));
}

} // namespace

// Decides the standing in two stages. First come the ends that say nothing of the solver, each
// returning at once with its own summary. Then every reason against the solver is gathered, so
// that one summary tells them all. Details are filled in for a failed run alone.
void SolverRun::judge(const Setup &setup, const Verdict &verdict, RunRecord *report)
{
    // Another name for the same record, not a copy, so what is written through `report` shows here
    // too.
    const RunRecord &result = *report;
    // The request is asked for as well as the outcome, since an interruption may arrive while a
    // run ends in some other way. It comes first so that an interrupted run is not put down to the
    // window or the solver.
    if (result.outcome == Sandbox::Interrupted || Interruption::requested()) {
        report->standing = RunRecord::NotRun;
        report->interrupted = true;
        report->summary = QStringLiteral("interrupted");
        return;
    }
    if (result.outcome == Sandbox::NoNamespace) {
        report->standing = RunRecord::NotRun;
        report->summary = result.message;
        return;
    }
    if (result.outcome == Sandbox::WindowFailed) {
        report->standing = RunRecord::WindowFault;
        report->summary = result.message;
        return;
    }
    if (result.window.ended) {
        report->standing = RunRecord::WindowFault;
        report->summary = QStringLiteral("error: ") + windowEnding(result.window);
        return;
    }

    QStringList reasons;
    const QString ending = solverEnding(result, setup.timeoutMs);
    if (!ending.isEmpty())
        reasons << ending;
    // Held back until the other reasons are known. These facts explain a failure but do not make
    // one: a run that solved the board with a stray datagram to ::1 still passes.
    const QStringList unlogged = unloggedFacts(result);
    // When the disk bound is what stopped the solver, solverEnding() has said so already, and this
    // would repeat it.
    if (result.diskFull && result.stoppedBy != Bounds::Disk)
        reasons << QStringLiteral("its writes were refused once it had written %1 (--disk)")
                           .arg(Bounds::sizeText(setup.bounds.diskBytes));
    const Tally &tally = verdict.tally;
    const qint64 moves = tally.movesSinceRestart();
    const int disks = report->disks;
    const QString boardMinimum = tally.minimumText();
    // With an empty log there is no board to speak of, so the checks on disks, solution and
    // refusals are left out, as they would add noise to the one real reason.
    if (verdict.loggedNothing()) {
        reasons << QStringLiteral("the window logged nothing: no restart, no move, no refusal "
                                  "(what it cannot read it drops without a line, so junk "
                                  "would not show)");
    } else {
        if (verdict.disks() != disks)
            reasons << QStringLiteral("the board has %1, not the %2 asked for")
                               .arg(Messages::count(verdict.disks(), "disk", "disks"))
                               .arg(disks);
        if (!tally.isSolved())
            reasons << QStringLiteral("not solved after %1").arg(Messages::moves(double(moves)));
        // Refused moves fail a run even when the board was solved in the end.
        if (tally.refusals() > 0)
            reasons << QStringLiteral("%1 refused").arg(tally.refusals());
        // More moves than needed count against the solver when the setup asks for the minimum.
        // With 3 disks the minimum is 7, so 9 moves fail then and pass otherwise. The minimum is
        // that of the board's own disks, which may differ from the count asked for.
        if (tally.isSolved() && setup.minimum
            && double(moves) > StandardSolution::moveCount(verdict.disks()))
            reasons << QStringLiteral("solved in %1, more than the minimum %2")
                               .arg(Messages::moves(double(moves)), boardMinimum);
        else if (tally.isSolved() && !reasons.isEmpty())
            // Another reason failed it: whether the board was solved is
            // still what a solver writer asks first.
            reasons << verdict.boardText();
        // The last resort: the verdict did not pass, yet nothing above or among the unlogged facts
        // says why. Without it such a run would reach the test below with no reasons and count as
        // passed.
        if (reasons.isEmpty() && unlogged.isEmpty() && !verdict.passed())
            reasons << QStringLiteral("the log holds moves that its board does not allow "
                                      "(towers-play watch says where)");
    }
    // From here on an empty list means that the verdict passed, for a verdict that did not has
    // either a reason from above or the unlogged facts added here.
    if (!reasons.isEmpty() || !verdict.passed())
        reasons << unlogged;

    report->standing = reasons.isEmpty() ? RunRecord::Passed : RunRecord::Failed;
    if (reasons.isEmpty()) {
        report->summary = QStringLiteral("passed: solved in %1 (the minimum is %2)")
                                  .arg(Messages::moves(double(moves)), boardMinimum);
        return;
    }
    report->summary = QStringLiteral("failed: ") + reasons.join(QLatin1String("; "));
    explain(verdict, *report, &report->details);
}

// Fills in the details of a failed run, from the single refusals through the first board and the
// datagrams to the board at the end. It adds to the list and decides nothing.
void SolverRun::explain(const Verdict &verdict, const RunRecord &result, QStringList *details)
{
    const QString refusal = QString(Protocol::LogWords::Refusal).trimmed();
    for (const Verdict::Refusal &refused : verdict.refusals.mid(0, ListedRefusals))
        *details << QStringLiteral("refused: command %1 %2, line %3 of the window's log: \"%4\"")
                            .arg(refused.command)
                            .arg(refused.afterRestart
                                         ? QStringLiteral("after the restart")
                                         : QStringLiteral("since the window started (no "
                                                          "restart was logged)"))
                            .arg(refused.line)
                            .arg(refusal);
    // Counts from the tally's total, not from the list, which need not hold every refusal: with 8
    // refused and 5 listed this gives 3.
    const qint64 unlisted = verdict.tally.refusals() - qMin<qint64>(verdict.refusals.size(),
                                                                     ListedRefusals);
    if (unlisted > 0)
        *details << QStringLiteral("and %1 more refused").arg(unlisted);
    // The copy of the datagrams can be matched to the log by command number when it is known that
    // the queue dropped none, so unknown counters rule it out too.
    if (!verdict.refusals.isEmpty())
        *details << firstRefusal(verdict.refusals.first(), result.firstRefusal,
                                 result.datagrams.known && result.datagrams.queueFull == 0);

    const QStringList facts = datagramFacts(result);
    *details << facts;
    // Blaming the solver outright takes all of these: counters that are known, no loss and no
    // stray datagram among them, nothing the window would drop unlogged, and a refusal to explain.
    if (result.datagrams.known && facts.isEmpty() && unloggedFacts(result).isEmpty()
        && verdict.tally.refusals() > 0)
        *details << QStringLiteral("every datagram the solver sent reached the window (%1): the "
                                   "refused moves are the solver's own")
                            .arg(result.datagrams.received);
    // Without the counters the log allows a guess; with them, facts.
    if (!result.datagrams.known && !verdict.lossHint().isEmpty())
        *details << verdict.lossHint();
    // An empty log gives no final board worth showing.
    if (!verdict.loggedNothing())
        *details << QStringLiteral("the board at the end:\n%1").arg(boardText(verdict.tally.board()));
    if (result.leftBehind > 0)
        *details << QStringLiteral("%1 the solver left behind ended with the run")
                            .arg(Messages::count(result.leftBehind, "process", "processes"));
}
