// SPDX-License-Identifier: MIT
#include "gradecommand.h"

#include "commandline.h"
#include "exitstatus.h"
#include "interruption.h"
#include "jsonreport.h"
#include "junitreport.h"
#include "messages.h"
#include "reportfile.h"
#include "protocol.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cstdio>
#include <unistd.h>

namespace {

// A bound on side by side runs: each is a window and a solver.
const int MostJobs = 64;
// Replaced in solvers() and missing() by each solver's path. The separate "{}" is left in place
// there, for the count of disks.
const char *const SolverWord = "{solver}";
// The lines of the first failed run's kept output shown below its solver's
// line: a traceback's last, which name the error.
const int ShownOutputLines = 3;

// Where the parser's "--" was in the command line: how many arguments
// came after it, or -1 for none.
int argumentsAfterDashes()
{
    // The search starts at 1 to pass over the program's name. For "towers-play grade a b --
    // python3 {solver} {}" the list has 8 entries with the dashes at 4, which gives 8 - 4 - 1 = 3.
    const QStringList all = QCoreApplication::arguments();
    const int dashes = int(all.indexOf(QStringLiteral("--"), 1));
    return dashes < 0 ? -1 : int(all.size()) - dashes - 1;
}

// A path says enough by its folder and name, as run lines name a solver:
// a class's solvers differ by their folders.
QString shortName(const QString &path)
{
    // "class/a/solve" becomes "a/solve". A path of two parts or fewer is returned untouched, a
    // leading slash included. readSolvers() deals with paths that become alike.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() > 2 ? parts.mid(parts.size() - 2).join(QLatin1Char('/')) : path;
}

QString disksText(int disks)
{
    return Messages::count(disks, "disk", "disks");
}

// A run in one word, for the table.
QString cell(const RunRecord &run, bool missing)
{
    // The order of the tests decides the word: a missing solver is told as missing whatever its
    // runs hold, and a time-out is named before the more general failed or error. The longest word
    // here, "interrupted", sets the least column width in printTable().
    if (missing)
        return QStringLiteral("missing");
    if (!run.run)
        return QStringLiteral("not run");
    if (run.interrupted)
        return QStringLiteral("interrupted");
    if (run.passed())
        return QStringLiteral("passed");
    if (run.timedOut())
        return QStringLiteral("timed out");
    return run.standing == RunRecord::Failed ? QStringLiteral("failed")
                                                    : QStringLiteral("error");
}

} // namespace

// Its form leaves the command after -- to the arguments' help: the
// overview gives a form no wider than its column.
GradeCommand::GradeCommand()
    : Subcommand(QStringLiteral("grade"), QStringLiteral("grade SOLVER..."),
                 QStringLiteral("tests a class of solvers as test tests one, several side by side: "
                                "a line per solver in the order given, and exit status 0 when "
                                "every solver passed every run"))
    , jobsOption(QStringLiteral("jobs"),
                 QStringLiteral("Solvers run side by side, 1 to %1 (default: the processors "
                                "this machine gives towers-play, at most 8; here %2).")
                         .arg(MostJobs)
                         .arg(ClassGrading::defaultJobs()),
                 QStringLiteral("N"))
    , jsonOption(QStringLiteral("json"),
                 QStringLiteral("Write a JSON object per solver per line to FILE."),
                 QStringLiteral("file"))
{
}

QString GradeCommand::usage() const
{
    return QStringLiteral("grade SOLVER... [-- COMMAND %1 {}]").arg(QLatin1String(SolverWord));
}

QString GradeCommand::argumentsHelp() const
{
    return QStringLiteral("SOLVER: a solver's path, a program run with the count of disks as its "
                          "argument; or a file or folder that COMMAND, after --, runs: {solver} "
                          "in an argument stands for the path, {} for the count of disks.");
}

QList<QCommandLineOption> GradeCommand::options() const
{
    // The options shared through GradingOptions come first, then the two that belong to grade;
    // readArguments() reads them in the same two parts.
    return grading.options() + QList<QCommandLineOption>{ jobsOption, jsonOption };
}

// Checks the whole command line before any solver runs. The steps return an exit status, and a
// nonzero one ends the reading, which relies on Done being 0. Mistakes in the arguments give
// BadInput; a program that cannot be run or a report that cannot be written gives Failed.
int GradeCommand::readArguments(const QCommandLineParser &parser, const QStringList &arguments)
{
    if (const int status = grading.read(parser))
        return status;
    if (const int status = readJobs(parser))
        return status;
    json = CommandLine::shown(parser.value(jsonOption));
    // An empty name stands for "no JSON report" from here on, so an option given with an empty
    // value has to be refused here or it would be silently ignored.
    if (parser.isSet(jsonOption) && json.isEmpty())
        return Messages::fail(QStringLiteral("--json needs the name of a file"),
                              ExitStatus::BadInput);
    // writeReports() writes both reports one after the other, so they cannot share a file.
    if (!json.isEmpty() && json == grading.values().junit)
        return Messages::fail(QStringLiteral("--json and --junit name the same file, %1")
                                      .arg(json),
                              ExitStatus::BadInput);
    if (const int status = readSolvers(arguments))
        return status;
    if (const int status = grading.check())
        return status;
    // Found once, before any run, rather than failing every run alike; a
    // program that is each solver's own is each solver's to have.
    const QString program = command.isEmpty() ? QString() : QString::fromLocal8Bit(command.first());
    // A first word that contains {solver} is a different program for each solver; missing() checks
    // that case after putting the path in.
    if (!program.isEmpty() && !program.contains(QLatin1String(SolverWord))
        && !GradingOptions::notAProgram(program).isEmpty())
        return Messages::fail(GradingOptions::notAProgram(program), ExitStatus::Failed);
    QString error;
    // Asked now, so that a whole class is not graded before a bad file name comes to light.
    if (!json.isEmpty() && !ReportFile::canWrite(json, &error))
        return Messages::fail(error, ExitStatus::Failed);
    return ExitStatus::Done;
}

int GradeCommand::readJobs(const QCommandLineParser &parser)
{
    jobs = ClassGrading::defaultJobs();
    if (!parser.isSet(jobsOption))
        return ExitStatus::Done;
    bool ok = false;
    // bytes() takes the mark off a negative number, so "-3" is read as -3 and refused by the
    // range, and the message shows it as typed.
    jobs = CommandLine::bytes(parser.value(jobsOption)).toInt(&ok);
    if (!ok || jobs < 1 || jobs > MostJobs)
        return Messages::fail(QStringLiteral("'%1' is not a number of solvers to run side by "
                                             "side (1 to %2)")
                                      .arg(CommandLine::shown(parser.value(jobsOption)))
                                      .arg(MostJobs),
                              ExitStatus::BadInput);
    return ExitStatus::Done;
}

// Splits the arguments into solvers and the command after the dashes, then names the solvers.
// Leaves command empty when there were no dashes, which elsewhere means that each solver is itself
// the program to run.
int GradeCommand::readSolvers(const QStringList &arguments)
{
    const int after = argumentsAfterDashes();
    // With the arguments "a b python3 {solver} {}" and 3 of them after the dashes, 5 - 3 = 2 are
    // solvers. Without dashes all are, and the command loop below gets an empty list.
    const int given = after < 0 ? int(arguments.size()) : qMax(0, int(arguments.size()) - after);
    if (given == 0)
        return Messages::fail(QStringLiteral("grade needs the solvers' paths, as in: "
                                             "towers-play grade class/*/solve"),
                              ExitStatus::BadInput);
    for (const QString &argument : arguments.mid(given))
        command << CommandLine::bytes(argument);
    // Dashes with nothing after them would otherwise look the same as no dashes, and the solvers
    // would be run directly.
    if (after == 0)
        return Messages::fail(QStringLiteral("grade needs the command after --, as in: "
                                             "towers-play grade class/*/solve.py -- python3 "
                                             "{solver} {}"),
                              ExitStatus::BadInput);
    // Without a command there is nothing to name the solver in, so the test passes from the start.
    bool named = command.isEmpty();
    for (const QByteArray &argument : qAsConst(command))
        named = named || argument.contains(SolverWord);
    if (!named)
        return Messages::fail(QStringLiteral("the command after -- runs no solver: {solver} in an "
                                             "argument stands for each SOLVER's path"),
                              ExitStatus::BadInput);

    QHash<QString, int> uses;
    for (const QString &argument : arguments.mid(0, given)) {
        const QString path = CommandLine::shown(argument);
        students << Student{ path, shortName(path), QString() };
        // Counts how many solvers share a short name. The renaming needs a second loop, as the
        // counts are complete only after the last path: "x/a/solve" and "y/a/solve" are both
        // "a/solve" at first, and both end up with their full paths.
        ++uses[students.last().name];
    }
    // Two paths that end alike are named as given.
    for (Student &student : students) {
        if (uses.value(student.name) > 1)
            student.name = student.path;
    }
    return ExitStatus::Done;
}

// Says why a solver cannot be run at all, or returns an empty string when nothing stands in the
// way. The reason goes to the session with the solver and is printed in its line.
QString GradeCommand::missing(const QString &path) const
{
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("failed: %1 does not exist").arg(path);
    // Comes before the executable test because a folder usually has execute permission and would
    // pass it. With a command given, folders and plain files are both fine, as the command is what
    // runs.
    if (command.isEmpty() && file.isDir())
        return QStringLiteral("failed: %1 is a folder: say how to run it after --, with {solver} "
                              "for its path")
                .arg(path);
    if (command.isEmpty() && !file.isExecutable())
        return QStringLiteral("failed: %1 is not a program (not executable): say how to run it "
                              "after --, with {solver} for its path")
                .arg(path);
    QString program = command.isEmpty() ? QString() : QString::fromLocal8Bit(command.first());
    // replace() changes program itself, so the message below names the path that was tried, not
    // the {solver} form.
    if (program.contains(QLatin1String(SolverWord))
        && !GradingOptions::notAProgram(program.replace(QLatin1String(SolverWord), path)).isEmpty())
        return QStringLiteral("failed: %1 is not a program").arg(program);
    return QString();
}

// Builds what the session runs, in the order of students: the index that the session hands back is
// used to look up the student in print(), run() and the reports.
QList<ClassGrading::Solver> GradeCommand::solvers() const
{
    QList<ClassGrading::Solver> result;
    for (const Student &student : students) {
        ClassGrading::Solver solver;
        solver.missing = student.missing;
        const QByteArray path = CommandLine::bytes(student.path);
        if (command.isEmpty()) {
            // A path of no folder is run as a path, not looked for on PATH.
            solver.command << (path.contains('/') ? path : "./" + path) << "{}";
        } else {
            // Each argument is copied, since replace() works in place and command must keep its
            // {solver} for the next solver. "python3 {solver} {}" with the path "a/solve.py" gives
            // "python3 a/solve.py {}".
            for (QByteArray argument : command)
                solver.command << argument.replace(SolverWord, path);
        }
        result << solver;
    }
    return result;
}

// Grades the class in one session, printing each solver's line from the callback, then sums up and
// writes the reports. The exit status is Done only when every solver passed all its runs and the
// reports asked for were written.
int GradeCommand::run()
{
    const GradingOptions::Values &options = grading.values();
    SolverRun::Setup setup = grading.runSetup();
    // A solver's own files are its folder's, never the class's.
    setup.box.showsCurrentFolder = false;
    // Must come before solvers() is called, which copies these reasons into the session's list.
    for (Student &student : students)
        student.missing = missing(student.path);
    started = QDateTime::currentDateTimeUtc();

    ClassGrading session(setup, options.disks, jobs, options.everyCount);
    session.run(solvers(), [this](int index, const QList<RunRecord> &runs) { print(index, runs); });
    // A fault of this kind ends the command before any totals or reports, so no verdict on the
    // solvers is drawn from it.
    if (const RunRecord *fault = session.fault())
        return grading.machineFault(*fault, "the solvers");

    int passed = 0;
    int graded = 0;
    for (int index = 0; index < students.size(); ++index) {
        bool all = true;
        // One run that did not pass, or was not run, is enough to keep a solver out of the passed
        // count.
        for (const RunRecord &run : session.runs().at(index))
            all = all && run.passed();
        passed += all ? 1 : 0;
        graded += session.graded(index) ? 1 : 0;
    }
    const QString solversText = Messages::count(students.size(), "solver", "solvers");
    // The totals here speak of the solvers graded so far, and the status is Interrupted even if
    // all of those passed.
    if (Interruption::requested()) {
        // A report that cannot be written has said so.
        writeReports(session);
        Messages::say(QStringLiteral("%1: %2 of %3 graded, %4 of them passed every run")
                              .arg(QLatin1String(Interruption::what()))
                              .arg(graded)
                              .arg(solversText)
                              .arg(passed));
        return ExitStatus::Interrupted;
    }
    Messages::say(QStringLiteral("%1 of %2 passed every run").arg(passed).arg(solversText), stdout);
    // The table is for someone at a terminal; output sent to a file or a pipe keeps to one line
    // per solver and the total.
    if (isatty(STDOUT_FILENO))
        printTable(session);
    fflush(stdout);
    // Written before the verdict is looked at, so that a class with failures gets its reports too.
    const bool written = writeReports(session);
    if (passed < students.size())
        return ExitStatus::Failed;
    return written ? ExitStatus::Done : ExitStatus::Failed;
}

// Prints a solver's line, such as "a/solve: 2 of 5 runs passed, 1 not run (4 disks: ...), 3.2 s",
// where the time is the sum over its runs. The callback in run() calls it with the index of the
// solver in students.
void GradeCommand::print(int index, const QList<RunRecord> &runs) const
{
    const Student &student = students.at(index);
    int passed = 0;
    int notRun = 0;
    double seconds = 0;
    const RunRecord *failure = nullptr;
    for (const RunRecord &run : runs) {
        passed += run.passed() ? 1 : 0;
        notRun += run.run ? 0 : 1;
        seconds += run.seconds;
        // Keeps the first failure, passing over runs that never took place, as they have no output
        // or summary to explain anything. The pointer is into runs, which outlives it.
        if (!failure && run.run && !run.passed())
            failure = &run;
    }
    QString line = QStringLiteral("%1: %2 of %3 passed")
                           .arg(student.name)
                           .arg(passed)
                           .arg(Messages::count(runs.size(), "run", "runs"));
    if (notRun > 0)
        line += QStringLiteral(", %1 not run").arg(notRun);
    // A missing solver's reason takes the place of a failed run's summary, since it explains all
    // of its runs at once.
    if (!student.missing.isEmpty())
        line += QStringLiteral(" (%1)").arg(student.missing);
    else if (failure)
        line += QStringLiteral(" (%1: %2)")
                        .arg(disksText(failure->disks), failure->summary);
    line += QStringLiteral(", %1 s").arg(seconds, 0, 'f', 1);
    printf("%s\n", qPrintable(line));
    if (failure)
        Messages::showOutputTail(failure->output, ShownOutputLines);
    // Pushes the line out at once, so that progress can be followed when the output goes to a pipe
    // or a file.
    fflush(stdout);
}

void GradeCommand::printTable(const ClassGrading &session) const
{
    const QList<int> &counts = grading.values().disks;
    const int longest = 40;
    int nameWidth = int(qstrlen("solver"));
    // The column is as wide as the longest name, but no less than the 6 of its title and no more
    // than 40; the rows cut longer names to fit.
    for (const Student &student : students)
        nameWidth = qMax(nameWidth, qMin(longest, int(student.name.size())));
    QStringList header{ QStringLiteral("solver").leftJustified(nameWidth) };
    QList<int> widths;
    for (const int count : counts) {
        const QString title = disksText(count);
        widths << qMax(int(title.size()), int(qstrlen("interrupted")));
        header << title.leftJustified(widths.last());
    }
    // This title is 6 + 3 + 7 = 16 characters wide, which the rows match with 7 for the passed
    // count and 9 for the seconds. A change to one needs the other.
    header << QStringLiteral("passed   seconds");
    printf("\n%s\n", qPrintable(header.join(QLatin1String("  "))));
    for (int index = 0; index < students.size(); ++index) {
        const QList<RunRecord> &runs = session.runs().at(index);
        const bool missing = !students.at(index).missing.isEmpty();
        QStringList row{ students.at(index).name.left(longest).leftJustified(nameWidth) };
        int passed = 0;
        double seconds = 0;
        for (int column = 0; column < runs.size(); ++column) {
            // Runs are matched to the disk counts by position. value() gives 0 for a column
            // without a width, so a run beyond the titles is printed unpadded instead of reading
            // past the list.
            row << cell(runs.at(column), missing).leftJustified(widths.value(column));
            passed += runs.at(column).passed() ? 1 : 0;
            seconds += runs.at(column).seconds;
        }
        row << QStringLiteral("%1 of %2").arg(passed).arg(runs.size()).leftJustified(7)
                        + QStringLiteral("%1").arg(seconds, 9, 'f', 1);
        printf("%s\n", qPrintable(row.join(QLatin1String("  "))));
    }
}

// Fills both reports in one pass over the students, then writes those that have a file name.
// Returns true when neither was asked for.
bool GradeCommand::writeReports(const ClassGrading &session) const
{
    const GradingOptions::Values &options = grading.values();
    JunitReport junit;
    JsonReport lines;
    for (int index = 0; index < students.size(); ++index) {
        const Student &student = students.at(index);
        const QList<RunRecord> &runs = session.runs().at(index);
        junit.addSuite(student.name, student.path, runs, options.keepOutput, started);
        lines.add(student.path, student.name, runs);
    }
    bool written = true;
    if (!options.junit.isEmpty())
        written = junit.write(options.junit);
    // write() stands before written in the condition on purpose: the other way round, a JUnit
    // report that failed would keep the JSON one from being written.
    if (!json.isEmpty())
        written = lines.write(json) && written;
    return written;
}
