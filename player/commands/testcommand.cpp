// SPDX-License-Identifier: MIT
#include "testcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "junitreport.h"
#include "messages.h"
#include "protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The lines of a failed run's output shown below it.
const int ShownOutputLines = 10;

QString secondsText(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

} // namespace

TestCommand::TestCommand()
    : Subcommand(QStringLiteral("test"), QStringLiteral("test -- SOLVER"),
                 QStringLiteral("runs the command SOLVER against a window of its own, headless and "
                                "private to it, once per count of --disks, and grades each run "
                                "from the window's log: exit status 0 when every run solved the "
                                "board"))
{
}

QString TestCommand::argumentsHelp() const
{
    return QStringLiteral("SOLVER: the solver's program and its arguments, after --; {} in an "
                          "argument stands for the count of disks.");
}

QList<QCommandLineOption> TestCommand::options() const
{
    return grading.options();
}

// The grading options are taken first, then the solver's command is stored, and only then are the
// options checked and the program looked for. The first step that fails gives the status.
int TestCommand::take(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = grading.take(parser))
        return status;
    if (arguments.isEmpty())
        return Messages::fail(QStringLiteral("test needs the solver's command after --, as in: "
                                             "towers-play test -- ./solve {}"),
                              ExitStatus::BadInput);
    // {} is kept as it stands, since this one command serves the runs of all the counts.
    for (const QString &argument : arguments)
        command << CommandLine::bytes(argument);
    solverName = SolverRun::nameOf(command);
    if (const int status = grading.check())
        return status;
    return checkSolver();
}

int TestCommand::checkSolver() const
{
    // Found once, before any run, rather than failing every run alike.
    const QString program = QString::fromLocal8Bit(command.first());
    // A name with a slash is taken as a path and one without is searched for on PATH, as a shell
    // does. Directories are ruled out because they usually carry the execute permission too.
    const bool found = program.contains(QLatin1Char('/'))
            ? QFileInfo(program).isExecutable() && !QFileInfo(program).isDir()
            : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found)
        return Messages::fail(QStringLiteral("no solver to run: '%1' is not a program%2")
                                      .arg(program,
                                           program.contains(QLatin1Char('/'))
                                                   ? QString()
                                                   : QStringLiteral(" on PATH")),
                              ExitStatus::Failed);
    return ExitStatus::Done;
}

// Makes one run per count of disks and collects a case from each for the report. A failed run does
// not stop the later ones; an interruption ends the loop, and a missing namespace or a failed
// window ends the command at once.
int TestCommand::run()
{
    const GradingOptions::Values &options = grading.values();
    // The setup is shared by the runs; only the count of disks changes from one to the next.
    SolverRun::Setup setup = grading.runSetup();
    setup.command = command;

    QList<JunitReport::Case> cases;
    int passed = 0;
    // Goes from Done to Failed at the first failed run, and a later pass does not set it back.
    int status = ExitStatus::Done;
    for (const int disks : options.disks) {
        const SolverRun::Report report = SolverRun::run(setup, disks);
        // Tested before the outcome, so an interrupted run is neither graded nor printed.
        if (report.interrupted) {
            QString line = QStringLiteral("%1 in the run of %2 of %3")
                                   .arg(QLatin1String(Interruption::what()))
                                   .arg(Messages::count(disks, "disk", "disks"), solverName);
            // The interrupted run is not in `cases` yet, so the size counts only finished runs:
            // stopped in the third run after one pass, this says 1 of 2 runs.
            if (!cases.isEmpty())
                line += QStringLiteral("; %1 of %2 before it passed")
                                .arg(passed)
                                .arg(Messages::count(cases.size(), "run", "runs"));
            Messages::say(line);
            status = ExitStatus::Interrupted;
            cases << JunitReport::Case{ report, true, QString() };
            // Leaves the loop rather than the method, so the report below is still written, with
            // the interrupted run as its last case.
            break;
        }
        // This outcome has two kinds of message. The one that starts with SolverBox::Refused is
        // passed on as it is, and has to be picked out before the general case below adds its
        // advice on namespaces.
        if (report.result.outcome == Sandbox::NoNamespace
            && report.result.message.startsWith(QLatin1String(SolverBox::Refused)))
            return Messages::fail(report.result.message, ExitStatus::Failed);
        if (report.result.outcome == Sandbox::NoNamespace)
            return Messages::fail(QStringLiteral("%1; without one the solver would reach the "
                                                 "machine's own port %2: run as root, or allow "
                                                 "user namespaces (sysctl "
                                                 "kernel.unprivileged_userns_clone=1 where it "
                                                 "exists, user.max_user_namespaces above 0)")
                                          .arg(report.result.message)
                                          .arg(Protocol::Port),
                                  ExitStatus::Failed);
        // The window failed, not the solver, so the run is not graded. As with the two returns
        // above, no report is written, even for runs already finished.
        if (report.result.outcome == Sandbox::WindowFailed) {
            Messages::say(QStringLiteral("%1: %2").arg(options.window, report.result.message));
            // Written by length, so that a zero byte in the window's output does not cut it short.
            fwrite(report.result.windowError.constData(), 1,
                   size_t(report.result.windowError.size()), stderr);
            return ExitStatus::Failed;
        }
        print(report);
        if (report.passed())
            ++passed;
        else
            status = ExitStatus::Failed;
        cases << JunitReport::Case{ report, true, QString() };
    }

    // An interrupted test has already said its count in the loop. This line goes to standard
    // output, with the results of the runs.
    if (status != ExitStatus::Interrupted)
        Messages::say(QStringLiteral("%1: %2 of %3 passed")
                              .arg(solverName)
                              .arg(passed)
                              .arg(Messages::count(cases.size(), "run", "runs")),
                      stdout);
    if (!options.junit.isEmpty()) {
        QStringList words;
        // Decoded only to be shown in the report; the runs used the bytes as given.
        for (const QByteArray &argument : command)
            words << QString::fromLocal8Bit(argument);
        JunitReport junit;
        const QString solver = words.join(QLatin1Char(' '));
        junit.addSuite(QStringLiteral("towers-play test ") + solver, solver, cases,
                       options.keepOutput);
        // The report is written whatever the status, since write() is called first. Its failure
        // changes only Done, so Interrupted is kept.
        if (!junit.write(options.junit) && status == ExitStatus::Done)
            return ExitStatus::Failed;
    }
    return status;
}

// Gives a run one line with the solver, the disks, the summary and the time, then its details
// indented by two spaces.
void TestCommand::print(const SolverRun::Report &report) const
{
    printf("%s, %s: %s, %s\n", qPrintable(solverName),
           qPrintable(Messages::count(report.disks, "disk", "disks")), qPrintable(report.summary),
           qPrintable(secondsText(report.seconds)));
    for (const QString &detail : report.details)
        printf("  %s\n", qPrintable(detail));
    // The end of a failed run's output is what explains it (a traceback),
    // whether or not a report keeps the rest.
    if (!report.passed() && !report.output.isEmpty())
        Messages::showOutputTail(report.output, ShownOutputLines);
    // Standard output is buffered when it goes to a file or a pipe; this lets each result appear
    // before the next run starts.
    fflush(stdout);
}
