// SPDX-License-Identifier: MIT
#include "testcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "classgrading.h"
#include "gradescopereport.h"
#include "junitreport.h"
#include "markedoutput.h"
#include "messages.h"
#include "reportfile.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>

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
    , gradescopeOption(QStringLiteral("gradescope"),
                       QStringLiteral("Write the results.json of Gradescope's autograder to FILE: "
                                      "a test per count, a point each."),
                       QStringLiteral("file"))
{
}

QString TestCommand::argumentsHelp() const
{
    return QStringLiteral("SOLVER: the solver's program and its arguments, after --; {} in an "
                          "argument stands for the count of disks.");
}

QList<QCommandLineOption> TestCommand::options() const
{
    return grading.options() + QList<QCommandLineOption>{ gradescopeOption };
}

int TestCommand::readArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = grading.read(parser))
        return status;
    gradescope = CommandLine::shown(parser.value(gradescopeOption));
    if (parser.isSet(gradescopeOption) && gradescope.isEmpty())
        return Messages::fail(QStringLiteral("--gradescope needs the name of a file"),
                              ExitStatus::BadInput);
    if (!gradescope.isEmpty() && gradescope == grading.values().junit)
        return Messages::fail(QStringLiteral("--gradescope and --junit name the same file, %1")
                                      .arg(gradescope),
                              ExitStatus::BadInput);
    if (arguments.isEmpty())
        return Messages::fail(QStringLiteral("test needs the solver's command after --, as in: "
                                             "towers-play test -- ./solve {}"),
                              ExitStatus::BadInput);
    for (const QString &argument : arguments)
        command << CommandLine::bytes(argument);
    solverName = SolverRun::nameOf(command);
    if (const int status = grading.check())
        return status;
    QString error;
    if (!gradescope.isEmpty() && !ReportFile::canWrite(gradescope, &error))
        return Messages::fail(error, ExitStatus::Failed);
    // Found once, before any run, rather than failing every run alike.
    const QString missing = GradingOptions::notAProgram(QString::fromLocal8Bit(command.first()));
    return missing.isEmpty() ? ExitStatus::Done : Messages::fail(missing, ExitStatus::Failed);
}

int TestCommand::run()
{
    const GradingOptions::Values &options = grading.values();
    SolverRun::Setup setup = grading.runSetup();
    setup.command = command;
    QElapsedTimer clock;
    clock.start();

    // Without --keep-output the output is shown as it comes, marked; with
    // it, kept for the report, and its end shown below a failed run.
    MarkedOutput shown;
    const SolverRun::OutputSink output = options.keepOutput
            ? SolverRun::OutputSink()
            : [&shown](const char *data, qint64 size) { shown.add(data, size); };
    QList<RunRecord> runs;
    const RunRecord *fault = nullptr;
    RunRecord faulty;
    ClassGrading::runCounts(setup, options.disks, options.everyCount,
                            [&](const RunRecord &run) {
                                shown.end();
                                if (run.machineFault()) {
                                    faulty = run;
                                    fault = &faulty;
                                    return false;
                                }
                                runs << run;
                                if (!run.interrupted)
                                    print(run, !options.keepOutput && !shown.cut());
                                return true;
                            },
                            output);
    if (fault)
        return grading.machineFault(*fault, "the solver");

    int passed = 0;
    for (const RunRecord &run : runs)
        passed += run.passed() ? 1 : 0;
    const bool interrupted = !runs.isEmpty() && runs.last().interrupted;
    int status = passed == runs.size() && !runs.isEmpty() ? ExitStatus::Done : ExitStatus::Failed;
    if (interrupted || Interruption::requested()) {
        const int disks = runs.isEmpty() ? options.disks.first() : runs.last().disks;
        QString line = QStringLiteral("%1 in the run of %2 of %3")
                               .arg(QLatin1String(Interruption::what()))
                               .arg(Messages::count(disks, "disk", "disks"), solverName);
        if (runs.size() > 1)
            line += QStringLiteral("; %1 of %2 before it passed")
                            .arg(passed)
                            .arg(Messages::count(runs.size() - 1, "run", "runs"));
        Messages::say(line);
        status = ExitStatus::Interrupted;
    } else {
        Messages::say(QStringLiteral("%1: %2 of %3 passed")
                              .arg(solverName)
                              .arg(passed)
                              .arg(Messages::count(runs.size(), "run", "runs")),
                      stdout);
    }
    if (!writeReports(runs, double(clock.elapsed()) / 1000.0) && status == ExitStatus::Done)
        return ExitStatus::Failed;
    return status;
}

bool TestCommand::writeReports(const QList<RunRecord> &runs, double seconds) const
{
    const GradingOptions::Values &options = grading.values();
    bool written = true;
    if (!options.junit.isEmpty()) {
        QStringList words;
        for (const QByteArray &argument : command)
            words << QString::fromLocal8Bit(argument);
        JunitReport junit;
        const QString solver = words.join(QLatin1Char(' '));
        junit.addSuite(QStringLiteral("towers-play test ") + solver, solver, runs,
                       options.keepOutput,
                       QDateTime::currentDateTimeUtc().addMSecs(qint64(-seconds * 1000)));
        written = junit.write(options.junit);
    }
    if (!gradescope.isEmpty()) {
        GradescopeReport results;
        for (const RunRecord &run : runs)
            results.add(run);
        written = results.write(gradescope, seconds) && written;
    }
    return written;
}

void TestCommand::print(const RunRecord &run, bool outputShown) const
{
    if (!run.run) {
        printf("%s, %s: %s\n", qPrintable(solverName),
               qPrintable(Messages::count(run.disks, "disk", "disks")), qPrintable(run.summary));
        fflush(stdout);
        return;
    }
    printf("%s, %s: %s, %s\n", qPrintable(solverName),
           qPrintable(Messages::count(run.disks, "disk", "disks")), qPrintable(run.summary),
           qPrintable(secondsText(run.seconds)));
    for (const QString &detail : run.details)
        printf("  %s\n", qPrintable(detail));
    // The end of a failed run's output is what explains it (a traceback),
    // whether or not a report keeps the rest.
    if (!run.passed() && !outputShown && !run.output.isEmpty())
        Messages::showOutputTail(run.output, ShownOutputLines);
    fflush(stdout);
}
