// SPDX-License-Identifier: MIT
#include "gradingoptions.h"

#include "commandline.h"
#include "diskcounts.h"
#include "exitstatus.h"
#include "reportfile.h"
#include "messages.h"
#include "protocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Turns the command-line options shared by the grading commands into values, checks them against
// the machine, and hands them to each run. The option objects serve twice: options() registers
// them with the parser, and read() looks their values up by the same objects. read() has to come
// first, since check(), runSetup() and machineFault() work from what it stored in `taken`. It
// judges mostly the text of the arguments, while check() looks at the display and the file system.
// A status other than Done means the problem has been said and the caller should stop, as `taken`
// may then be half filled.
const int DefaultDisks = 3;
const int DefaultTimeout = 60;
// The bound also keeps the conversion to milliseconds inside an int: 86400 * 1000 is 86,400,000,
// well below 2,147,483,647. Raising it past 2,147,483 seconds would overflow timeoutMs.
const int LongestTimeout = 86400;

// The window that belongs with this towers-play: beside it once
// installed, in the build tree's src/ when run from there, else the one
// on PATH.
QString defaultWindow()
{
    // The directory of the running executable, not the working directory, so the result does not
    // depend on where the command is started.
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString &candidate : { here + QStringLiteral("/towers"),
                                      here + QStringLiteral("/../src/towers") }) {
        // The first candidate that is executable wins, so an installed window is preferred to one
        // in a build tree. canonicalFilePath() also removes the "/../" of the second candidate and
        // resolves links.
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    }
    const QString found = QStandardPaths::findExecutable(QStringLiteral("towers"));
    // With nothing found the path beside the executable is returned all the same, so that check()
    // fails with a concrete path in its message and not an empty one.
    return found.isEmpty() ? here + QStringLiteral("/towers") : found;
}

// A bare name is a program on PATH, as the shell would find it.
QString windowProgram(const QString &given)
{
    // Anything with a slash is taken as a path and left alone, so "./towers" never goes through
    // PATH.
    if (given.contains(QLatin1Char('/')))
        return given;
    const QString found = QStandardPaths::findExecutable(given);
    // A name that is not on PATH comes back as given, which lets check() quote what the user
    // typed.
    return found.isEmpty() ? given : found;
}

// Why --show cannot show the window here, or nothing. The run has a
// network of its own: a display reached over TCP (as SSH's X forwarding
// sets DISPLAY) is out of its reach, one on a local socket is not.
QString displayProblem()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString x = qEnvironmentVariable("DISPLAY");
    // One of the two variables is enough, and a variable set to nothing counts as not set.
    if (wayland.isEmpty() && x.isEmpty())
        return QStringLiteral("--show needs a display, and neither DISPLAY nor WAYLAND_DISPLAY "
                              "is set: run without --show, and the window runs headless");
    // What stands before the last colon is the host: "localhost:10.0" gives "localhost" and is
    // refused below, while ":0" gives an empty host and passes. Without a colon lastIndexOf() is
    // -1, for which left() returns the whole string, so such a value counts as a host.
    const QString host = x.left(int(x.lastIndexOf(QLatin1Char(':'))));
    // A Wayland display makes the X host irrelevant, so DISPLAY is judged only when
    // WAYLAND_DISPLAY is empty. "unix:0" names a local socket in spite of its host part.
    if (wayland.isEmpty() && !host.isEmpty() && host != QLatin1String("unix"))
        return QStringLiteral("--show cannot reach DISPLAY=%1 from the run's private network: "
                              "it is a display over TCP (as SSH's X forwarding sets), and the "
                              "window can show itself only on a display of this machine's own "
                              "(such as :0); run without --show, and the window runs headless")
                .arg(x);
    return QString();
}

} // namespace

// Defaults are given to the parser as text, so an option left out goes through the same parsing in
// read() as one typed by the user. For --memory and --disk the help prints the sizes of Bounds()
// while the default is a literal; the literal is what takes effect, so the two have to be changed
// together. Members are initialized in the order the class declares them, whatever the order here.
GradingOptions::GradingOptions()
    : disks(QStringLiteral("disks"),
            QStringLiteral("The counts of disks to run the solver with, one run each: N, A-B or "
                           "A,B,C (default %1).")
                    .arg(DefaultDisks),
            QStringLiteral("counts"), QString::number(DefaultDisks))
    , timeout(QStringLiteral("timeout"),
              QStringLiteral("Seconds a run's solver is given before it is ended and the run "
                             "fails (default %1).")
                      .arg(DefaultTimeout),
              QStringLiteral("seconds"), QString::number(DefaultTimeout))
    , minimum(QStringLiteral("minimum"),
              QStringLiteral("A board solved in more moves than the minimum fails."))
    , show(QStringLiteral("show"),
           QStringLiteral("Show the window on the desktop instead of running it headless."))
    , window(QStringLiteral("window"),
             QStringLiteral("The window program (default: towers beside towers-play, else on "
                            "PATH)."),
             QStringLiteral("program"))
    , keepOutput(QStringLiteral("keep-output"),
                 QStringLiteral("Keep the solver's output and error for the JUnit report "
                                "(test then shows only the end of a failed run's, rather than "
                                "all of it, marked, as it comes)."))
    , junit(QStringLiteral("junit"), QStringLiteral("Write a JUnit XML report to FILE."),
            QStringLiteral("file"))
    , input(QStringLiteral("input"),
            QStringLiteral("The solver's standard input (default /dev/null)."),
            QStringLiteral("file"))
    , everyCount(QStringLiteral("every-count"),
                 QStringLiteral("Run every count of --disks even after a run that did not end "
                                "within the timeout (by default the solver's later counts are "
                                "then not run)."))
    , processes(QStringLiteral("processes"),
                QStringLiteral("The processes a run's solver may have at once, itself and all it "
                               "starts (default %1).")
                        .arg(Bounds().processes),
                QStringLiteral("count"), QString::number(Bounds().processes))
    , memory(QStringLiteral("memory"),
             QStringLiteral("The memory each process of a run's solver may map, as 512M or 1G "
                            "(default %1).")
                     .arg(Bounds::sizeText(Bounds().memoryBytes)),
             QStringLiteral("size"), QStringLiteral("1G"))
    , disk(QStringLiteral("disk"),
           QStringLiteral("What a run's solver may write, as 64M (default %1).")
                   .arg(Bounds::sizeText(Bounds().diskBytes)),
           QStringLiteral("size"), QStringLiteral("64M"))
    , files(QStringLiteral("files"),
            QStringLiteral("The files each process of a run's solver may have open (default %1).")
                    .arg(Bounds().openFiles),
            QStringLiteral("count"), QString::number(Bounds().openFiles))
    , environment(QStringLiteral("env"),
                  QStringLiteral("A variable for the solver's environment, beside PATH, LANG, "
                                 "LC_*, TERM, HOME and TMPDIR: NAME as towers-play has it, or "
                                 "NAME=VALUE. Repeatable."),
                  QStringLiteral("name"))
    , weakerSandbox(QStringLiteral("weaker-sandbox"),
                    QStringLiteral("Run the solver without its box, where the kernel refuses one: "
                                   "with towers-play's user, files and environment, in the run's "
                                   "network and PID namespaces only."))
{
}

// An option missing from this list is unknown to the parser, even if read() asks for it; a new one
// has to be added here or in one of the two helper lists.
QList<QCommandLineOption> GradingOptions::options() const
{
    return QList<QCommandLineOption>{ disks, timeout,  minimum, show, window,
                                      keepOutput, junit, input, everyCount }
            + boundsOptions() + boxOptions();
}

int GradingOptions::read(const QCommandLineParser &parser)
{
    QString error;
    if (!DiskCounts::parse(CommandLine::shown(parser.value(disks)), &taken.disks, &error))
        return Messages::fail(error, ExitStatus::BadInput);
    bool ok = false;
    // Parsed wider than the int it ends in, so that a large number reaches the range test: 90000
    // parses and is refused as too long, and text that is no number leaves `ok` false.
    const qlonglong seconds = CommandLine::bytes(parser.value(timeout)).toLongLong(&ok);
    if (!ok || seconds < 1 || seconds > LongestTimeout)
        return Messages::fail(QStringLiteral("'%1' is not a timeout in seconds (1 to %2)")
                                      .arg(CommandLine::shown(parser.value(timeout)))
                                      .arg(LongestTimeout),
                              ExitStatus::BadInput);
    taken.timeoutMs = int(seconds * 1000);
    taken.minimum = parser.isSet(minimum);
    taken.show = parser.isSet(show);
    taken.keepOutput = parser.isSet(keepOutput);
    taken.everyCount = parser.isSet(everyCount);
    taken.junit = CommandLine::shown(parser.value(junit));
    // Empty stands for /dev/null, so an --input given an empty name has the same effect as none.
    taken.input = parser.isSet(input) ? CommandLine::shown(parser.value(input)) : QString();
    taken.window = parser.isSet(window) ? windowProgram(CommandLine::shown(parser.value(window)))
                                        : defaultWindow();
    // An empty name means "no report" from here on, so a --junit with an empty argument has to be
    // refused now or the report would be dropped silently.
    if (parser.isSet(junit) && taken.junit.isEmpty())
        return Messages::fail(QStringLiteral("--junit needs the name of a file"),
                              ExitStatus::BadInput);
    if (const int status = readBox(parser); status != ExitStatus::Done)
        return status;
    return readBounds(parser);
}

int GradingOptions::check() const
{
    // A headless run needs no display, so the environment is looked at only for --show.
    if (taken.show) {
        const QString display = displayProblem();
        if (!display.isEmpty())
            return Messages::fail(display, ExitStatus::Failed);
    }
    // isExecutable() is also true of a directory that may be entered, hence the second test.
    if (!QFileInfo(taken.window).isExecutable() || QFileInfo(taken.window).isDir())
        return Messages::fail(QStringLiteral("no window to test with: '%1' is not a program (see "
                                             "--window)")
                                      .arg(taken.window),
                              ExitStatus::Failed);
    QString error;
    // Tested ahead of the runs, so that a report that cannot be written is known before time is
    // spent on grading. canWrite() supplies the text of the message.
    if (!taken.junit.isEmpty() && !ReportFile::canWrite(taken.junit, &error))
        return Messages::fail(error, ExitStatus::Failed);
    if (!taken.input.isEmpty() && !QFileInfo(taken.input).isReadable())
        return Messages::fail(QStringLiteral("cannot read '%1', the solver's input given by "
                                             "--input")
                                      .arg(taken.input),
                              ExitStatus::BadInput);
    return ExitStatus::Done;
}

// Copies only what a single run needs. The disks, keepOutput, everyCount and the report's name
// stay behind in values(), and the solver's command is left for the caller to fill in.
SolverRun::Setup GradingOptions::runSetup() const
{
    SolverRun::Setup setup;
    setup.window = taken.window;
    setup.show = taken.show;
    setup.timeoutMs = taken.timeoutMs;
    setup.minimum = taken.minimum;
    setup.input = taken.input;
    setup.bounds = taken.bounds;
    setup.box = taken.box;
    return setup;
}

QList<QCommandLineOption> GradingOptions::boxOptions() const
{
    return { environment, weakerSandbox };
}

int GradingOptions::readBox(const QCommandLineParser &parser)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    SolverBox::Options &box = taken.box;
    // `taken` outlives a call, so a second read() must not add to the variables of the first.
    box.environment.clear();
    const QStringList given = parser.values(environment);
    for (const QString &variable : given) {
        const QString shown = CommandLine::shown(variable);
        const int equals = int(shown.indexOf(QLatin1Char('=')));
        // Only what precedes the first equals sign must be a name: "A=b=c" is checked as "A" and
        // the value may hold anything. "=x" yields an empty name and is refused.
        if (!name.match(equals < 0 ? shown : shown.left(equals)).hasMatch())
            return Messages::fail(QStringLiteral("'%1' is not NAME or NAME=VALUE (--env)")
                                          .arg(shown),
                                  ExitStatus::BadInput);
        // A bare NAME borrows its value from this process, so it must exist there; a variable set
        // to an empty value does.
        if (equals < 0 && !qEnvironmentVariableIsSet(qPrintable(shown)))
            return Messages::fail(QStringLiteral("--env %1: towers-play's environment has no %1")
                                          .arg(shown),
                                  ExitStatus::BadInput);
        box.environment << CommandLine::bytes(variable);
    }
    box.weaker = parser.isSet(weakerSandbox);
    if (box.weaker)
        Messages::say(QStringLiteral("--weaker-sandbox: the solver runs as towers-play's user, "
                                     "with its files and environment, in a network and PID "
                                     "namespace only"));
    return ExitStatus::Done;
}

QList<QCommandLineOption> GradingOptions::boundsOptions() const
{
    return { processes, memory, disk, files };
}

// Each value is written straight into taken.bounds, even when it is then refused, so the bounds
// are usable only after Done.
int GradingOptions::readBounds(const QCommandLineParser &parser)
{
    // Past what an int holds, a count bounds nothing a machine has.
    const auto count = [&](const QCommandLineOption &option, int *value) {
        bool ok = false;
        *value = CommandLine::bytes(parser.value(option)).toInt(&ok);
        // toInt() reports overflow as failure, so 3000000000 is refused just as "abc", "0" and
        // "-1" are.
        return ok && *value >= 1;
    };
    const auto fail = [&](const QCommandLineOption &option, const char *what) {
        return Messages::fail(QStringLiteral("'%1' is not %2 (--%3)")
                                      .arg(CommandLine::shown(parser.value(option)),
                                           QLatin1String(what), option.names().first()),
                              ExitStatus::BadInput);
    };
    Bounds &bounds = taken.bounds;
    if (!count(processes, &bounds.processes))
        return fail(processes, "a count of processes, 1 or more");
    if (!Bounds::parseSize(CommandLine::shown(parser.value(memory)), &bounds.memoryBytes))
        return fail(memory, "a size, such as 512M or 1G");
    if (!Bounds::parseSize(CommandLine::shown(parser.value(disk)), &bounds.diskBytes))
        return fail(disk, "a size, such as 64M or 1G");
    if (!count(files, &bounds.openFiles))
        return fail(files, "a count of files, 1 or more");
    return ExitStatus::Done;
}

// Expects a run that failed because of the machine: whatever is not NoNamespace is reported as
// trouble with the window. The box's refusal shares that outcome and is told apart by the start of
// its message, so it has to be tested before the general case.
int GradingOptions::machineFault(const RunRecord &run, const char *solvers) const
{
    // The box's own refusal says what it cannot make, and what to do.
    if (run.outcome == RunRecord::NoNamespace
        && run.message.startsWith(QLatin1String(SolverBox::Refused)))
        return Messages::fail(run.message, ExitStatus::Failed);
    if (run.outcome == RunRecord::NoNamespace)
        return Messages::fail(QStringLiteral("%1; without one %2 would reach the machine's own "
                                             "port %3: run as root, or allow user namespaces "
                                             "(sysctl kernel.unprivileged_userns_clone=1 where "
                                             "it exists, user.max_user_namespaces above 0)")
                                      .arg(run.message, QLatin1String(solvers))
                                      .arg(Protocol::Port),
                              ExitStatus::Failed);
    Messages::say(QStringLiteral("%1: %2").arg(taken.window, run.message));
    // Written as raw bytes with an explicit length, so the window's error output passes through
    // undecoded, null bytes included.
    fwrite(run.windowError.constData(), 1, size_t(run.windowError.size()), stderr);
    return ExitStatus::Failed;
}

QString GradingOptions::notAProgram(const QString &program)
{
    const bool path = program.contains(QLatin1Char('/'));
    // As in a shell, "./solver" is looked up as a path, while a plain "solver" is searched on PATH
    // only and is not found merely by lying in the working directory.
    const bool found = path ? QFileInfo(program).isExecutable() && !QFileInfo(program).isDir()
                            : !QStandardPaths::findExecutable(program).isEmpty();
    if (found)
        return QString();
    return QStringLiteral("no solver to run: '%1' is not a program%2")
            .arg(program, path ? QString() : QStringLiteral(" on PATH"));
}

