// SPDX-License-Identifier: MIT
#include "solverrun.h"

#include "interruption.h"
#include "logfollower.h"
#include "messages.h"
#include "protocol.h"
#include "standardsolution.h"

#include <cstring>

// Runs the solver once on a board of `disks` disks and decides whether it passed. run() hands the
// setup to the sandbox and feeds the log it gets back to a LogFollower; the follower's verdict and
// the sandbox's result meet in one Report. judge() comes last, because it reads both from there.
// It first sets aside runs that say nothing about the solver, then gathers the reasons for a
// failure: a run passes when there are none.
SolverRun::Report SolverRun::run(const Setup &setup, int disks)
{
    Sandbox::Setup sandbox;
    sandbox.window = setup.window;
    sandbox.show = setup.show;
    sandbox.disks = disks;
    sandbox.timeoutMs = setup.timeoutMs;
    sandbox.inputFile = setup.inputFile;
    sandbox.keepOutput = setup.keepOutput;
    // Each argument is a copy, so `setup.command` keeps its "{}" for a run with another count.
    // With 5 disks, "--disks={}" becomes "--disks=5".
    for (QByteArray argument : setup.command)
        sandbox.solver << argument.replace("{}", QByteArray::number(disks));

    LogFollower follower;
    Report report;
    report.disks = disks;
    report.result = Sandbox::run(sandbox, [&](const char *data, qint64 size) {
        follower.feed(data, size);
    });
    follower.end();
    report.verdict = follower.verdict();
    report.seconds = report.result.seconds;
    report.output = report.result.output;
    judge(setup, &report);
    return report;
}

void SolverRun::judge(const Setup &setup, Report *report)
{
    const Sandbox::Result &result = report->result;
    // This comes before every other outcome: a solver cut off by the user may also look killed or
    // unfinished, and must not be failed for it.
    if (result.outcome == Sandbox::Interrupted || Interruption::requested()) {
        report->standing = NotRun;
        report->interrupted = true;
        report->summary = QStringLiteral("interrupted");
        return;
    }
    if (result.outcome == Sandbox::NoNamespace) {
        report->standing = NotRun;
        report->summary = result.message;
        return;
    }
    // A fault of the window has its own standing, so that it is not held against the solver.
    if (result.outcome == Sandbox::WindowFailed) {
        report->standing = WindowFault;
        report->summary = result.message;
        return;
    }

    // Reasons add up instead of ending at the first, so the summary can name a bad exit and an
    // unsolved board together. How the solver ended gives one reason at most.
    QStringList reasons;
    if (result.outcome == Sandbox::TimedOut)
        reasons << QStringLiteral("the solver did not end within %1 s and was ended")
                           .arg(setup.timeoutMs / 1000.0);
    else if (result.outcome == Sandbox::Signalled)
        reasons << QStringLiteral("the solver was killed by signal %1 (%2)")
                           .arg(result.code)
                           .arg(QString::fromLocal8Bit(strsignal(result.code)));
    else if (result.outcome == Sandbox::Stopped)
        reasons << QStringLiteral("the solver was stopped by signal %1 (%2) and was ended")
                           .arg(result.code)
                           .arg(QString::fromLocal8Bit(strsignal(result.code)));
    else if (result.code != 0)
        reasons << QStringLiteral("the solver exited with status %1").arg(result.code);

    const Verdict &verdict = report->verdict;
    const Tally &tally = verdict.tally;
    const qint64 moves = tally.movesSinceRestart();
    const int disks = report->disks;
    // With an empty log the checks on the board would only repeat that nothing happened, so they
    // are skipped.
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
        if (tally.refusals() > 0)
            reasons << QStringLiteral("%1 refused").arg(tally.refusals());
        // The minimum is that of the board the window had, not of the count asked for; a mismatch
        // has its own reason above. On 3 disks a solution in 9 moves fails here against 7, but
        // only when `setup.minimum` is set.
        if (tally.isSolved() && setup.minimum
            && double(moves) > StandardSolution::moveCount(verdict.disks()))
            reasons << QStringLiteral("solved in %1, more than the minimum %2")
                               .arg(Messages::moves(double(moves)), tally.minimumText());
        // This catches a verdict that did not pass though no check above found why; without it
        // such a run would have no reasons and pass.
        if (reasons.isEmpty() && !verdict.passed())
            reasons << QStringLiteral("the log holds moves that its board does not allow "
                                      "(towers-play watch says where)");
    }
    // Details explain the result but do not change it: only `reasons` decides the standing.
    for (const Verdict::Refusal &refusal : verdict.refusals)
        report->details << QStringLiteral("refused: command %1 after the restart, line %2 of "
                                          "the window's log: \"%3\"")
                                   .arg(refusal.command)
                                   .arg(refusal.line)
                                   .arg(QString(Protocol::LogWords::Refusal).trimmed());
    const QString hint = verdict.lossHint();
    if (!hint.isEmpty())
        report->details << hint;

    // Here the count asked for serves, and in a pass it equals the board's. Without
    // `setup.minimum` a pass may show more moves than this number.
    const QString minimum = QString::number(StandardSolution::moveCount(disks), 'f', 0);
    report->standing = reasons.isEmpty() ? Passed : Failed;
    if (reasons.isEmpty())
        report->summary = QStringLiteral("passed: solved in %1 (the minimum is %2)")
                                  .arg(Messages::moves(double(moves)), minimum);
    else
        report->summary = QStringLiteral("failed: ") + reasons.join(QLatin1String("; "));
}
