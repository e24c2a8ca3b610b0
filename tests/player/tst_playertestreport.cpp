// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>
#include <unistd.h>

#include "programenvironment.h"
#include "solverscripts.h"

// What towers-play test says of a run, and how it ends: usage found
// before the first run, the words of a failure that are facts, and the
// endings a shell and a CI expect. Real solvers written here, the real
// window in a namespace of the run's own; the test in one of its own.
class TestPlayerTestReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void foundBeforeAnyRun_data();
    void foundBeforeAnyRun();
    void words_data();
    void words();
    void everyLineIsJudged();
    void inputAsked();
    void windowOnPath();
    void reportIntoStandardOutput();
    void reportsAsTheirReadersRead_data();
    void reportsAsTheirReadersRead();
    void endings_data();
    void endings();

private:
    // Runs towers-play with `arguments` through bash, as a user's shell
    // would: $P the player, $W the window, $D the scripts' folder; false
    // when it did not end in time.
    bool shell(const QString &command, QProcess *process,
               const QStringList &unset = QStringList()) const;
    void writeScript(const QString &name, const QByteArray &text);

    QTemporaryDir scripts;
};

namespace {

const QByteArray Send = "send() { printf '%s' \"$1\" > /dev/udp/127.0.0.1/45454; sleep 0.005; }\n";

} // namespace

void TestPlayerTestReport::initTestCase()
{
    QVERIFY(scripts.isValid());
    writeScript("norestart.sh", Send + "send MV01; send MV01\n");
    QByteArray many = Send + "send RE3\n";
    for (int i = 0; i < 12; ++i)
        many += "send MV10\n";
    writeScript("refusals.sh", many);
    writeScript("killer.sh", Send + "send RE2; send MV01\n" + FindWindowSh
                                     + "kill -KILL \"$window\"; sleep 1\n");
    writeScript("solve1.sh", Send + "send RE1; send MV02\n");
    // A whole solution in one burst, and an exit at once: the window is
    // still reading when the solver has ended.
    writeScript("burst.py",
                "import socket, sys\n"
                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                "def send(text): s.sendto(text.encode(), ('127.0.0.1', 45454))\n"
                "def hanoi(n, a, b, c):\n"
                "    if n:\n"
                "        hanoi(n - 1, a, c, b); send('MV%d%d' % (a, b)); hanoi(n - 1, c, b, a)\n"
                "n = int(sys.argv[1])\n"
                "send('RE%d' % n)\n"
                "hanoi(n, 0, 2, 1)\n");
    // The window held still while the whole solution is sent, and let go
    // as the solver exits: every line is still to be written then.
    writeScript("held.sh", Send + "hanoi() { [ \"$1\" -eq 0 ] && return; hanoi $(($1 - 1)) $2 $4 $3; "
                                  "send MV$2$3; hanoi $(($1 - 1)) $4 $3 $2; }\n"
                                  + FindWindowSh
                                  + "kill -STOP \"$window\"; send RE$1; hanoi $1 0 2 1; "
                                  "kill -CONT \"$window\"\n");
    writeScript("readfirst.sh", Send + "hanoi() { [ \"$1\" -eq 0 ] && return; hanoi $(($1 - 1)) $2 $4 $3; "
                                      "send MV$2$3; hanoi $(($1 - 1)) $4 $3 $2; }\n"
                                      "read -r word && [ \"$word\" = go ] || exit 5\n"
                                      "send RE$1; hanoi $1 0 2 1\n");
    // What a CI server's JUnit reader finds in a report: the totals of the
    // whole, a suite's time and host, and each case's result.
    writeScript("junit.py",
                "import sys\n"
                "from junitparser import JUnitXml\n"
                "xml = JUnitXml.fromfile(sys.argv[1])\n"
                // Its own totals, as written: the reader would sum the suites'.
                "totals = xml._elem.attrib\n"
                "print('tests %s failures %s errors %s skipped %s' % tuple(totals.get(name) for "
                "name in ('tests', 'failures', 'errors', 'skipped')),\n"
                "      'timed' if float(totals.get('time', 0)) > 0 else 'no time')\n"
                "for suite in xml:\n"
                "    print('suite', 'dated' if suite.timestamp else 'undated',\n"
                "          'hosted' if suite.hostname else 'no host')\n"
                "    for case in suite:\n"
                "        print(case.name + ':', ' '.join(type(r).__name__ for r in case.result) "
                "or 'passed')\n");
    // What Gradescope's autograder reads of results.json.
    writeScript("gradescope.py",
                "import json, sys\n"
                "results = json.load(open(sys.argv[1]))\n"
                "print('score', results['score'], 'timed' if results['execution_time'] >= 0 "
                "else 'untimed')\n"
                "for test in results['tests']:\n"
                "    print(test['name'] + ':', test['score'], 'of', test['max_score'], "
                "test['status'] + ',', test['output'].split(':')[0])\n");
    writeScript("waits.sh", Send + "[ \"$1\" = 1 ] && { send RE1; send MV02; exit 0; }\n"
                                   "echo waiting to be interrupted; exec sleep 3600.3\n");
}

void TestPlayerTestReport::writeScript(const QString &name, const QByteArray &text)
{
    QFile file(scripts.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text) == text.size());
}

bool TestPlayerTestReport::shell(const QString &command, QProcess *process,
                                 const QStringList &unset) const
{
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    for (const QString &name : unset)
        environment.remove(name);
    environment.insert(QStringLiteral("P"), ProgramEnvironment::player());
    environment.insert(QStringLiteral("W"), ProgramEnvironment::program());
    environment.insert(QStringLiteral("D"), scripts.path());
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("bash"), { "-c", command });
    process->closeWriteChannel();
    return process->waitForFinished(120000);
}

// What would fail every run alike is found once, before the first: no
// window, no solver, no place for the report, no display for --show.
void TestPlayerTestReport::foundBeforeAnyRun_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("--junit with no name")
            << "\"$P\" test --window \"$W\" --junit '' -- true"
            << "towers-play: --junit needs the name of a file\n" << 2;
    QTest::newRow("a report folder that does not exist")
            << "\"$P\" test --window \"$W\" --junit \"$D/none/report.xml\" -- true"
            << "towers-play: cannot write the report to $D/none/report.xml: the folder $D/none "
               "does not exist\n"
            << 1;
    QTest::newRow("a report folder that cannot be written")
            << "chmod 755 \"$D\" && mkdir -p \"$D/locked\" && chmod 555 \"$D/locked\" && "
               "setpriv --reuid=65534 --regid=65534 --clear-groups "
               "\"$P\" test --window \"$W\" --junit \"$D/locked/report.xml\" -- true"
            << "towers-play: cannot write the report to $D/locked/report.xml: the folder "
               "$D/locked cannot be written (Permission denied)\n"
            << 1;
    QTest::newRow("a solver path that does not exist")
            << "\"$P\" test --window \"$W\" --disks 1-3 -- \"$D/no-such-solver\" {}"
            << "towers-play: no solver to run: '$D/no-such-solver' is not a program\n" << 1;
    QTest::newRow("a solver name that is on no PATH")
            << "\"$P\" test --window \"$W\" -- no-such-solver-anywhere {}"
            << "towers-play: no solver to run: 'no-such-solver-anywhere' is not a program on "
               "PATH\n"
            << 1;
    QTest::newRow("an --input that cannot be read")
            << "\"$P\" test --window \"$W\" --input \"$D/no-such-input\" -- true"
            << "towers-play: cannot read '$D/no-such-input', the solver's input given by "
               "--input\n"
            << 2;
    QTest::newRow("--show without a display")
            << "\"$P\" test --window \"$W\" --show -- true"
            << "towers-play: --show needs a display, and neither DISPLAY nor WAYLAND_DISPLAY is "
               "set: run without --show, and the window runs headless\n"
            << 1;
    QTest::newRow("--show with a display over TCP, as SSH forwards it")
            << "DISPLAY=localhost:10.0 \"$P\" test --window \"$W\" --show -- true"
            << "towers-play: --show cannot reach DISPLAY=localhost:10.0 from the run's private "
               "network: it is a display over TCP (as SSH's X forwarding sets), and the window "
               "can show itself only on a display of this machine's own (such as :0); run "
               "without --show, and the window runs headless\n"
            << 1;
}

void TestPlayerTestReport::foundBeforeAnyRun()
{
    QFETCH(QString, command);
    QFETCH(QString, error);
    QFETCH(int, status);

    // Another user runs copies of the programs from a folder of the row's
    // own: the build tree may sit where only its owner may enter.
    QTemporaryDir shared;
    if (command.contains(QLatin1String("setpriv"))) {
        if (geteuid() != 0)
            QSKIP("the test does not run as root, and can be no other user");
        QVERIFY(shared.isValid());
        QVERIFY(ProgramEnvironment::copyForAnyUser(shared.path()));
        command.prepend(QStringLiteral("P='%1' W='%2'; ")
                                .arg(shared.filePath(QStringLiteral("towers-play")),
                                     shared.filePath(QStringLiteral("towers"))));
        QProcess probe;
        QVERIFY(shell(QStringLiteral("P='%1'; ").arg(shared.filePath(QStringLiteral("towers-play")))
                              + "setpriv --reuid=65534 --regid=65534 --clear-groups \"$P\" --version",
                      &probe));
        if (probe.exitCode() != 0)
            QSKIP("the user nobody cannot run this towers-play (its build tree or libraries are "
                  "not theirs to read)");
    }
    QProcess process;
    QVERIFY(shell(command, &process));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             QString(error).replace(QLatin1String("$D"), scripts.path()));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), status);
}

void TestPlayerTestReport::words_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("lines"); // each in the output, in order
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<bool>("ownProc"); // the solver finds the window in the run's own /proc

    QTest::newRow("a refusal with no restart logged is not placed after one")
            << "\"$P\" test --window \"$W\" -- bash \"$D/norestart.sh\""
            << QStringList{ "norestart.sh, 3 disks: failed: the board has 7 disks, not the 3 "
                            "asked for; not solved after 1 move; 1 refused, ",
                            "  refused: command 2 since the window started (no restart was "
                            "logged), line ",
                            "  the first refused move was \"MV01\" (the top disk of peg 0 is "
                            "wider than the top disk of peg 1), on this board:\n" }
            << QStringList{ "after the restart" } << false;
    QTest::newRow("refusals are listed up to five, then counted")
            << "\"$P\" test --window \"$W\" -- bash \"$D/refusals.sh\""
            << QStringList{ "refusals.sh, 3 disks: failed: not solved after 0 moves; 12 refused, ",
                            "  refused: command 5 after the restart",
                            "  and 7 more refused\n",
                            "  the first refused move was \"MV10\" (peg 1 is empty), on this "
                            "board:\n" }
            << QStringList{ "refused: command 6 after", "kernel drops" } << false;
    QTest::newRow("a failed run shows the last lines of its output, with a report too")
            << "\"$P\" test --window \"$W\" --disks 2 --keep-output --junit \"$D/r.xml\" -- "
               "sh -c 'seq 1 30; exit 3'"
            << QStringList{ "2 disks: failed: the solver exited with status 3; the window logged "
                            "nothing",
                            "\n  | [... 20 lines before]\n  | 21\n  | 22\n",
                            "  | 30\ntowers-play: " }
            << QStringList{ "  | 20\n" } << false;
    QTest::newRow("a window that ended in the run is its fault, not the solver's")
            // A solver in a box cannot reach the window: this one runs without.
            << "\"$P\" test --weaker-sandbox --window \"$W\" --disks 2 -- bash \"$D/killer.sh\""
            << QStringList{ "killer.sh, 2 disks: error: the window ended during the run, killed "
                            "by signal 9 (Killed): the run says nothing of the solver, ",
                            "towers-play: bash ", "killer.sh: 0 of 1 run passed\n" }
            << QStringList{ "not solved" } << true;
}

void TestPlayerTestReport::words()
{
    QFETCH(QString, command);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    QFETCH(bool, ownProc);

    if (ownProc && !ProgramEnvironment::ownProcPossible())
        QSKIP("no PID namespace with a proc of its own can be made here: the solver could not "
              "tell the run's window from another");
    QProcess process;
    QVERIFY(shell(command, &process));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    int from = 0;
    for (const QString &line : lines) {
        const int at = output.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in (or out of order in):\n%2")
                                             .arg(line, output)));
        from = at + line.size();
    }
    for (const QString &text : absent)
        QVERIFY2(!output.contains(text), qPrintable(output));
    QCOMPARE(process.exitCode(), 1);
}

// The run ends its window only once every line the solver's datagrams make
// is in the log: a burst sent just before the solver exits counts whole.
void TestPlayerTestReport::everyLineIsJudged()
{
    QProcess process;
    QVERIFY(shell("\"$P\" test --window \"$W\" --disks 1-6 -- python3 \"$D/burst.py\" {}", &process));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.endsWith("burst.py: 6 of 6 runs passed\n"), output);
    QCOMPARE(process.exitCode(), 0);

    if (!ProgramEnvironment::ownProcPossible())
        QSKIP("no PID namespace with a proc of its own can be made here: the solver could not "
              "hold the run's window");
    QProcess held;
    // A solver in a box cannot reach the window: this one runs without.
    QVERIFY(shell("\"$P\" test --weaker-sandbox --window \"$W\" --disks 5 -- bash \"$D/held.sh\" {}",
                  &held));
    const QByteArray heldOutput = held.readAllStandardOutput();
    QVERIFY2(heldOutput.contains(", 5 disks: passed: solved in 31 moves"), heldOutput);
    QCOMPARE(held.exitCode(), 0);
}

// The solver's input is the file --input names, read from its start by
// every run.
void TestPlayerTestReport::inputAsked()
{
    QProcess given;
    QVERIFY(shell("echo go >\"$D/words\"; \"$P\" test --window \"$W\" --disks 1,2 --input "
                  "\"$D/words\" -- bash \"$D/readfirst.sh\" {}",
                  &given));
    const QByteArray output = given.readAllStandardOutput();
    QVERIFY2(output.endsWith("readfirst.sh: 2 of 2 runs passed\n"), output);
    QCOMPARE(given.exitCode(), 0);
}

// A bare --window NAME is a program on PATH, as the shell finds one; and
// without --window a towers-play in a build tree finds the window built
// beside it.
void TestPlayerTestReport::windowOnPath()
{
    QProcess named;
    QVERIFY(shell("PATH=\"$(dirname \"$W\"):$PATH\" \"$P\" test --window \"$(basename \"$W\")\" "
                  "--disks 1 -- bash \"$D/solve1.sh\"",
                  &named));
    QCOMPARE(named.readAllStandardError(), QByteArray());
    QVERIFY(named.readAllStandardOutput().contains(", 1 disk: passed: "));
    QCOMPARE(named.exitCode(), 0);

    if (!qEnvironmentVariableIsEmpty("TOWERS_PLAY_PROGRAM"))
        QSKIP("a towers-play given by TOWERS_PLAY_PROGRAM (installed, or emulated) has no "
              "build tree around it");
    QProcess found;
    QVERIFY(shell("PATH=/usr/bin:/bin \"$P\" test --disks 1 -- bash \"$D/solve1.sh\"", &found));
    QCOMPARE(found.readAllStandardError(), QByteArray());
    QCOMPARE(found.exitCode(), 0);
}

// --junit /dev/stdout with the output redirected to a file: the report
// goes into the file after the run lines, and the file is not replaced.
void TestPlayerTestReport::reportIntoStandardOutput()
{
    QProcess process;
    QVERIFY(shell("\"$P\" test --window \"$W\" --disks 1 --junit /dev/stdout -- "
                  "bash \"$D/solve1.sh\" >\"$D/out.txt\"",
                  &process));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QFile file(scripts.filePath("out.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains(", 1 disk: passed: "), text);
    const int report = text.indexOf("<?xml");
    QVERIFY2(report > text.indexOf("1 of 1 run passed\n"), text);
    QXmlStreamReader xml(text.mid(report));
    int cases = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("testcase"))
            ++cases;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cases, 1);
}

void TestPlayerTestReport::reportsAsTheirReadersRead_data()
{
    QTest::addColumn<QString>("command"); // writes $D/report
    QTest::addColumn<QString>("reader");  // a script of $D, given the report's path
    QTest::addColumn<QString>("read");

    // 1 disk passes; 2 disks time out; 3 disks is not run after it.
    const QString test = QStringLiteral("\"$P\" test --window \"$W\" --disks 1-3 --timeout 1 %1 "
                                        "\"$D/report\" -- bash \"$D/waits.sh\" {} \"$D/started\"");
    QTest::newRow("test's JUnit report, its totals, its suite's time and host, its cases")
            << test.arg("--junit") << "junit.py"
            << "tests 3 failures 1 errors 0 skipped 1 timed\n"
               "suite dated hosted\n"
               "1 disk: passed\n2 disks: Failure\n3 disks: Skipped\n";
    QTest::newRow("--every-count: the counts after a timeout are run all the same")
            << test.arg("--every-count --junit") << "junit.py"
            << "tests 3 failures 2 errors 0 skipped 0 timed\n"
               "suite dated hosted\n"
               "1 disk: passed\n2 disks: Failure\n3 disks: Failure\n";
    QTest::newRow("grade's JUnit report, the totals of every suite")
            << QStringLiteral("\"$P\" grade --window \"$W\" --disks 1,2 --junit \"$D/report\" "
                              "\"$D/solve1.sh\" \"$D/refusals.sh\" -- bash {solver} {}")
            << "junit.py"
            << "tests 4 failures 3 errors 0 skipped 0 timed\n"
               "suite dated hosted\n1 disk: passed\n2 disks: Failure\n"
               "suite dated hosted\n1 disk: Failure\n2 disks: Failure\n";
    QTest::newRow("test's Gradescope results, a point a passed count")
            << test.arg("--gradescope") << "gradescope.py"
            << "score 1 timed\n"
               "1 disk: 1 of 1 passed, passed\n"
               "2 disks: 0 of 1 failed, failed\n"
               "3 disks: 0 of 1 failed, not run\n";
}

// Each report as a reader no one here wrote reads it: Debian's
// python3-junitparser, as CI servers' plugins do, and results.json as
// Gradescope's autograder loads it.
void TestPlayerTestReport::reportsAsTheirReadersRead()
{
    QFETCH(QString, command);
    QFETCH(QString, reader);
    QFETCH(QString, read);
    const QString python = QStringLiteral("/usr/bin/python3");
    if (QProcess::execute(python, { "-c", "import junitparser" }) != 0)
        QSKIP("no python3-junitparser: tools/install-dependencies.sh all installs it");
    QFile::remove(scripts.filePath("report"));
    QProcess run;
    QVERIFY(shell(command, &run));
    QVERIFY2(run.exitCode() == 1, run.readAllStandardError());
    QProcess parse;
    parse.start(python, { scripts.filePath(reader), scripts.filePath("report") });
    QVERIFY(parse.waitForFinished(30000));
    QVERIFY2(parse.exitCode() == 0, parse.readAllStandardError());
    QCOMPARE(QString::fromUtf8(parse.readAllStandardOutput()), read);
}

// Ctrl-C in a shell loop stops the loop, as it stops a loop over sleep; a
// signal to end (a CI cancelling its job) gets its line and the report of
// what finished, the run it cut short an error in it.
void TestPlayerTestReport::endings_data()
{
    QTest::addColumn<QString>("signalled"); // "group": as a terminal's Ctrl-C does
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("line");

    QTest::newRow("Ctrl-C stops a shell loop around it")
            << "group" << int(SIGINT) << "towers-play: interrupted in the run of 3 disks of bash ";
    QTest::newRow("SIGTERM to towers-play alone")
            << "player" << int(SIGTERM)
            << "towers-play: interrupted by SIGTERM in the run of 3 disks of bash ";
    QTest::newRow("SIGHUP to towers-play alone")
            << "player" << int(SIGHUP)
            << "towers-play: interrupted by SIGHUP in the run of 3 disks of bash ";
}

void TestPlayerTestReport::endings()
{
    QFETCH(QString, signalled);
    QFETCH(int, signal);
    QFETCH(QString, line);

    const QString report = scripts.filePath("report.xml");
    QFile::remove(report);
    // The loop's shell reports the player's end, and goes on only if the
    // player ended by itself.
    const QString loop = QStringLiteral(
            "for round in 1 2; do \"$P\" test --window \"$W\" --disks 1,3 --junit \"$D/report.xml\" "
            "-- bash \"$D/waits.sh\" {}; status=$?; echo \"round $round: $status\"; "
            "[ $status -ge 128 ] && exit $status; done");
    QProcess process;
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("P"), ProgramEnvironment::player());
    environment.insert(QStringLiteral("W"), ProgramEnvironment::program());
    environment.insert(QStringLiteral("D"), scripts.path());
    process.setProcessEnvironment(environment);
    // A process group of its own, as a shell's job is, so that the whole
    // group can be signalled as a terminal's Ctrl-C signals it.
    process.start(QStringLiteral("setsid"), { "bash", "-c", loop });
    QVERIFY(process.waitForStarted(30000));
    // Said on its output, which is towers-play's: what it writes in its
    // folder stays in its run.
    QByteArray early;
    QTRY_VERIFY_WITH_TIMEOUT((early += process.readAllStandardOutput())
                                     .contains("waiting to be interrupted"),
                             60000);
    const qint64 shellPid = process.processId();
    QVERIFY(shellPid > 0);
    if (signalled == QLatin1String("group")) {
        QCOMPARE(::kill(-pid_t(shellPid), signal), 0);
    } else {
        QProcess find;
        // The loop's shell has one child, towers-play (an emulator's,
        // when it is emulated).
        find.start(QStringLiteral("pgrep"), { "-P", QString::number(shellPid) });
        QVERIFY(find.waitForFinished(30000));
        const qint64 player = find.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY(player > 0);
        QCOMPARE(::kill(pid_t(player), signal), 0);
    }
    QVERIFY(process.waitForFinished(60000));
    const QByteArray output = early + process.readAllStandardOutput();
    const QByteArray error = process.readAllStandardError();
    // The shell saw a death by the signal, and the loop went no further.
    if (signalled == QLatin1String("group")) {
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), signal);
        QVERIFY2(!output.contains("round 1"), output);
    } else {
        QVERIFY2(output.endsWith("round 1: " + QByteArray::number(128 + signal) + "\n"), output);
    }
    // One line of its own; the shell may add its word for a killed job.
    QVERIFY2(error.startsWith(line.toUtf8()), error);
    QVERIFY2(error.split('\n').first().endsWith("; 1 of 1 run before it passed"), error);
    QCOMPARE(error.count("towers-play:"), 1);

    // The report holds what finished, and the run cut short as an error.
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QStringList cases;
    int errors = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("testsuite")) {
            QCOMPARE(xml.attributes().value(QLatin1String("tests")).toString(), QStringLiteral("2"));
            QCOMPARE(xml.attributes().value(QLatin1String("errors")).toString(), QStringLiteral("1"));
            QCOMPARE(xml.attributes().value(QLatin1String("failures")).toString(), QStringLiteral("0"));
        } else if (xml.name() == QLatin1String("testcase")) {
            cases << xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.name() == QLatin1String("error")) {
            ++errors;
            QCOMPARE(xml.attributes().value(QLatin1String("message")).toString(),
                     QStringLiteral("interrupted"));
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(errors, 1);
    QCOMPARE(cases, (QStringList{ "1 disk", "3 disks" }));
}

QTEST_GUILESS_MAIN(TestPlayerTestReport)
#include "tst_playertestreport.moc"
