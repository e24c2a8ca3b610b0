// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "procfs.h"
#include "programenvironment.h"

// towers-play grade end to end: a small class of real solvers written
// here, each run against the real window in a network namespace of its
// own, several side by side. The test runs in a namespace of its own.
class TestPlayerGrade : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they stand here, each _data slot before the slot
    // whose rows it makes. initTestCase comes first, and if it fails no test runs: all of them
    // need the solvers it writes.
    void initTestCase();
    void theClass_data();
    void theClass();
    void solvers_data();
    void solvers();
    void badUsage_data();
    void badUsage();
    void tableAtATerminal();
    void keptOutput();
    void leftBehindInBothReports();
    void noNamespaceNoClass();
    void interrupted_data();
    void interrupted();

private:
    // What read() makes of the two report files. A test checks error before it looks at the lists,
    // as these may be short or empty when a file could not be read.
    struct Reports {
        // One object per line of the JSON report, in the report's order, so that an index here is
        // the solver's place on the command line.
        QList<QJsonObject> json;
        // Per suite: its name, and the kind of each case (passed,
        // failure, error, skipped) with its message.
        QList<QPair<QString, QStringList>> junit;
        // Empty when both reports were read whole. A later trouble replaces an earlier one, so it
        // holds the last one found.
        QString error;
    };

    // Joins a name to the scripts folder and does not ask whether the file is there: frank/solve
    // is a name no solver is written for, which gives the class its missing solver.
    QString path(const QString &name) const { return scripts.filePath(name); }
    // Writes an executable script at `name` below the scripts folder. Its checks, when they fail,
    // return from this method and not from its caller; the running test still counts as failed.
    void writeSolver(const QString &name, const QByteArray &text);
    // The environment of each towers-play started here, with TMPDIR set to `temporary`, so that a
    // test can look there afterwards for what was not cleared away.
    QProcessEnvironment environment(const QString &temporary) const;
    // Starts towers-play grade with `arguments`, in a session and group of
    // its own as a terminal's job is; standard input is left open.
    void start(const QStringList &arguments, QProcess *process, const QString &temporary,
               const QString &folder = QString()) const;
    // Reads both reports back. It makes no check of its own, so the caller has to look at the
    // error in what it returns.
    static Reports read(const QString &json, const QString &junit);
    // The output with each line's time of its runs said as "T s".
    static QString withoutTimes(const QByteArray &output);
    // What is left in a folder, hidden or not.
    static QStringList leftIn(const QString &folder);
    // The hanging solvers' starts: each says "started" first, which a
    // report keeps, and then sleeps with `mark` in its arguments.
    static int startsIn(const QByteArray &text);
    // The number of processes below `pid` whose arguments are exactly sleep and `mark`, which is
    // what the hanging solvers turn into.
    int hangingBelow(qint64 pid) const;

    // Holds the solvers, the input file and the reports for the whole run of the tests. Reports go
    // here and not in a test's TMPDIR folder, which must be empty at the end.
    QTemporaryDir scripts;
    // Set in initTestCase before the first script is written, since the scripts carry it in their
    // text. hangingBelow() looks for the same bytes.
    QByteArray mark;
    // The output and reports of the class at the first --jobs, which every
    // other --jobs gives again.
    QString firstOutput;
    // Kept without the seconds and peakMemory of each run, which differ from one run of the class
    // to the next.
    QList<QJsonObject> firstJson;
    QList<QPair<QString, QStringList>> firstJunit;
};

namespace {

QStringList repeated(int count, const QString &text)
{
    QStringList list;
    for (int index = 0; index < count; ++index)
        list << text;
    return list;
}

// The standard solution in bash, for the solvers that spoil it.
const QByteArray Solution = "send() { printf '%s' \"$1\" > /dev/udp/127.0.0.1/45454; "
                            "sleep 0.005; }\n"
                            "hanoi() { [ \"$1\" -eq 0 ] && return; hanoi $(($1 - 1)) $2 $4 $3; "
                            "send MV$2$3; hanoi $(($1 - 1)) $4 $3 $2; }\n";

// Seconds, given as --timeout and written into the text expected of a run that was ended. Each run
// of a hanging solver costs this long, so it is small, yet it must leave the good solvers time to
// finish.
const int Timeout = 5;

} // namespace

// Writes each solver the tests name, save frank, who has to be missing. A solver's behaviour is in
// its script alone; the expected lines in theClass() and solvers_data() follow from these texts
// and change with them.
void TestPlayerGrade::initTestCase()
{
    QVERIFY(scripts.isValid());
    // A number no other process's arguments hold.
    mark = "3600." + QByteArray::number(QCoreApplication::applicationPid());
    // Each runs the example from its own folder: a solver sees no other.
    const QByteArray python = "exec python3 \"${0%/*}/solve.py\" \"$1\"\n";
    writeSolver("alice/solve", "#!/bin/sh\n" + python);
    writeSolver("bob/solve", "#!/bin/sh\n" + python);
    // MV20 where MV02 belongs, then the solution: solved, yet refused once.
    writeSolver("carol/solve",
                "#!/bin/bash\n" + Solution + "send RE$1; send MV20; hanoi $1 0 2 1\n");
    // Says it started: the budget is kept when it starts once a class. A
    // box keeps what it writes from the test, what it prints reaches the
    // report.
    const QByteArray hanging = "#!/bin/sh\necho started\nexec sleep " + mark + "\n";
    // With exec the shell becomes the sleep and does not stay as its parent, so one hanging solver
    // is one process with the arguments hangingBelow() compares. Dave and Gina are alike because
    // interrupted() needs two of them hanging at once.
    writeSolver("dave/solve", hanging);
    writeSolver("gina/solve", hanging);
    // Hangs, and is not counted.
    writeSolver("hank/solve", "#!/bin/sh\nexec sleep " + mark + "\n");
    // Reads its standard input first, which is towers-play's, and kept
    // open, unless the run gives it one of its own.
    writeSolver("erin/solve", "#!/bin/sh\nread -r line\n" + python);
    // A solver that is a bare Python file, for the rows that name the interpreter after --. It is
    // not made by writeSolver(), so its folder has to be made here first.
    QVERIFY(QDir(scripts.path()).mkpath(QStringLiteral("py")));
    QVERIFY(QFile::copy(EXAMPLES_DIR "/python/solve.py", path("py/alice.py")));
    // Reads the given input, from its start at every run.
    writeSolver("henry/solve",
                "#!/bin/sh\nread -r word && [ \"$word\" = go ] || exit 7\n" + python);
    // Three bytes, the word henry/solve asks for and a newline. The file is closed, and so written
    // out, when this function returns, before a test reads it.
    QFile input(path("input"));
    QVERIFY(input.open(QIODevice::WriteOnly));
    QVERIFY(input.write("go\n") == 3);
    // Writes to both streams and puts the disk count in each line, so that keptOutput() can tell
    // the runs apart and see both streams in one text.
    writeSolver("ivan/solve", "#!/bin/sh\necho \"trying $1\"; echo \"on error $1\" >&2\n" + python);
    // Five lines and then a failure: the row for it in solvers_data() expects the last three
    // lines, and the first two said as a count.
    writeSolver("jack/solve",
                "#!/bin/sh\nfor line in 1 2 3 4 5; do echo \"line $line\"; done\nexit 1\n");
    // A sound solver but for its mode: writeSolver() makes it executable as it does the others,
    // and the last step of this function takes that away again.
    writeSolver("plain/solve", "#!/bin/sh\n" + python);
    // Passes, and leaves a process behind that the run ends.
    writeSolver("kate/solve", "#!/bin/sh\nsetsid sleep " + mark + " &\n" + python);
    // This sets the whole mode and does not add to it: naming read and write for the owner drops
    // the execute bit. It has to come after writeSolver(), which would set the bit again.
    QVERIFY(QFile::setPermissions(path("plain/solve"), QFile::ReadOwner | QFile::WriteOwner));
}

// A script that mentions /solve.py also gets a copy of the Python example beside it, so each such
// solver's folder is complete in itself. Scripts without that text, such as Dave's and Carol's,
// get the script alone.
void TestPlayerGrade::writeSolver(const QString &name, const QByteArray &text)
{
    // `name` holds a folder and a file, as in alice/solve; mkpath makes the folder and also
    // succeeds when it exists.
    QVERIFY(QDir(scripts.path()).mkpath(QFileInfo(name).path()));
    const QString example = path(QFileInfo(name).path() + QStringLiteral("/solve.py"));
    // QFile::copy does not write over a file that is there but returns false, so without the look
    // first a second script in the same folder would fail the check.
    if (text.contains("/solve.py") && !QFile::exists(example))
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/python/solve.py"), example));
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text) == text.size());
    // A new file is not executable by itself. The descriptor open for writing is closed as the
    // function returns; Linux refuses to run a file that is still open for writing.
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Starts from the shared program environment, then takes out what could lead the window to a
// display, so that a pass does not depend on the desktop the tests are run from.
QProcessEnvironment TestPlayerGrade::environment(const QString &temporary) const
{
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    // No display at all: the window needs none.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // With no WAYLAND_DISPLAY set, a Wayland client tries the socket wayland-0 in this folder, so
    // removing the display variables alone would not be enough.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Set on the copy meant for the child; the test's own temporary folder stays where it was.
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    return environment;
}

// Returns as soon as the start is asked for; the caller waits and reads the output. The fixed
// words come first, then `arguments`, so a caller may end its list with -- and a command.
void TestPlayerGrade::start(const QStringList &arguments, QProcess *process,
                            const QString &temporary, const QString &folder) const
{
    // Environment and working directory are taken when the process starts, so both have to be set
    // before that.
    process->setProcessEnvironment(environment(temporary));
    // An empty folder leaves the child in the test's own working directory. The rows with relative
    // paths, such as alice or solve, depend on a folder being given.
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    // setsid runs it in place: its pid is the group's.
    process->start(QStringLiteral("setsid"),
                   QStringList{ ProgramEnvironment::player(), "grade", "--window",
                                ProgramEnvironment::program() }
                           + arguments);
}

// Turns the files into lists that can be compared. It stops at once when a file cannot be opened,
// and otherwise reads on after a trouble, leaving it in error.
TestPlayerGrade::Reports TestPlayerGrade::read(const QString &json, const QString &junit)
{
    Reports reports;
    QFile lines(json);
    if (!lines.open(QIODevice::ReadOnly)) {
        reports.error = QStringLiteral("no JSON report");
        return reports;
    }
    // The report ends in a newline, so the split gives an empty last piece, which is skipped and
    // not taken for a broken object.
    for (const QByteArray &line : lines.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (!document.isObject())
            reports.error = QStringLiteral("not a JSON object: ") + QString::fromUtf8(line);
        // A line that is no object is added too, as an empty object, so the lines after it keep
        // their index.
        reports.json << document.object();
    }
    QFile file(junit);
    if (!file.open(QIODevice::ReadOnly)) {
        reports.error = QStringLiteral("no JUnit report");
        return reports;
    }
    // The two kinds of list grow as elements open: a testsuite starts a new pair, a testcase adds
    // "passed" to the last pair, and a failure, error or skipped inside the case replaces that
    // word. A case holding a failure with the message x thus ends as "failure: x".
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        // Empty where the element has no such attribute; it is used just for the three kinds that
        // replace a pass.
        const QString message = xml.attributes().value(QLatin1String("message")).toString();
        if (element == QLatin1String("testsuite"))
            reports.junit << qMakePair(xml.attributes().value(QLatin1String("name")).toString(),
                                       QStringList());
        else if (element == QLatin1String("testcase") && !reports.junit.isEmpty())
            reports.junit.last().second << QStringLiteral("passed");
        else if ((element == QLatin1String("failure") || element == QLatin1String("error")
                  || element == QLatin1String("skipped"))
                 && !reports.junit.isEmpty() && !reports.junit.last().second.isEmpty())
            reports.junit.last().second.last() = element + QStringLiteral(": ") + message;
    }
    // atEnd() is true after an error as well, so a report cut off in the middle ends the loop like
    // a whole one. This check is what tells the two apart.
    if (xml.hasError())
        reports.error = xml.errorString();
    return reports;
}

// Makes outputs of different runs comparable: "alice/solve: 3 of 3 runs passed, 0.4 s" ends in ",
// T s". The pattern needs one decimal and the end of the line, so "within 1 s and was ended"
// inside a reason is left as it is.
QString TestPlayerGrade::withoutTimes(const QByteArray &output)
{
    return QString::fromUtf8(output).replace(QRegularExpression(QStringLiteral(", \\d+\\.\\d s\n")),
                                             QStringLiteral(", T s\n"));
}

QStringList TestPlayerGrade::leftIn(const QString &folder)
{
    // Names without their path, of the folder's first level. Without NoDotAndDotDot the list would
    // hold . and .. and could not be compared with an empty one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

int TestPlayerGrade::startsIn(const QByteArray &text)
{
    // Counts the word and not lines. The cast is for Qt 6, where count() returns a type wider than
    // int.
    return int(text.count("started"));
}

// Looks at each descendant's arguments in /proc as they are at this moment. A process that ends
// between the listing and the open is simply not counted, so a caller that waits for a number has
// to ask again.
int TestPlayerGrade::hangingBelow(qint64 pid) const
{
    int count = 0;
    // In cmdline each argument ends in a zero byte, as in sleep, 0, 3600.4711, 0 for a test with
    // pid 4711. The length 6 is given because a QByteArray made from the literal alone would stop
    // before that zero. The whole text is compared, so a shell that has the mark somewhere in its
    // script does not count.
    const QByteArray sleeping = QByteArray("sleep\0", 6) + mark + '\0';
    for (const qint64 child : ProcFs::descendants(pid)) {
        QFile arguments(QStringLiteral("/proc/%1/cmdline").arg(child));
        if (arguments.open(QIODevice::ReadOnly) && arguments.readAll() == sleeping)
            ++count;
    }
    return count;
}

void TestPlayerGrade::theClass_data()
{
    QTest::addColumn<int>("jobs");

    // Rows run in the order they are added: this one leaves its output and reports in the first...
    // fields, and the next is compared with them.
    QTest::newRow("one solver at a time") << 1;
    // The hanging solver, second, ends last: the lines after it wait.
    QTest::newRow("three side by side, the same output and reports") << 3;
}

// Runs six solvers that between them pass, hang, break a rule and are missing, and checks the same
// outcome in the printed lines, the JSON and the JUnit report. The order on the command line is
// the order expected in all three.
void TestPlayerGrade::theClass()
{
    QFETCH(int, jobs);

    const QString json = path("class.json");
    const QString junit = path("class.xml");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QStringList solvers;
    // Dave stands second so that, side by side, others finish before him while their lines still
    // have to come after his. Frank has no file.
    for (const char *name : { "alice", "dave", "carol", "erin", "frank", "bob" })
        solvers << path(QStringLiteral("%1/solve").arg(QLatin1String(name)));
    QProcess process;
    start(QStringList{ "--disks", "1-3", "--timeout", QString::number(Timeout), "--jobs",
                       QString::number(jobs), "--json", json, "--junit", junit, "--keep-output" }
                  + solvers,
          &process, temporary.path());
    QVERIFY(process.waitForFinished(180000));
    // exitCode() means an exit status only after a normal exit, so how the process ended is
    // checked first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // One solver that did not pass every run is enough for status 1; the failed ones put nothing
    // on standard error.
    QCOMPARE(process.exitCode(), 1);
    // The budget: its first run timed out, and it was not started again.
    QFile kept(junit);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // --keep-output puts what Dave printed into the report, and he is the one solver here that
    // prints "started". Three counts were asked for, so 3 would mean that each count had waited
    // out the timeout.
    QCOMPARE(startsIn(kept.readAll()), 1);

    // The same sentence is expected in three places: after Dave's printed line, as the reason in
    // the JSON, and as the JUnit failure's message.
    const QString timedOut = QStringLiteral("failed: the solver did not end within %1 s and was "
                                            "ended; the window logged nothing: no restart, no "
                                            "move, no refusal (what it cannot read it drops "
                                            "without a line, so junk would not show)")
                                     .arg(Timeout);
    const QString output = withoutTimes(process.readAllStandardOutput());
    // The reason in a line is that of a failed run, with its count in front, while Frank's, the
    // same for all counts, has none. The arg() with two arguments fills %1 and %2 in one pass, so
    // a percent sign in the first text is not taken for a place to fill.
    QCOMPARE(output,
             QStringLiteral("alice/solve: 3 of 3 runs passed, T s\n"
                            "dave/solve: 0 of 3 runs passed, 2 not run (1 disk: %1), T s\n"
                            "  | started\n"
                            "carol/solve: 0 of 3 runs passed (1 disk: failed: 1 refused; the "
                            "board of 1 disk is solved, in 1 move (the minimum is 1)), T s\n"
                            "erin/solve: 3 of 3 runs passed, T s\n"
                            "frank/solve: 0 of 3 runs passed (failed: %2 does not exist), T s\n"
                            "bob/solve: 3 of 3 runs passed, T s\n"
                            "towers-play: 3 of 6 solvers passed every run\n")
                     .arg(timedOut, path("frank/solve")));

    const Reports reports = read(json, junit);
    QVERIFY2(reports.error.isEmpty(), qPrintable(reports.error));
    QCOMPARE(reports.json.size(), 6);
    const QStringList names{ "alice/solve", "dave/solve", "carol/solve",
                             "erin/solve",  "frank/solve", "bob/solve" };
    // Goes by index with names and solvers: alice, erin and bob pass. A change to the order of the
    // class has to be made in all of these lists.
    const QList<bool> passed{ true, false, false, true, false, true };
    for (int index = 0; index < 6; ++index) {
        const QJsonObject solver = reports.json.at(index);
        QCOMPARE(solver.value("name").toString(), names.at(index));
        QCOMPARE(solver.value("solver").toString(), solvers.at(index));
        QCOMPARE(solver.value("passed").toBool(), passed.at(index));
        const QJsonArray runs = solver.value("runs").toArray();
        // Three entries for every solver, also for Dave, of whose counts two were not run, and for
        // Frank, who had nothing to run.
        QCOMPARE(runs.size(), 3);
        for (int count = 1; count <= 3; ++count) {
            const QJsonObject run = runs.at(count - 1).toObject();
            QCOMPARE(run.value("disks").toInt(), count);
            // The fewest moves for n disks are 2^n - 1: 1, 3 and 7 for the counts here. JSON
            // numbers are doubles in Qt, and values this small are exact in them.
            QCOMPARE(run.value("minimum").toDouble(), double((1 << count) - 1));
            QCOMPARE(run.value("passed").toBool(), passed.at(index));
            // The passing solvers all run the Python example, which takes the shortest way, so
            // their moves equal the minimum. The failed ones are looked at one by one below.
            if (passed.at(index)) {
                QCOMPARE(run.value("moves").toDouble(), double((1 << count) - 1));
                QCOMPARE(run.value("refusals").toDouble(), 0.0);
                QCOMPARE(run.value("dropped").toDouble(), 0.0);
                // True for a null that is written in the report; a missing key would be undefined,
                // which is not null, and would fail here.
                QVERIFY(run.value("reason").isNull());
                QVERIFY(run.value("seconds").toDouble() > 0);
            }
        }
    }
    // Index 2 is the run of 3 disks. MV20 comes while peg 2 is still empty, so it is the one
    // refusal; the 7 moves after it solve the board, yet the run is no pass.
    const QJsonArray carol = reports.json.at(2).value("runs").toArray();
    QCOMPARE(carol.at(2).toObject().value("refusals").toDouble(), 1.0);
    QCOMPARE(carol.at(2).toObject().value("moves").toDouble(), 7.0);
    const QJsonArray dave = reports.json.at(1).value("runs").toArray();
    QCOMPARE(dave.at(0).toObject().value("reason").toString(), timedOut);
    // A run that timed out did take place, and so differs from the two after it, which have false
    // here and a reason that names the first.
    QCOMPARE(dave.at(0).toObject().value("run").toBool(), true);
    // Indexes and not counts: the runs of 2 and of 3 disks.
    for (const int notRun : { 1, 2 }) {
        QCOMPARE(dave.at(notRun).toObject().value("run").toBool(), false);
        QCOMPARE(dave.at(notRun).toObject().value("reason").toString(),
                 QStringLiteral("not run: the run of 1 disk did not end within the timeout"));
    }
    // QJsonValue() is null, so the key has to be there and hold null: for a solver that could not
    // be started no moves are claimed, not even 0.
    QCOMPARE(reports.json.at(4).value("runs").toArray().at(0).toObject().value("moves"),
             QJsonValue());

    QCOMPARE(reports.junit.size(), 6);
    for (int index = 0; index < 6; ++index)
        QCOMPARE(reports.junit.at(index).first, names.at(index));
    QCOMPARE(reports.junit.at(0).second, repeated(3, QStringLiteral("passed")));
    const QString skipped = QStringLiteral("skipped: not run: the run of 1 disk did not end within "
                                           "the timeout");
    QCOMPARE(reports.junit.at(1).second,
             (QStringList{ QStringLiteral("failure: ") + timedOut, skipped, skipped }));
    // A missing solver fails for each count. It is not skipped, as skipped is kept for runs held
    // back after a timeout.
    QCOMPARE(reports.junit.at(4).second,
             repeated(3, QStringLiteral("failure: failed: %1 does not exist")
                                    .arg(path("frank/solve"))));
    // Dave's run was ended by force, so this also shows that what his run put in the temporary
    // folder was cleared away.
    QCOMPARE(leftIn(temporary.path()), QStringList());

    // What changes with --jobs is when the runs happen, nothing else: the
    // facts measured by the clock and by the kernel's memory count aside.
    QList<QJsonObject> withoutSeconds = reports.json;
    // Values taken from a QJsonArray or QJsonObject are copies, so a run that is changed has to be
    // put back into its array, and the array into the solver, or the seconds would still be there
    // in the comparison.
    for (QJsonObject &solver : withoutSeconds) {
        QJsonArray runs = solver.value("runs").toArray();
        for (int index = 0; index < runs.size(); ++index) {
            QJsonObject run = runs.at(index).toObject();
            run.remove("seconds");
            run.remove("peakMemory");
            runs[index] = run;
        }
        solver["runs"] = runs;
    }
    // Empty means no row has come this far yet. A check that fails returns before this point, so
    // what is kept comes from a row that passed all the checks above. A row run alone has nothing
    // to be compared with.
    if (firstOutput.isEmpty()) {
        firstOutput = output;
        firstJson = withoutSeconds;
        firstJunit = reports.junit;
    } else {
        QCOMPARE(output, firstOutput);
        QCOMPARE(withoutSeconds, firstJson);
        QCOMPARE(reports.junit, firstJunit);
    }
}

// In the arguments, folder and output, @dir@ stands for the scripts folder, and solvers() puts the
// path in. A row's own --disks comes after the --disks 2 that solvers() gives first, and it is the
// row's that counts: with 1,2 the line says "of 2 runs".
void TestPlayerGrade::solvers_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --disks 2
    QTest::addColumn<QString>("folder");        // to run in, or the test's own
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");

    // A solver is named by the last two parts of its path, as py/alice.py, where these tell it
    // from the others; a path of one part is its own name.
    const QString passed = QStringLiteral("%1: 1 of 1 run passed, T s\n");
    QTest::newRow("the command after -- runs each path, {solver} the path and {} the count")
            << QStringList{ "@dir@/py/alice.py", "--", "python3", "{solver}", "{}" } << QString()
            << 0 << passed.arg("py/alice.py") + "towers-play: 1 of 1 solver passed every run\n";
    QTest::newRow("a folder handed in, run by the command")
            << QStringList{ "alice", "--", "sh", "{solver}/solve", "{}" } << "@dir@" << 0
            << passed.arg("alice") + "towers-play: 1 of 1 solver passed every run\n";
    QTest::newRow("a missing path is a failed solver of its own, not the class's end")
            << QStringList{ "@dir@/py/nobody.py", "@dir@/py/alice.py", "--", "python3",
                            "{solver}", "{}" }
            << QString() << 1
            << "py/nobody.py: 0 of 1 run passed (failed: @dir@/py/nobody.py does not exist), T s\n"
                    + passed.arg("py/alice.py") + "towers-play: 1 of 2 solvers passed every run\n";
    // %1 is the place for ", 1 not run". With --every-count it is filled with nothing, since the
    // second run took place and failed too, and the line still gives the reason of the first.
    const QString hung = QStringLiteral(
            "hank/solve: 0 of 2 runs passed%1 (1 disk: failed: the solver did not end within 1 s "
            "and was ended; the window logged nothing: no restart, no move, no refusal (what it "
            "cannot read it drops without a line, so junk would not show)), T s\n"
            "towers-play: 0 of 1 solver passed every run\n");
    QTest::newRow("a solver that timed out is not run for its other counts")
            << QStringList{ "--disks", "1,2", "--timeout", "1", "@dir@/hank/solve" } << QString()
            << 1 << hung.arg(", 1 not run");
    QTest::newRow("--every-count: it is run for every count all the same")
            << QStringList{ "--disks", "1,2", "--timeout", "1", "--every-count",
                            "@dir@/hank/solve" }
            << QString() << 1 << hung.arg(QString());
    // Without a folder the shell would look for it on PATH.
    QTest::newRow("a path of no folder is the file here, not a program on PATH")
            << QStringList{ "solve" } << "@dir@/alice" << 0
            << passed.arg("solve") + "towers-play: 1 of 1 solver passed every run\n";
    QTest::newRow("a file that is no program, without a command to run it")
            << QStringList{ "@dir@/plain/solve" } << QString() << 1
            << "plain/solve: 0 of 1 run passed (failed: @dir@/plain/solve is not a program (not "
               "executable): say how to run it after --, with {solver} for its path), T s\n"
               "towers-play: 0 of 1 solver passed every run\n";
    // The same argument as in the row where a command runs alice/solve: without one a folder
    // cannot be run, and the solver fails while the class goes on to its last line.
    QTest::newRow("a folder, without a command to run it")
            << QStringList{ "alice" } << "@dir@" << 1
            << "alice: 0 of 1 run passed (failed: alice is a folder: say how to run "
               "it after --, with {solver} for its path), T s\n"
               "towers-play: 0 of 1 solver passed every run\n";
    // A file shared by the runs would be read on from where the last
    // stopped: the second run would find its end.
    QTest::newRow("--input is read from its start by every run")
            << QStringList{ "--disks", "1-3", "--input", "@dir@/input", "@dir@/henry/solve" }
            << QString() << 0
            << "henry/solve: 3 of 3 runs passed, T s\n"
               "towers-play: 1 of 1 solver passed every run\n";
    // Here the path is itself the program to run, so the reason is the shorter one: a command was
    // given, and there is no need to say how to give it. Alice in the same class still runs.
    QTest::newRow("a program that is each solver's own, and is not one")
            << QStringList{ "@dir@/plain/solve", "@dir@/alice/solve", "--", "{solver}", "{}" }
            << QString() << 1
            << "plain/solve: 0 of 1 run passed (failed: @dir@/plain/solve is not a program), T s\n"
                    + passed.arg("alice/solve") + "towers-play: 1 of 2 solvers passed every run\n";
    QTest::newRow("the end of a failed run's kept output is below its solver's line")
            << QStringList{ "--keep-output", "@dir@/jack/solve", "@dir@/alice/solve" } << QString()
            << 1
            << "jack/solve: 0 of 1 run passed (2 disks: failed: the solver exited with status 1; "
               "the window logged nothing: no restart, no move, no refusal (what it cannot read "
               "it drops without a line, so junk would not show)), T s\n"
               "  | [... 2 lines before]\n  | line 3\n  | line 4\n  | line 5\n"
                    + passed.arg("alice/solve") + "towers-play: 1 of 2 solvers passed every run\n";
    // Both would shorten to alice/solve, and two lines with one name could not be told apart. They
    // are one file, but the paths are compared as written.
    QTest::newRow("two paths that end alike are named in full")
            << QStringList{ "@dir@/alice/solve", "@dir@/alice/../alice/solve" } << QString() << 0
            << passed.arg("@dir@/alice/solve") + passed.arg("@dir@/alice/../alice/solve")
                    + "towers-play: 2 of 2 solvers passed every run\n";
}

// Runs one row and compares the whole output, so a line too many fails as surely as a line that is
// wrong.
void TestPlayerGrade::solvers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, folder);
    QFETCH(int, status);
    QFETCH(QString, output);

    // QFETCH gives the row's values as copies, which can be changed in place here.
    for (QString &argument : arguments)
        argument.replace(QLatin1String("@dir@"), scripts.path());
    // An empty folder stays empty, and start() then keeps the test's own.
    folder.replace(QLatin1String("@dir@"), scripts.path());
    output.replace(QLatin1String("@dir@"), scripts.path());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess process;
    start(QStringList{ "--disks", "2" } + arguments, &process, temporary.path(), folder);
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(withoutTimes(process.readAllStandardOutput()), output);
    QCOMPARE(process.exitCode(), status);
}

// Status 2 goes with a command line that cannot be understood, status 1 with one that is well
// formed but cannot be carried out: a command not found on PATH, or a report folder that does not
// exist.
void TestPlayerGrade::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("no solver") << QStringList() << 2
                               << "grade needs the solvers' paths, as in: towers-play grade "
                                  "class/*/solve";
    QTest::newRow("no solver, only a command")
            << QStringList{ "--", "python3", "{solver}" } << 2
            << "grade needs the solvers' paths, as in: towers-play grade class/*/solve";
    QTest::newRow("-- and no command")
            << QStringList{ "@dir@/alice/solve", "--" } << 2
            << "grade needs the command after --, as in: towers-play grade class/*/solve.py -- "
               "python3 {solver} {}";
    QTest::newRow("a command that runs no solver")
            << QStringList{ "@dir@/alice/solve", "--", "python3", "solve.py", "{}" } << 2
            << "the command after -- runs no solver: {solver} in an argument stands for each "
               "SOLVER's path";
    // 0 and 65 are the nearest numbers outside 1 to 64; the others are a word and an empty text.
    // The value goes into both the row's name and the message, so a failure shows which one it
    // was.
    for (const char *jobs : { "0", "65", "two", "" })
        QTest::addRow("--jobs '%s'", jobs)
                << QStringList{ "--jobs", jobs, "@dir@/alice/solve" } << 2
                << QStringLiteral("'%1' is not a number of solvers to run side by side (1 to 64)")
                           .arg(QLatin1String(jobs));
    // Dave is the solver here and in the row of the missing report folder because he speaks as
    // soon as he starts; badUsage() expects nothing at all on standard output.
    QTest::newRow("a command that is no program, found once before the runs")
            << QStringList{ "@dir@/dave/solve", "--", "no-such-program-of-towers", "{solver}" } << 1
            << "no solver to run: 'no-such-program-of-towers' is not a program on PATH";
    QTest::newRow("--json with no file")
            << QStringList{ "--json", "", "@dir@/alice/solve" } << 2
            << "--json needs the name of a file";
    QTest::newRow("--json and --junit the same file")
            << QStringList{ "--json", "@dir@/r", "--junit", "@dir@/r", "@dir@/alice/solve" } << 2
            << "--json and --junit name the same file, @dir@/r";
    QTest::newRow("a JSON report's folder that does not exist, found before the runs")
            << QStringList{ "--json", "@dir@/none/r.json", "@dir@/dave/solve" } << 1
            << "cannot write the report to @dir@/none/r.json: the folder @dir@/none does not "
               "exist";
}

void TestPlayerGrade::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);

    for (QString &argument : arguments)
        argument.replace(QLatin1String("@dir@"), scripts.path());
    error.replace(QLatin1String("@dir@"), scripts.path());
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess process;
    start(arguments, &process, temporary.path());
    QVERIFY(process.waitForFinished(60000));
    // The whole of standard error is compared, so one line with the program's name in front is all
    // that may come.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QStringLiteral("towers-play: ") + error + QLatin1Char('\n'));
    // A hanging solver started would have said so below its line.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), status);
}

// The same grading as elsewhere, but with a terminal for its output, which script provides. A
// table is then expected after the last line; the other tests read through a pipe and see none.
void TestPlayerGrade::tableAtATerminal()
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script, which gives a command a terminal, is not installed");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QStringList words{ ProgramEnvironment::player(), "grade", "--window",
                             ProgramEnvironment::program(), "--disks", "1,2", "--timeout",
                             QString::number(Timeout), path("alice/solve"),
                             path("carol/solve"), path("dave/solve"), path("frank/solve") };
    // script takes the command as one string for a shell, so each word is put in single quotes.
    // That holds for words with no single quote of their own.
    QString line;
    for (const QString &word : words)
        line += QStringLiteral(" '%1'").arg(word);
    QProcess process;
    process.setProcessEnvironment(environment(temporary.path()));
    // --return makes script end with the command's own status, checked below, and /dev/null takes
    // the record of the session it would otherwise leave in a file.
    process.start(QStringLiteral("script"),
                  { "--quiet", "--return", "--command", line, "/dev/null" });
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.exitCode(), 1);
    // A terminal sends each newline as a carriage return and a newline, so the returns are taken
    // out before the text is matched.
    const QString output =
            QString::fromUtf8(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
    const QString table = output.mid(output.indexOf(QLatin1String("solvers passed every run\n")));
    // Spaces are matched as one or more because the column widths follow the longest name. The $
    // makes Frank's row the last thing printed. His time is 0.0, as nothing was run for him, while
    // Dave's second count is "not run" after the first timed out.
    QVERIFY2(table.contains(QRegularExpression(
                     QStringLiteral("\nsolver +1 disk +2 disks +passed +seconds\n"
                                    "alice/solve +passed +passed +2 of 2 +\\d+\\.\\d\n"
                                    "carol/solve +failed +failed +0 of 2 +\\d+\\.\\d\n"
                                    "dave/solve +timed out +not run +0 of 2 +\\d+\\.\\d\n"
                                    "frank/solve +missing +missing +0 of 2 +0\\.0\n$"))),
             qPrintable(output));
}

// The same solver is given twice and run for two counts, two at a time: four runs that all pass.
// Their output belongs in the JUnit report, in the order of the command line and not in the order
// the runs ended.
void TestPlayerGrade::keptOutput()
{
    const QString junit = path("kept.xml");
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess process;
    start({ "--disks", "1,2", "--keep-output", "--junit", junit, "--jobs", "2", path("ivan/solve"),
            path("ivan/solve") },
          &process, temporary.path());
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // What a solver prints is shown below its line when a run failed, as with Jack; here all
    // passed, so the terminal has nothing of it.
    QVERIFY(!process.readAllStandardOutput().contains("trying"));
    QFile file(junit);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList outputs;
    while (!xml.atEnd()) {
        // readElementText() moves the reader on to the element's end, so the loop goes on from
        // there.
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("system-out"))
            outputs << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Each text holds standard output and then standard error, as ivan/solve wrote them: the two
    // streams are kept as one.
    QCOMPARE(outputs, (QStringList{ "trying 1\non error 1\n", "trying 2\non error 2\n",
                                    "trying 1\non error 1\n", "trying 2\non error 2\n" }));
}

// Where no namespace may be made, no run can be had: the class stops at
// the first with one line, and no solver is failed for it.
// A passing run's left-behind processes are in the JSON and the JUnit
// report alike, and the JSON's keys come in the order towers-play(6)
// gives: a reader by position finds each where it was.
void TestPlayerGrade::leftBehindInBothReports()
{
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    const QString json = path("kate.json");
    const QString junit = path("kate.xml");
    QProcess process;
    start({ "--disks", "1", "--json", json, "--junit", junit, path("kate/solve") }, &process,
          temporary.path());
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError());

    QFile lines(json);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    // One solver makes one line. The text itself is kept, because a parsed QJsonObject sorts its
    // keys and the order in the report would be lost.
    const QByteArray line = lines.readLine();
    // Matches a quoted word with a colon right after it, which is a key; the values here have no
    // such text.
    QRegularExpression key(QStringLiteral("\"(\\w+)\":"));
    QStringList keys;
    for (auto match = key.globalMatch(QString::fromUtf8(line)); match.hasNext();)
        keys << match.next().captured(1);
    // "passed" is there twice, first the solver's and then the run's. With --disks 1 there is a
    // single run, so the run's keys come once.
    QCOMPARE(keys,
             (QStringList{ "solver", "name", "passed", "runs", "disks", "run", "passed",
                           "interrupted", "moves", "minimum", "refusals", "dropped", "leftBehind",
                           "peakMemory", "seconds", "reason" }));
    const QJsonObject run =
            QJsonDocument::fromJson(line).object().value("runs").toArray().at(0).toObject();
    // The one process is the sleep that kate/solve starts in a session of its own. It has left the
    // solver's process group, and is still found and counted.
    QCOMPARE(run.value("leftBehind").toDouble(), 1.0);
    QVERIFY(run.value("peakMemory").toDouble() > 0);

    QFile xml(junit);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    // The words are matched in the raw text with their tags, so both the element they stand in and
    // the singular "process" are part of what is checked.
    QVERIFY2(xml.readAll().contains(
                     "<system-err>1 process the solver left behind ended with the run</system-err>"),
             "no left-behind process in the JUnit report");
}

void TestPlayerGrade::noNamespaceNoClass()
{
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("unshare is not installed");
    // A user namespace of the test's own whose limits are 0: the
    // machine's stay as they are.
    const QStringList wrapper{ "unshare", "--user", "--map-root-user", "sh", "-c",
                               "echo 0 >/proc/sys/user/max_net_namespaces && "
                               "echo 0 >/proc/sys/user/max_user_namespaces && "
                               "exec \"$0\" \"$@\"" };
    // Tries the wrapper on its own first, with true in the place of towers-play: the word after
    // the script becomes $0, which the script then runs. If this fails, the machine does not allow
    // the setting, and that says nothing about towers-play.
    QProcess probe;
    probe.start(wrapper.first(), wrapper.mid(1) + QStringList{ "true" });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("no user namespace with limits of its own can be made here");
    const QString json = path("none.json");
    // A report left by an earlier run would make the check for no report, further down, fail.
    QFile::remove(json);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess process;
    // start() is not used, as unshare has to be the first program; the environment is therefore
    // set here.
    process.setProcessEnvironment(environment(temporary.path()));
    process.start(wrapper.first(),
                  wrapper.mid(1)
                          + QStringList{ ProgramEnvironment::player(), "grade", "--window",
                                         ProgramEnvironment::program(), "--jobs", "3", "--json",
                                         json, path("alice/solve"), path("dave/solve"),
                                         path("bob/solve") });
    QVERIFY(process.waitForFinished(60000));
    const QByteArray error = process.readAllStandardError();
    // The beginning and the end are compared and the middle is left open: what stands between them
    // can differ from one system to another.
    QVERIFY2(error.startsWith("towers-play: cannot make a network namespace: "), error);
    QVERIFY2(error.endsWith("; without one the solvers would reach the machine's own port 45454: "
                            "run as root, or allow user namespaces (sysctl "
                            "kernel.unprivileged_userns_clone=1 where it exists, "
                            "user.max_user_namespaces above 0)\n"),
             error);
    // Three solvers could start side by side and each meet the same trouble, yet it is to be said
    // once for the class.
    QCOMPARE(error.count('\n'), 1);
    // A hanging solver started would have said so below its line.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), 1);
    // No report at all is expected, and not one that shows the three solvers as failed for what
    // the machine did not allow.
    QVERIFY(!QFile::exists(json));
    QCOMPARE(leftIn(temporary.path()), QStringList());
}

// In each row `line` is all that towers-play may say on standard error. The counts in it follow
// from the class in interrupted(): of four solvers just Alice finishes, and she passes.
void TestPlayerGrade::interrupted_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("group"); // sent to the group, as a terminal's Ctrl-C is
    QTest::addColumn<QString>("line");

    QTest::newRow("Ctrl-C: SIGINT to the whole group, the workers too")
            << int(SIGINT) << true << "towers-play: interrupted: 1 of 4 solvers graded, 1 of them "
                                      "passed every run\n";
    QTest::newRow("SIGTERM to towers-play alone is passed on")
            << int(SIGTERM) << false << "towers-play: interrupted by SIGTERM: 1 of 4 solvers "
                                        "graded, 1 of them passed every run\n";
}

// Brings a class to a known state, with one solver done, two hanging and one waiting, then sends
// the signal. It checks how towers-play ends, that its processes are gone, and that the reports
// still account for all four solvers.
void TestPlayerGrade::interrupted()
{
    QFETCH(int, signal);
    QFETCH(bool, group);
    QFETCH(QString, line);

    const QString json = path("stopped.json");
    const QString junit = path("stopped.xml");
    // Both rows write to the same paths, so without this the second could read the first one's
    // reports as its own.
    QFile::remove(json);
    QFile::remove(junit);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    QProcess process;
    // The timeout of 600 seconds is far longer than the test waits, so a hanging solver cannot end
    // by it; what ends the run is the signal.
    start({ "--disks", "1-3", "--timeout", "600", "--jobs", "2", "--json", json, "--junit", junit,
            path("alice/solve"), path("dave/solve"), path("gina/solve"), path("bob/solve") },
          &process, temporary.path());
    QVERIFY(process.waitForStarted(30000));
    // Alice is done and said, Dave and then Gina in her place hang, Bob
    // waits for a place.
    QByteArray output;
    // Looks again at most 600 times, waiting up to 100 ms each, which is about a minute. Both
    // conditions are needed: Alice's line alone does not say that Gina has started in her place.
    for (int looks = 0; looks < 600 && (!output.contains('\n') || hangingBelow(process.processId()) < 2); ++looks) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    QVERIFY2(output.startsWith("alice/solve: 3 of 3 runs passed, "), output.constData());
    // The loop can also end by running out of looks, so the state is checked again before the
    // signal is sent.
    QCOMPARE(hangingBelow(process.processId()), 2);
    // Kept now, because processId() is 0 once the process has ended. The check that it is above 0
    // also guards the kill below, where 0 would mean the test's own group.
    const qint64 pid = process.processId();
    QVERIFY(pid > 0);
    // Listed before the signal: when a parent ends, its children are given to another process and
    // can no longer be found below this pid.
    const QList<qint64> running = ProcFs::descendants(pid);
    // Each worker, its namespace's process, the window, the solver.
    QVERIFY(running.size() >= 8);
    // A negative pid sends to the whole group. setsid made this pid the group's number, and the
    // test itself is in another group, so it does not get the signal.
    QCOMPARE(::kill(pid_t(group ? -pid : pid), signal), 0);
    QVERIFY(process.waitForFinished(30000));
    // Its line said, it ends by the signal itself, as a shell loop expects.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, QProcess on Unix gives the signal's number here and not an
    // exit status.
    QCOMPARE(process.exitCode(), signal);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), line);
    // Read after the end: no further line may have come for the solvers that were cut short.
    QCOMPARE(output + process.readAllStandardOutput(), output);
    // Goes through the list taken before the signal, so it covers workers, windows and solvers
    // wherever they were moved when their parents ended.
    for (const qint64 child : running)
        QVERIFY2(!ProcFs::alive(child), qPrintable(QStringLiteral("process %1 is left").arg(child)));
    QCOMPARE(leftIn(temporary.path()), QStringList());

    // The reports hold what finished; the interrupted run is no pass.
    const Reports reports = read(json, junit);
    QVERIFY2(reports.error.isEmpty(), qPrintable(reports.error));
    // Takes the second of the parts between colons: "towers-play: interrupted by SIGTERM: 1 of 4
    // ..." gives "interrupted by SIGTERM", and the reason is "not run: interrupted by SIGTERM".
    // For SIGINT it is "not run: interrupted".
    const QString notRun =
            QStringLiteral("not run: ") + line.section(QLatin1Char(':'), 1, 1).trimmed();
    QCOMPARE(reports.junit.size(), 4);
    QCOMPARE(reports.junit.at(0).second, repeated(3, QStringLiteral("passed")));
    // The run that was cut is an error and not a failure, since the solver was not judged; its
    // text is the same for both signals. The two counts after it did not start and are skipped.
    for (const int hanging : { 1, 2 })
        QCOMPARE(reports.junit.at(hanging).second,
                 (QStringList{ "error: interrupted", "skipped: " + notRun, "skipped: " + notRun }));
    // Bob had no place to run in yet, so all three of his counts are skipped, and he is still in
    // the report.
    QCOMPARE(reports.junit.at(3).second, repeated(3, "skipped: " + notRun));
    QCOMPARE(reports.json.size(), 4);
    QCOMPARE(reports.json.at(0).value("passed").toBool(), true);
    const QJsonObject dave = reports.json.at(1);
    QCOMPARE(dave.value("passed").toBool(), false);
    // The first count, which was running when the signal came. It is marked as interrupted in a
    // key of its own, so a reader of the JSON need not go by the words of the reason.
    const QJsonObject cut = dave.value("runs").toArray().at(0).toObject();
    QCOMPARE(cut.value("passed").toBool(), false);
    QCOMPARE(cut.value("interrupted").toBool(), true);
    QCOMPARE(cut.value("reason").toString(), QStringLiteral("interrupted"));
    QCOMPARE(reports.json.at(3).value("runs").toArray().at(0).toObject().value("reason").toString(),
             notRun);
}

// Makes a QCoreApplication, so the test itself needs no display, just as the programs it starts
// are given none.
QTEST_GUILESS_MAIN(TestPlayerGrade)
#include "tst_playergrade.moc"
