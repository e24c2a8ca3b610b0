// SPDX-License-Identifier: MIT
#include "testcommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "junitreport.h"
#include "messages.h"
#include "protocol.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString secondsText(double seconds)
{
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

} // namespace

QString TestCommand::name() const
{
    return QStringLiteral("test");
}

QString TestCommand::synopsis() const
{
    return QStringLiteral("test -- SOLVER");
}

QString TestCommand::purpose() const
{
    return QStringLiteral("runs the command SOLVER against a window of its own, headless and "
                          "private to it, once per count of --disks, and grades each run from "
                          "the window's log: exit status 0 when every run solved the board");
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

int TestCommand::take(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = grading.take(parser))
        return status;
    if (arguments.isEmpty())
        return Messages::fail(QStringLiteral("test needs the solver's command after --, as in: "
                                             "towers-play test -- ./solve {}"),
                              ExitStatus::BadInput);
    for (const QString &argument : arguments)
        command << CommandLine::bytes(argument);
    return grading.check();
}

int TestCommand::run()
{
    const GradingOptions::Values &options = grading.values();
    SolverRun::Setup setup;
    setup.window = options.window;
    setup.show = options.show;
    setup.timeoutMs = options.timeoutMs;
    setup.minimum = options.minimum;
    setup.keepOutput = options.keepOutput;
    if (!options.input.isEmpty())
        setup.inputFile = open(QFile::encodeName(options.input).constData(), O_RDONLY | O_CLOEXEC);
    setup.command = command;

    QList<JunitReport::Case> cases;
    int passed = 0;
    int status = ExitStatus::Done;
    for (const int disks : options.disks) {
        const SolverRun::Report report = SolverRun::run(setup, disks);
        if (report.interrupted) {
            QString line = QStringLiteral("interrupted in the run of %1 disks").arg(disks);
            if (!cases.isEmpty())
                line += QStringLiteral("; %1 of %2 before it passed")
                                .arg(passed)
                                .arg(Messages::count(cases.size(), "run", "runs"));
            Messages::say(line);
            status = ExitStatus::Interrupted;
            cases << JunitReport::Case{ report, true, QString() };
            break;
        }
        if (report.result.outcome == Sandbox::NoNamespace)
            return Messages::fail(QStringLiteral("%1; without one the solver would reach the "
                                                 "machine's own port %2: run as root, or allow "
                                                 "user namespaces (sysctl "
                                                 "kernel.unprivileged_userns_clone=1 where it "
                                                 "exists, user.max_user_namespaces above 0)")
                                          .arg(report.result.message)
                                          .arg(Protocol::Port),
                                  ExitStatus::Failed);
        if (report.result.outcome == Sandbox::WindowFailed) {
            Messages::say(QStringLiteral("%1: %2").arg(options.window, report.result.message));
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

    if (status != ExitStatus::Interrupted)
        Messages::say(QStringLiteral("%1 of %2 passed")
                              .arg(passed)
                              .arg(Messages::count(cases.size(), "run", "runs")),
                      stdout);
    if (!options.junit.isEmpty()) {
        QStringList words;
        for (const QByteArray &argument : command)
            words << QString::fromLocal8Bit(argument);
        JunitReport junit;
        const QString solver = words.join(QLatin1Char(' '));
        junit.addSuite(QStringLiteral("towers-play test ") + solver, solver, cases,
                       options.keepOutput);
        if (!junit.write(options.junit) && status == ExitStatus::Done)
            return ExitStatus::Failed;
    }
    return status;
}

void TestCommand::print(const SolverRun::Report &report) const
{
    printf("%s: %s, %s\n", qPrintable(Messages::count(report.disks, "disk", "disks")),
           qPrintable(report.summary), qPrintable(secondsText(report.seconds)));
    for (const QString &detail : report.details)
        printf("  %s\n", qPrintable(detail));
    // Kept for no report, the output of a failed run is what explains it.
    if (!report.passed() && grading.values().junit.isEmpty() && !report.output.isEmpty()) {
        QByteArray output = report.output;
        if (output.endsWith('\n'))
            output.chop(1);
        for (const QByteArray &line : output.split('\n'))
            printf("  | %s\n", line.constData());
    }
    fflush(stdout);
}
