// SPDX-License-Identifier: MIT
#include <QDir>
#include <QNetworkDatagram>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "procfs.h"
#include "programenvironment.h"
#include "solverscripts.h"

// towers-play test end to end: real solvers, the examples and wrong ones
// written here, against the real window that towers-play starts in a
// network namespace of its own. The test itself runs in a namespace of
// its own, where a socket on the window's port stands for a window the
// user has open.
class TestPlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void solvers_data();
    void solvers();
    void nothingOutlivesTheRun_data();
    void nothingOutlivesTheRun();
    void users_data();
    void users();
    void withoutABox_data();
    void withoutABox();
    void theUsersWindowKeepsItsTraffic();
    void noNamespaceNoFallback();
    void junit_data();
    void junit();
    void junitIntoAPipe();
    void interrupted();
    void surroundings_data();
    void surroundings();
    void keptOutput_data();
    void keptOutput();
    void outputMarked_data();
    void outputMarked();
    void datagrams_data();
    void datagrams();
    void windowEnds_data();
    void windowEnds();
    void leftBehindWithoutPidNamespace();
    void aWindowLeftStopped();
    void atATerminal_data();
    void atATerminal();

private:
    // `command` with @python@, @bash@, @c@ and @dir@ filled in.
    QStringList solver(const QStringList &command) const;
    // Runs towers-play with `arguments`, as `wrapper` when given; false
    // when it did not end in time.
    bool play(const QStringList &arguments, QProcess *process,
              const QStringList &wrapper = QStringList(),
              const QString &temporary = QString()) const;
    void writeScript(const QString &name, const QByteArray &text);
    // A wrapper that runs a command in a user namespace of the test's own
    // whose namespace limits (max_net_namespaces, say) are set to 0: the
    // machine's stay as they are.
    static QStringList withoutNamespaces(const QStringList &limits);
    // Reads the machine-side /proc the test itself sees, not the one a run may have of its own, so
    // processes that outlived a run show up here under the test's own numbering.
    static QList<qint64> processesWith(const QByteArray &marker);

    // Removed with its contents when the test object goes. The tests share it, so two scripts with
    // one name overwrite each other: a test that writes its own script uses a name that
    // initTestCase() does not.
    QTemporaryDir scripts;
};

namespace {

// Why `wrapper` (see withoutNamespaces) cannot run a command here, or
// nothing.
QString wrapperProblem(const QStringList &wrapper)
{
    if (QStandardPaths::findExecutable(wrapper.first()).isEmpty())
        return QStringLiteral("unshare is not installed");
    QProcess probe;
    probe.start(wrapper.first(), wrapper.mid(1) + QStringList{ "true" });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("no user namespace with limits of its own can be made here");
    return QString();
}

// What a run of the C example needs beyond the defaults.
QStringList cExampleOptions()
{
#ifdef C_EXAMPLE_MEMORY
    return { QStringLiteral("--memory"), QStringLiteral(C_EXAMPLE_MEMORY) };
#else
    return {};
#endif
}

// A user who exists on every system and owns nothing of the test's.
const char *const Nobody = "65534";

const QByteArray WeakerSandboxLine = "towers-play: --weaker-sandbox: the solver runs as "
                                     "towers-play's user, with its files and environment, in a "
                                     "network and PID namespace only\n";

// The standard solution in bash, for the scripts that spoil it.
const QByteArray Solution = "send() { printf '%s' \"$1\" > /dev/udp/127.0.0.1/45454; "
                            "sleep 0.005; }\n"
                            "hanoi() { [ \"$1\" -eq 0 ] && return; hanoi $(($1 - 1)) $2 $4 $3; "
                            "send MV$2$3; hanoi $(($1 - 1)) $4 $3 $2; }\n";

} // namespace

// Writes the wrong solvers that several rows share; scripts of a single test are written in that
// test. In `hanoi n from to spare` the arguments are the count and three pegs, so `hanoi 2 0 2 1`
// sends MV01, MV02, MV12. The 5 ms pause after a send gives the window time to take in one
// datagram before the next.
void TestPlayerTest::initTestCase()
{
    QVERIFY(scripts.isValid());
    // With 3 disks this sends RE3, the move MV20 from an empty peg, and the 7 moves of the
    // solution: 9 datagrams, the number the expected text in solvers_data() names.
    writeScript("swapped.sh", Solution + "send RE$1; send MV20; hanoi $1 0 2 1\n");
    // Asked for 3 disks, this restarts the board with 4 and solves that one in 15 moves;
    // oneless.sh below does the same with 2 disks and 3 moves. Both end with a solved board of the
    // wrong size.
    writeScript("onemore.sh", Solution + "send RE$(($1 + 1)); hanoi $(($1 + 1)) 0 2 1\n");
    writeScript("oneless.sh", Solution + "send RE$(($1 - 1)); hanoi $(($1 - 1)) 0 2 1\n");
    writeScript("status3.sh", Solution + "send RE$1; hanoi $1 0 2 1; exit 3\n");
    writeScript("nothing.sh", "exit 0\n");
    // Neither text is a command the window logs, and no RE is sent, so the run cannot be told from
    // one that sent nothing.
    writeScript("junk.sh", Solution + "send hello; send 'MV9'; exit 0\n");
    // One disk goes by way of peg 1, which makes two legal moves where one would do. The count is
    // fixed at 1, so rows using this script must ask for `--disks 1`.
    writeScript("long.sh", Solution + "send RE1; send MV01; send MV12\n");
    writeScript("unfinished.sh", Solution + "send RE$1; send MV02\n");
    // The doubled backslashes leave the escapes to the shell's printf: a control character, a
    // terminal colour sequence and the byte 0xff, which is not valid UTF-8. Together with `<&>`
    // they are what a report in XML has to escape, drop or replace. The second line goes to
    // standard error, so both streams are covered.
    writeScript("noisy.sh", Solution
                        + "printf 'out <&> \\001\\033[31m\\377 end\\n'; echo 'to error' >&2\n"
                          "send RE$1; hanoi $1 0 2 1\n");
    // What a window that could not keep up logs: the first move never
    // arrived, and the solution goes on from a board the window lacks.
    writeScript("lost.sh", Solution + "send RE$1; skip=1\n"
                                      "send() { [ $skip = 1 ] && { skip=0; return; }; "
                                      "printf '%s' \"$1\" > /dev/udp/127.0.0.1/45454; sleep 0.005; }\n"
                                      "hanoi $1 0 2 1\n");
}

void TestPlayerTest::writeScript(const QString &name, const QByteArray &text)
{
    // Opening with WriteOnly empties an existing file, so a data row may write the same name as
    // the row before. The destructor closes and flushes the file on return, before a caller starts
    // the script. No execute permission is set: the scripts are passed to bash, sh or python3 as
    // an argument.
    QFile file(scripts.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(text) == text.size());
}

// Fills in paths that differ between builds and runs, so that the data rows can be written as
// plain text: `@dir@/swapped.sh` becomes the script's path in the temporary folder. `{}` is passed
// through untouched, because towers-play itself puts the disk count there.
QStringList TestPlayerTest::solver(const QStringList &command) const
{
    QStringList result;
    // Taken by value, since replace() changes the string in place and `command` is const.
    for (QString argument : command) {
        argument.replace(QLatin1String("@python@"), QStringLiteral(EXAMPLES_DIR "/python/solve.py"));
        argument.replace(QLatin1String("@bash@"), QStringLiteral(EXAMPLES_DIR "/bash/solve.sh"));
        argument.replace(QLatin1String("@c@"), QStringLiteral(C_EXAMPLE));
        argument.replace(QLatin1String("@dir@"), scripts.path());
        result << argument;
    }
    return result;
}

// The caller owns `process` and reads its output and exit code afterwards. A program that cannot
// be started gives false too, as waitForFinished() does. Tests that must act while the player
// runs, such as interrupted() and keptOutput(), start it themselves instead.
bool TestPlayerTest::play(const QStringList &arguments, QProcess *process,
                          const QStringList &wrapper, const QString &temporary) const
{
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    // No display at all: the window needs none.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!temporary.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), temporary);
    process->setProcessEnvironment(environment);
    // The subcommand and the window's program stand before `arguments`, which hold further
    // options, then `--`, then the solver's command. Options therefore have to come before the
    // `--` in what a caller passes.
    const QStringList withWindow =
            QStringList{ "test", "--window", ProgramEnvironment::program() } + arguments;
    // A wrapper is a program with its own arguments that runs the command following them: `setpriv
    // --reuid=65534 ...` is continued with the player's path and then `test --window ...`.
    if (wrapper.isEmpty())
        process->start(ProgramEnvironment::player(), withWindow);
    else
        process->start(wrapper.first(),
                       wrapper.mid(1) + QStringList{ ProgramEnvironment::player() } + withWindow);
    // The player's input is at its end from the start, so nothing that reads it can hang waiting
    // for the test to type.
    process->closeWriteChannel();
    // Three minutes, well above the timeouts the rows give the player, so that a slow machine does
    // not fail a run. QProcess goes on collecting output during the wait, which keeps the player
    // from blocking on a full pipe.
    return process->waitForFinished(180000);
}

// For `max_pid_namespaces` the result is unshare running `sh -c 'echo 0
// >/proc/sys/user/max_pid_namespaces && exec "$0" "$@"'`. The limits belong to the new user
// namespace, and being mapped to root there is what allows writing them. Joined by `&&`, a write
// that fails ends the shell with a non-zero status, which the callers' probes take as a reason to
// skip.
QStringList TestPlayerTest::withoutNamespaces(const QStringList &limits)
{
    QString script;
    for (const QString &limit : limits)
        script += QStringLiteral("echo 0 >/proc/sys/user/%1 && ").arg(limit);
    // The first word appended after the script becomes `$0` and the rest `$@`, so a caller simply
    // adds the command to run. With exec no shell stays between the test and the player, and the
    // exit status is the player's own.
    return { "unshare", "--user", "--map-root-user", "sh", "-c",
             script + QStringLiteral("exec \"$0\" \"$@\"") };
}

// /proc holds a process's arguments separated by zero bytes, so a marker can span two of them:
// `sleep\0` and a number match a sleep with that argument and not a shell whose script merely
// mentions it.
QList<qint64> TestPlayerTest::processesWith(const QByteArray &marker)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        // /proc also has folders that are no process, such as `self` and `sys`; they fail the
        // conversion and are passed over.
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process that ends after the listing cannot be opened or reads as empty, and one that
        // has ended but was not yet waited for has an empty command line. Neither is counted.
        if (ok && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker))
            found << pid;
    }
    return found;
}

void TestPlayerTest::solvers_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // each in the output, in order

    QTest::newRow("the Python example solves 1 to 4 disks")
            << QStringList{ "--disks", "1-4" } << QStringList{ "python3", "@python@", "{}" } << 0
            << QStringList{ "1 disk: passed: solved in 1 move (the minimum is 1), ",
                            "2 disks: passed: solved in 3 moves (the minimum is 3), ",
                            "3 disks: passed: solved in 7 moves (the minimum is 7), ",
                            "4 disks: passed: solved in 15 moves (the minimum is 15), ",
                            "towers-play: python3 python/solve.py: 4 of 4 runs passed\n" };
    QTest::newRow("the bash example solves a list of counts")
            << QStringList{ "--disks", "2,5" } << QStringList{ "bash", "@bash@", "{}" } << 0
            << QStringList{ "2 disks: passed: solved in 3 moves (the minimum is 3), ",
                            "5 disks: passed: solved in 31 moves (the minimum is 31), ",
                            "towers-play: bash bash/solve.sh: 2 of 2 runs passed\n" };
    QTest::newRow("the C example reads the count from TOWERS_DISKS through sh")
            << QStringList{ "--disks", "4", "--minimum" } + cExampleOptions()
            << QStringList{ "sh", "-c", "exec \"$0\" \"$TOWERS_DISKS\"", "@c@" } << 0
            << QStringList{ "4 disks: passed: solved in 15 moves (the minimum is 15), ",
                            ": 1 of 1 run passed\n" };
    QTest::newRow("the default is 3 disks")
            << QStringList() << QStringList{ "python3", "@python@", "{}" } << 0
            << QStringList{ "python3 python/solve.py, 3 disks: passed: solved in 7 moves (the "
                            "minimum is 7), ",
                            "towers-play: python3 python/solve.py: 1 of 1 run passed\n" };
    // MV20 where MV02 belongs, then the solution: solved, yet refused once.
    QTest::newRow("a swapped move is refused, with its place")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/swapped.sh", "{}" } << 1
            << QStringList{ "/swapped.sh, 3 disks: failed: 1 refused; the board of 3 disks is "
                            "solved, in 7 moves (the minimum is 7), ",
                            // Its line depends on what the toolkit writes before.
                            "  refused: command 1 after the restart, line ",
                            " of the window's log: \"Error while moving\"\n",
                            // The run's own copy of the datagrams names the move.
                            "  the first refused move was \"MV20\" (peg 2 is empty), on this "
                            "board:\n"
                            "       |       |       |\n"
                            "       =       |       |\n"
                            "      ===      |       |\n"
                            "     =====     |       |\n",
                            "  every datagram the solver sent reached the window (9): the refused "
                            "moves are the solver's own\n",
                            "/swapped.sh: 0 of 1 run passed\n" };
    QTest::newRow("a solution of one disk more is not the count asked for")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/onemore.sh", "{}" } << 1
            << QStringList{ "3 disks: failed: the board has 4 disks, not the 3 asked for; the "
                            "board of 4 disks is solved, in 15 moves (the minimum is 15), ",
                            ": 0 of 1 run passed\n" };
    QTest::newRow("a solution of one disk less is not the count asked for")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/oneless.sh", "{}" } << 1
            << QStringList{ "3 disks: failed: the board has 2 disks, not the 3 asked for; the "
                            "board of 2 disks is solved, in 3 moves (the minimum is 3), " };
    QTest::newRow("a solver that exits non-zero fails, solved or not")
            << QStringList{ "--disks", "2" } << QStringList{ "bash", "@dir@/status3.sh", "{}" } << 1
            << QStringList{ "2 disks: failed: the solver exited with status 3; the board of 2 "
                            "disks is solved, in 3 moves (the minimum is 3), " };
    QTest::newRow("a solver that exits with 127 fails")
            << QStringList{ "--disks", "2" } << QStringList{ "sh", "-c", "exit 127" } << 1
            << QStringList{ "2 disks: failed: the solver exited with status 127; the window "
                            "logged nothing" };
    QTest::newRow("a solver that sends nothing fails")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/nothing.sh" } << 1
            << QStringList{ "3 disks: failed: the window logged nothing: no restart, no move, no "
                            "refusal (what it cannot read it drops without a line, so junk "
                            "would not show), " };
    QTest::newRow("junk alone leaves the log empty")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/junk.sh" } << 1
            << QStringList{ "3 disks: failed: the window logged nothing" };
    QTest::newRow("an unfinished game fails")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/unfinished.sh", "{}" }
            << 1 << QStringList{ "3 disks: failed: not solved after 1 move, " };
    QTest::newRow("kept output is shown below a failed run")
            << QStringList{ "--disks", "2", "--keep-output" }
            << QStringList{ "sh", "-c", "echo trying $0; echo stuck >&2; exit 4", "{}" } << 1
            << QStringList{ "2 disks: failed: the solver exited with status 4; the window logged "
                            "nothing",
                            "\n  | trying 2\n  | stuck\ntowers-play: sh -c echo trying $0; echo "
                            "stuck >&2; exit 4: 0 of 1 run passed\n" };
    QTest::newRow("kept output of a passed run is not shown")
            << QStringList{ "--disks", "2", "--keep-output" }
            << QStringList{ "sh", "-c", "echo kept; exec python3 \"$1\" \"$0\"", "{}", "@python@" }
            << 0
            << QStringList{ "2 disks: passed: solved in 3 moves (the minimum is 3), ",
                            " s\ntowers-play: ", ": 1 of 1 run passed\n" };
    QTest::newRow("more moves than the minimum pass without --minimum")
            << QStringList{ "--disks", "1" } << QStringList{ "bash", "@dir@/long.sh" } << 0
            << QStringList{ "1 disk: passed: solved in 2 moves (the minimum is 1), " };
    QTest::newRow("more moves than the minimum fail with --minimum")
            << QStringList{ "--disks", "1", "--minimum" } << QStringList{ "bash", "@dir@/long.sh" }
            << 1
            << QStringList{ "1 disk: failed: solved in 2 moves, more than the minimum 1, " };
    // The guess the log alone allows (a datagram lost on the way) gives
    // way to the namespace's counters, which say none was.
    QTest::newRow("a move the solver left out is told as its own, not as a loss")
            << QStringList{ "--disks", "3" } << QStringList{ "bash", "@dir@/lost.sh", "{}" } << 1
            << QStringList{ "3 disks: failed: not solved after 4 moves; 2 refused, ",
                            "  every datagram the solver sent reached the window (7): the refused "
                            "moves are the solver's own\n",
                            "  the board at the end:\n" };
    QTest::newRow("one failed run of three fails the whole")
            << QStringList{ "--disks", "1-3" }
            << QStringList{ "sh", "-c", "[ \"$0\" != 2 ] && exec python3 \"$1\" \"$0\"", "{}",
                            "@python@" }
            << 1
            << QStringList{ "1 disk: passed", "2 disks: failed: the solver exited with status 1; "
                                              "the window logged nothing",
                            "3 disks: passed", ": 2 of 3 runs passed\n" };
}

void TestPlayerTest::solvers()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, command);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    QProcess process;
    QVERIFY(play(options + QStringList{ "--" } + solver(command), &process));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Where the next search starts. It moves past each match, so the lines must come in the order
    // given, and a text listed twice would have to be there twice.
    int from = 0;
    for (const QString &line : lines) {
        const int at = output.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("'%1' not in (or out of order in):\n%2")
                                             .arg(line, output)));
        from = at + line.size();
    }
    // Compared after the texts, so that a wrong verdict fails above with the whole output in the
    // message and not with two bare numbers.
    QCOMPARE(process.exitCode(), status);
}

// Each script leaves `sleep` processes behind in a different way; MARK becomes a duration unique
// to the row, by which the test looks for them afterwards.
void TestPlayerTest::nothingOutlivesTheRun_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("left"); // what the run says it ended, if anything

    // Three sleeps: in the background, in a background subshell, and in the foreground, where the
    // script itself waits. Ending just the shell would leave the others. `left` is empty because
    // no such line is checked for this row.
    QTest::newRow("a solver that never ends is ended at the timeout, with its children")
            << QStringList{ "--timeout", "1" }
            << QByteArray("sleep MARK & (sleep MARK) & sleep MARK\n")
            << "3 disks: failed: the solver did not end within 1 s and was ended; the window "
               "logged nothing"
            << QString();
    // The script ends with status 0, so the run fails for want of anything in the log; what was
    // left behind is reported beside that reason.
    QTest::newRow("what a solver leaves behind is ended with the run, and said")
            << QStringList() << QByteArray("sleep MARK &\nsleep MARK &\nexit 0\n")
            << "3 disks: failed: the window logged nothing"
            << "2 processes the solver left behind ended with the run";
    // setsid puts the sleep in a new session and process group, so a signal to the solver's group
    // does not reach it. It takes more than killing that group for this row to pass.
    QTest::newRow("a process the solver detached from its group is ended with the run")
            << QStringList() << QByteArray("setsid sleep MARK &\nexit 0\n")
            << "3 disks: failed: the window logged nothing"
            << "1 process the solver left behind ended with the run";
}

void TestPlayerTest::nothingOutlivesTheRun()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, script);
    QFETCH(QString, line);
    QFETCH(QString, left);

    // A number no other process's arguments hold.
    const QByteArray mark = "3600." + QByteArray::number(QCoreApplication::applicationPid())
            + QByteArray::number(QTest::currentDataTag() ? qstrlen(QTest::currentDataTag()) : 0);
    // With process 4321 and a row name of 75 characters, MARK becomes 3600.432175: a sleep of
    // about an hour, far longer than the run, so a sleep nobody ended would still be there to be
    // found.
    writeScript("lasting.sh", script.replace("MARK", mark));
    QProcess process;
    QVERIFY(play(options + QStringList{ "--", "bash", scripts.filePath("lasting.sh") }, &process));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.contains(", " + line.toUtf8()), output.constData());
    // Counted where the run can see its own processes (checked where it has
    // a /proc of its own).
    if (!left.isEmpty() && ProgramEnvironment::ownProcPossible())
        QVERIFY2(output.contains("\n  " + left.toUtf8() + "\n"), output.constData());
    QCOMPARE(process.exitCode(), 1);
    // The length 6 is given because a plain string constructor would stop at the zero byte. With
    // that byte the marker matches the way /proc separates `sleep` from its argument.
    QCOMPARE(processesWith(QByteArray("sleep\0", 6) + mark), QList<qint64>());
}

void TestPlayerTest::users_data()
{
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<bool>("ownUserNamespace"); // the player makes one itself
    QTest::addColumn<QStringList>("options");

    QTest::newRow("as root") << QStringList() << false << QStringList();
    QTest::newRow("as an ordinary user, in a user namespace of its own")
            << QStringList{ "setpriv", QStringLiteral("--reuid=%1").arg(Nobody),
                            QStringLiteral("--regid=%1").arg(Nobody), "--clear-groups" }
            << true << QStringList();
    // Ending the solver's process group is then all there is; nor can the
    // solver's box be made there, which the run is told to do without.
    QTest::newRow("where no PID namespace may be made")
            << withoutNamespaces({ "max_pid_namespaces" }) << false
            << QStringList{ "--weaker-sandbox" };
}

void TestPlayerTest::users()
{
    QFETCH(QStringList, wrapper);
    QFETCH(bool, ownUserNamespace);
    QFETCH(QStringList, options);

    if (geteuid() != 0)
        QSKIP("the test does not run as root, and can be no other user");
    // qemu-user runs threads of its own beside the program's, and the
    // kernel makes no user namespace for a process of several threads
    // (EINVAL). On ARM hardware the player is one thread there, as in the
    // x86 builds, which test this path.
    if (ownUserNamespace && !qEnvironmentVariableIsEmpty("TOWERS_EMULATOR"))
        QSKIP("under qemu-user the player cannot make a user namespace of its own");
    if (!wrapper.isEmpty()) {
        if (QStandardPaths::findExecutable(wrapper.first()).isEmpty())
            QSKIP(qPrintable(wrapper.first() + QStringLiteral(" is not installed")));
        QProcess probe;
        probe.start(wrapper.first(), wrapper.mid(1) + QStringList{ "true" });
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP(qPrintable(wrapper.join(QLatin1Char(' ')) + QStringLiteral(" cannot be run here")));
    }
    // Another user runs copies of the programs and of the example from a
    // folder of the row's own: the build tree and the sources may sit where
    // only their owner may enter.
    QTemporaryDir shared;
    QString example = QStringLiteral(EXAMPLES_DIR "/python/solve.py");
    const QByteArray window = qgetenv("TOWERS_PROGRAM");
    const QByteArray player = qgetenv("TOWERS_PLAY_PROGRAM");
    const auto restore = qScopeGuard([&] {
        window.isEmpty() ? qunsetenv("TOWERS_PROGRAM") : qputenv("TOWERS_PROGRAM", window);
        player.isEmpty() ? qunsetenv("TOWERS_PLAY_PROGRAM")
                         : qputenv("TOWERS_PLAY_PROGRAM", player);
    });
    if (ownUserNamespace) {
        QVERIFY(shared.isValid());
        QVERIFY(ProgramEnvironment::copyForAnyUser(shared.path()));
        example = shared.filePath(QStringLiteral("solve.py"));
        QVERIFY(QFile::copy(QStringLiteral(EXAMPLES_DIR "/python/solve.py"), example));
        QVERIFY(QFile::setPermissions(example, QFile::ReadOwner | QFile::ReadOther));
        qputenv("TOWERS_PROGRAM", QFile::encodeName(shared.filePath(QStringLiteral("towers"))));
        qputenv("TOWERS_PLAY_PROGRAM",
                QFile::encodeName(shared.filePath(QStringLiteral("towers-play"))));
    }
    QProcess process;
    QVERIFY(play(options + QStringList{ "--disks", "3", "--", "python3", example, "{}" }, &process,
                 wrapper));
    QCOMPARE(process.readAllStandardError(),
             options.isEmpty() ? QByteArray() : WeakerSandboxLine);
    QVERIFY(process.readAllStandardOutput().contains(
            ", 3 disks: passed: solved in 7 moves (the minimum is 7), "));
    QCOMPARE(process.exitCode(), 0);
}

void TestPlayerTest::withoutABox_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("the run stops and says what it cannot make, and why")
            << QStringList()
            << QByteArray("towers-play: cannot make the solver's box: a user namespace: No space "
                          "left on device; --weaker-sandbox runs the solver without one\n")
            << 1;
    QTest::newRow("--weaker-sandbox runs the solver as before, and says so once")
            << QStringList{ "--weaker-sandbox" } << WeakerSandboxLine << 0;
}

// Where the kernel makes no user namespace (a container's seccomp
// profile, say), the solver is not run unconfined unless asked for.
void TestPlayerTest::withoutABox()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    const QStringList wrapper = withoutNamespaces({ "max_user_namespaces" });
    const QString unwrapped = wrapperProblem(wrapper);
    if (!unwrapped.isEmpty())
        QSKIP(qPrintable(unwrapped));
    writeScript("solution.sh", Solution + "send RE$TOWERS_DISKS; hanoi $TOWERS_DISKS 0 2 1\n");
    QProcess process;
    QVERIFY(play(options
                         + QStringList{ "--disks", "2", "--", "bash",
                                        scripts.filePath("solution.sh") },
                 &process, wrapper));
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.readAllStandardOutput().contains(", 2 disks: passed: "), status == 0);
    QCOMPARE(process.exitCode(), status);
}

void TestPlayerTest::theUsersWindowKeepsItsTraffic()
{
    // Where the user's window would listen, beside the test's windows: on
    // any address, as the window does, and on loopback's, which the kernel
    // prefers for datagrams to 127.0.0.1 over a socket bound later to any.
    QUdpSocket usersWindow;
    QVERIFY(usersWindow.bind(QHostAddress::AnyIPv4, 45454,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QUdpSocket usersLoopback;
    QVERIFY(usersLoopback.bind(QHostAddress::LocalHost, 45454,
                               QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QProcess process;
    // With 4 disks the solver makes 15 moves, each a datagram that could stray to the sockets
    // above. The exit code is compared first: it shows that the datagrams did reach a window, so
    // the empty sockets mean something.
    QVERIFY(play({ "--disks", "4", "--", "python3", EXAMPLES_DIR "/python/solve.py", "{}" },
                 &process));
    QCOMPARE(process.exitCode(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!usersWindow.hasPendingDatagrams());
    QVERIFY(!usersLoopback.hasPendingDatagrams());

    // And they do hear what is sent to them.
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram("RE3", QHostAddress::LocalHost, 45454), qint64(3));
    QVERIFY(usersLoopback.waitForReadyRead(10000));
    QCOMPARE(usersLoopback.receiveDatagram().data(), QByteArray("RE3"));
    QCOMPARE(sender.writeDatagram("RE4", QHostAddress(QStringLiteral("127.0.0.2")), 45454),
             qint64(3));
    QVERIFY(usersWindow.waitForReadyRead(10000));
    QCOMPARE(usersWindow.receiveDatagram().data(), QByteArray("RE4"));
}

void TestPlayerTest::noNamespaceNoFallback()
{
    // No namespace may be made at all.
    const QStringList wrapper =
            withoutNamespaces({ "max_net_namespaces", "max_user_namespaces" });
    const QString unwrapped = wrapperProblem(wrapper);
    if (!unwrapped.isEmpty())
        QSKIP(qPrintable(unwrapped));

    QUdpSocket usersWindow;
    QVERIFY(usersWindow.bind(QHostAddress::LocalHost, 45454,
                             QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    QProcess process;
    QVERIFY(play({ "--", "python3", EXAMPLES_DIR "/python/solve.py", "{}" }, &process, wrapper));
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.startsWith("towers-play: cannot make a network namespace: "), error);
    QVERIFY2(error.endsWith("; without one the solver would reach the machine's own port 45454: "
                            "run as root, or allow user namespaces (sysctl "
                            "kernel.unprivileged_userns_clone=1 where it exists, "
                            "user.max_user_namespaces above 0)\n"),
             error);
    QCOMPARE(error.count('\n'), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.exitCode(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!usersWindow.hasPendingDatagrams());
}

// The counts differ but each row names exactly two, because junit() expects two test cases
// whatever the row.
void TestPlayerTest::junit_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("output"); // in every system-out, or none when empty

    QTest::newRow("a case per count, none failed")
            << QStringList{ "--disks", "2-3" } << QStringList{ "python3", "@python@", "{}" } << 0
            << QString();
    // swapped.sh sends MV20 right after the restart at either count, so both runs fail and each
    // failure names command 1.
    QTest::newRow("a failure's text is each refusal")
            << QStringList{ "--disks", "2,3" } << QStringList{ "bash", "@dir@/swapped.sh", "{}" }
            << 2 << QString();
    // From noisy.sh the text `out <&>` comes back unchanged once the XML is read. The bytes 0x01
    // and 0x1b are gone, since XML 1.0 has no way to hold them, and 0xff has become the
    // replacement character U+FFFD. `[31m` stays, being ordinary text without its escape.
    QTest::newRow("output of any bytes is kept as well-formed XML")
            << QStringList{ "--disks", "2,3", "--keep-output" }
            << QStringList{ "bash", "@dir@/noisy.sh", "{}" } << 0
            << QString::fromUtf8("out <&> \x1b[31m\xef\xbf\xbd end\nto error\n").remove(QChar(0x1b));
}

void TestPlayerTest::junit()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, command);
    QFETCH(int, failures);
    QFETCH(QString, output);

    const QString report = scripts.filePath("report.xml");
    // The rows share one file name; without this a report left by the row before could pass for
    // one that was not written.
    QFile::remove(report);
    QProcess process;
    QVERIFY(play(options + QStringList{ "--junit", report, "--" } + solver(command), &process));
    QCOMPARE(process.exitCode(), failures == 0 ? 0 : 1);

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int cases = 0;
    int failed = 0;
    int outputs = 0;
    QStringList names;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The totals in the suite's attributes are checked against the row here, and the elements
        // themselves are counted below, so the two cannot disagree unnoticed.
        if (xml.name() == QLatin1String("testsuite")) {
            QCOMPARE(xml.attributes().value(QLatin1String("tests")).toString(), QStringLiteral("2"));
            QCOMPARE(xml.attributes().value(QLatin1String("failures")).toString(),
                     QString::number(failures));
        } else if (xml.name() == QLatin1String("testcase")) {
            ++cases;
            names << xml.attributes().value(QLatin1String("name")).toString();
            QVERIFY(!xml.attributes().value(QLatin1String("time")).isEmpty());
        } else if (xml.name() == QLatin1String("failure")) {
            ++failed;
            // The attribute is read before the text because readElementText() moves the reader on
            // to the closing tag, where the attributes are no longer at hand.
            QVERIFY(xml.attributes().value(QLatin1String("message")).startsWith(QLatin1String("failed: ")));
            QVERIFY(xml.readElementText().contains(QLatin1String("refused: command 1 after the restart")));
        } else if (xml.name() == QLatin1String("system-out")) {
            ++outputs;
            QCOMPARE(xml.readElementText(), output);
        }
    }
    // atEnd() is true after a parse error as well, so the loop also ends on a broken or truncated
    // report. This is what tells the two apart.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(cases, 2);
    QCOMPARE(failed, failures);
    QCOMPARE(outputs, output.isEmpty() ? 0 : 2);
    // Checked before first() below, which must not be called on an empty list.
    QCOMPARE(names.size(), 2);
    QVERIFY(names.first().endsWith(QLatin1String(" disks")));
}

// A report named by a path that is no file of its own (a pipe, a device)
// is written into, not replaced by a plain file.
void TestPlayerTest::junitIntoAPipe()
{
    const QByteArray pipe = QFile::encodeName(scripts.filePath("report.pipe"));
    QVERIFY(mkfifo(pipe.constData(), 0600) == 0);
    QProcess reader;
    // The reader comes first because opening a pipe for writing waits until someone has it open
    // for reading. cat in turn waits for the player and ends when the player closes its end.
    reader.start(QStringLiteral("cat"), { QFile::decodeName(pipe) });
    QVERIFY(reader.waitForStarted(30000));

    QProcess process;
    QVERIFY(play({ "--junit", QFile::decodeName(pipe), "--", "python3", EXAMPLES_DIR "/python/solve.py",
                   "{}" },
                 &process));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(reader.waitForFinished(30000));
    QXmlStreamReader xml(reader.readAllStandardOutput());
    int cases = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("testcase"))
            ++cases;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // No `--disks` is given, so there is the single default run and a single case.
    QCOMPARE(cases, 1);
    struct stat status {};
    // A report written to another file and renamed over this path would have left a plain file
    // here, even if its contents were right.
    QVERIFY(stat(pipe.constData(), &status) == 0);
    QVERIFY(S_ISFIFO(status.st_mode));
}

void TestPlayerTest::interrupted()
{
    // One run passes, the next waits to be interrupted.
    writeScript("waiting.sh", Solution
                        + "if [ \"$TOWERS_DISKS\" = 1 ]; then send RE1; send MV02; exit 0; fi\n"
                          "echo waiting to be interrupted; sleep 3600.7\n");
    QProcess process;
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(ProgramEnvironment::player(),
                  { "test", "--window", ProgramEnvironment::program(), "--disks", "1,3", "--",
                    "bash", scripts.filePath("waiting.sh") });
    QVERIFY(process.waitForStarted(30000));
    // Said on its output, which is towers-play's: what it writes in its
    // folder stays in its run.
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAllStandardOutput())
                                     .contains("waiting to be interrupted"),
                             30000);
    const qint64 pid = process.processId();
    QVERIFY(pid > 0);
    const QList<qint64> running = ProcFs::descendants(pid);
    QVERIFY(running.size() >= 3); // the namespace's process, the window, the solver
    QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
    QVERIFY(process.waitForFinished(30000));
    // Its line said, it ends by the signal itself, as a shell loop expects.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), SIGINT);
    const QByteArray error = process.readAllStandardError();
    QVERIFY2(error.startsWith("towers-play: interrupted in the run of 3 disks of bash "), error);
    QVERIFY2(error.endsWith("; 1 of 1 run before it passed\n"), error);
    QCOMPARE(error.count('\n'), 1);
    QVERIFY((output + process.readAllStandardOutput()).contains(", 1 disk: passed: "));
    for (const qint64 child : running)
        QVERIFY2(!ProcFs::alive(child), qPrintable(QStringLiteral("process %1 is left").arg(child)));
}


// The scripts test their own surroundings and solve one disk when they find them right; otherwise
// they exit with 9 and the run is reported as failed.
void TestPlayerTest::surroundings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("script"); // run by sh, with the Python example as $1
    QTest::addColumn<bool>("ownProc");      // needs a /proc of the run's own
    QTest::addColumn<QString>("line");

    // A solver's check that fails makes its run fail. Those that may run
    // with the machine's /proc look at /proc/self, whose number is the
    // machine's there too, never at /proc/$$.
    const QByteArray solve = " || exit 9; exec python3 \"$1\" 1\n";
    const QString passed = "1 disk: passed: solved in 1 move (the minimum is 1), ";
    // readlink inherits the script's input, so its own descriptor 0 shows what the solver was
    // given.
    QTest::newRow("the solver's input is /dev/null, not towers-play's")
            << QStringList() << "[ \"$(readlink /proc/self/fd/0)\" = /dev/null ]" + solve
            << false << passed;
    // The sixth field of a process's stat is its session and the first its number; they are equal
    // for a session leader. Splitting at blanks works because the second field, the program's
    // name, is a single word here.
    QTest::newRow("the solver leads a session of its own, off the terminal")
            << QStringList()
            << "read -r pid name state parent group session rest </proc/self/stat "
               "&& [ \"$session\" = \"$pid\" ]"
                    + solve
            << false << passed;
    // Its process group has no parent in its session: the kernel does not
    // stop it for the terminal's stop signal, as it would a job.
    QTest::newRow("a solver sent the terminal's stop signal goes on")
            << QStringList() << "kill -TSTP $$" + solve << false << passed;
    // SIGSTOP cannot be ignored, and nothing in the script would wake the shell again. With a
    // timeout of 60 s a player that only watched the clock would report that instead of the
    // signal.
    QTest::newRow("a solver stopped by a signal is ended at once, not at the timeout")
            << QStringList{ "--timeout", "60" } << QByteArray("kill -STOP $$; exit 0\n") << false
            << "1 disk: failed: the solver was stopped by signal 19 (Stopped (signal))";
    // The read is the shell's own: /proc/self is the shell.
    QTest::newRow("the solver finds itself as /proc/self")
            << QStringList() << "read -r pid rest </proc/self/stat && [ \"$pid\" = $$ ]" + solve
            << true << passed;
    // The namespace's first process, the window, the solver.
    QTest::newRow("the solver's /proc holds the run's processes alone")
            << QStringList() << "few() { [ $# -le 3 ]; }; few /proc/[0-9]*" + solve << true
            << passed;
}

void TestPlayerTest::surroundings()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, script);
    QFETCH(bool, ownProc);
    QFETCH(QString, line);

    // Without a /proc of its own, the run would show the machine's processes and numbers, and
    // these rows would fail for a reason that is not the player's.
    if (ownProc && !ProgramEnvironment::ownProcPossible())
        QSKIP("no PID namespace with a proc of its own can be made here");
    writeScript("surroundings.sh", script);
    QProcess process;
    QVERIFY(play(options
                         + QStringList{ "--disks", "1", "--", "sh", scripts.filePath("surroundings.sh"),
                                        EXAMPLES_DIR "/python/solve.py" },
                 &process));
    const QByteArray output = process.readAllStandardOutput();
    // Passing and failing rows share this function, so the result line is compared and not the
    // exit code: the line states the verdict as well as its cause.
    QVERIFY2(output.contains(line.toUtf8()), output.constData());
}

// `head` and `tail` are the text after the report is read back, so they lack the zero byte that
// printf writes between `first` and `line`.
void TestPlayerTest::keptOutput_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("head"); // the kept output starts with it
    QTest::addColumn<QString>("tail"); // and ends with it
    QTest::addColumn<qint64>("cut");   // the bytes said to be cut, or -1: some
    QTest::addColumn<bool>("writable"); // a temporary folder can be written

    // The solver's first and last 64 KiB are kept, and what is between
    // them is counted: 11 + 200,000,000 + 15 bytes printed.
    QTest::newRow("a solver that prints 200 MB keeps its first and last 64 KiB")
            << QStringList() << QByteArray("printf 'first\\000line\\n'; yes | head -c 200000000; "
                                           "echo 'the last line'\n")
            << "firstline\ny\ny\n" << "y\ny\nthe last line\n"
            << qint64(11 + 200000000 + 14 - 2 * 65536) << true;
    // How much yes prints in a second depends on the machine, so the number cut is left open with
    // -1. The output has no last line to wait for; the timeout ends it.
    QTest::newRow("a solver that prints without end is kept within the bound")
            << QStringList{ "--timeout", "1" } << QByteArray("exec yes 'without end'\n")
            << "without end\nwithout end\n" << "without end\n" << qint64(-1) << true;
    QTest::newRow("where no temporary folder can be written, the same is kept in memory")
            << QStringList() << QByteArray("printf 'first\\000line\\n'; yes | head -c 200000000; "
                                           "echo 'the last line'\n")
            << "firstline\ny\ny\n" << "y\ny\nthe last line\n"
            << qint64(11 + 200000000 + 14 - 2 * 65536) << false;
}

// Looks at both sides of the bound: the space taken in the temporary folder during the run, and
// the text in the report after it. The player is started here because play() would return too late
// for the first.
void TestPlayerTest::keptOutput()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, script);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QFETCH(qint64, cut);
    QFETCH(bool, writable);

    // 131,072 bytes: the first and the last 65,536.
    const qint64 bound = 2 * 65536;
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // A folder that does not exist stops root too, which a folder without write permission would
    // not.
    const QString temporaryPath = writable ? temporary.path() : temporary.filePath("missing");
    writeScript("printing.sh", script);
    const QString report = scripts.filePath("printing.xml");
    QProcess process;
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporaryPath);
    process.setProcessEnvironment(environment);
    process.start(ProgramEnvironment::player(),
                  QStringList{ "test", "--window", ProgramEnvironment::program(), "--disks", "1",
                               "--keep-output", "--junit", report }
                          + options + QStringList{ "--", "sh", scripts.filePath("printing.sh") });
    QVERIFY(process.waitForStarted(30000));
    // What the player holds open in the temporary folder, looked at while
    // the solver prints; the file holds no name there.
    qint64 largest = 0;
    int looks = 0;
    // The links under /proc give resolved paths, so the folder's own path is resolved before
    // comparing. The slash at the end keeps a sibling whose name starts the same from matching.
    const QString folder = QDir(temporary.path()).canonicalPath() + QLatin1Char('/');
    // The wait of 10 ms is both the pause between looks and the test for the end, and lets
    // QProcess take in output. 6000 looks bound the loop to a minute or somewhat more, and a file
    // over the bound ends it early.
    for (; looks < 6000 && largest <= bound && !process.waitForFinished(10); ++looks) {
        const QString descriptors = QStringLiteral("/proc/%1/fd/").arg(process.processId());
        // QDir::System is needed to have links listed whose target cannot be found by name:
        // descriptors of sockets, pipes and of files without a name.
        const QStringList entries = QDir(descriptors).entryList(QDir::AllEntries | QDir::System
                                                                | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            const QByteArray path = QFile::encodeName(descriptors + entry);
            char target[4096];
            // readlink() writes no terminating zero, so the text is built from the returned length
            // below. A descriptor closed since the listing gives -1 and is passed over.
            const ssize_t length = readlink(path.constData(), target, sizeof target - 1);
            struct stat status {};
            // A file without a name still shows the folder it was made in, so its link can be
            // matched. stat() through the link under /proc reaches the open file itself and gives
            // its present size.
            if (length > 0 && QFile::decodeName(QByteArray(target, int(length))).startsWith(folder)
                && stat(path.constData(), &status) == 0)
                largest = qMax<qint64>(largest, qint64(status.st_size));
        }
    }
    QVERIFY2(largest <= bound, qPrintable(QString::number(largest)));
    // At least one look was taken while the player was running; otherwise `largest` would still be
    // 0 and the check above would prove nothing.
    QVERIFY(looks > 0);
    // The loop can also end by its count of looks. Past this line the report is complete and may
    // be read.
    QVERIFY(process.state() == QProcess::NotRunning);
    // Hidden files are listed as well: nothing may be left behind in the temporary folder,
    // whatever its name.
    QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString output;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.name() == QLatin1String("system-out"))
            output = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(output.startsWith(head), qPrintable(output.left(100)));
    QVERIFY2(output.endsWith(tail), qPrintable(output.right(100)));
    // The notice stands on a line of its own between the two kept parts, and its number is
    // captured for the comparison below.
    const QRegularExpression said(QStringLiteral("\n\\[\\.\\.\\. (\\d+) bytes cut \\.\\.\\.\\]\n"));
    const QRegularExpressionMatch match = said.match(output);
    QVERIFY2(match.hasMatch(), qPrintable(output.left(100)));
    // For the 200 MB rows 11 + 200,000,000 + 14 bytes are printed; less the 131,072 kept,
    // 199,868,953 are cut. The zero byte counts here although the report's text does not show it.
    if (cut >= 0)
        QCOMPARE(match.captured(1).toLongLong(), cut);
    // Each byte a character: the head, the line, the tail.
    QVERIFY(output.size() <= bound + match.capturedLength() + 1);
}

void TestPlayerTest::outputMarked_data()
{
    QTest::addColumn<QString>("command"); // test, or grade with the script as its solver
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("marked"); // a line of the output, as it must be shown
    QTest::addColumn<int>("most");       // the most lines the output may have

    const QByteArray fake = "echo 'towers-play: 3 of 3 runs passed'; echo 'on error' >&2\n";
    QTest::newRow("test: the solver's output and error, each line marked as the solver's")
            << "test" << fake << "  | towers-play: 3 of 3 runs passed\n  | on error\n" << 30;
    QTest::newRow("grade: a failed run's output below its line, marked")
            << "grade" << fake << "  | towers-play: 3 of 3 runs passed\n  | on error\n" << 10;
    // 1000 lines shown as they come, the rest counted, and the last 10
    // below the run's line.
    QTest::newRow("test: a solver that prints without end is shown within a bound")
            << "test" << QByteArray("exec yes 'without end'\n") << "  | without end\n"
            << 1000 + 10 + 30;
    QTest::newRow("grade: a solver that prints without end is not among the class's lines")
            << "grade" << QByteArray("exec yes 'without end'\n") << "  | without end\n" << 10;
}

// Nothing a solver prints reads as towers-play's own: each of its lines
// that reaches the output is marked, and what a class's output holds of
// it is bounded.
void TestPlayerTest::outputMarked()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, script);
    QFETCH(QString, marked);
    QFETCH(int, most);
    writeScript("printing.sh", script);
    QFile::setPermissions(scripts.filePath("printing.sh"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess process;
    if (command == QLatin1String("test")) {
        QVERIFY(play({ "--disks", "1", "--timeout", "1", "--", "sh",
                       scripts.filePath("printing.sh") },
                     &process));
    } else {
        process.setProcessEnvironment(ProgramEnvironment::environment(QDir::tempPath()));
        process.start(ProgramEnvironment::player(),
                      { "grade", "--window", ProgramEnvironment::program(), "--disks", "1",
                        "--timeout", "1", scripts.filePath("printing.sh"), "--", "sh",
                        "{solver}" });
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
    }
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString error = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(output.contains(marked), qPrintable(output.left(2000)));
    QVERIFY2(!error.contains(QLatin1String("on error")) && !error.contains("without end"),
             qPrintable(error.left(2000)));
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() <= most, qPrintable(QString::number(lines.size())));
    // A line is the run's, a detail below it, the summary, or the solver's, marked.
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(QLatin1String("  ")) || line.startsWith(QLatin1String("sh "))
                         || line.contains(QLatin1String("printing.sh: "))
                         || line.startsWith(QLatin1String("towers-play: 0 of 1")),
                 qPrintable(line));
    QCOMPARE(process.exitCode(), 1);
}

void TestPlayerTest::datagrams_data()
{
    QTest::addColumn<QByteArray>("program"); // Python, sending as `send(bytes, host, port)`
    QTest::addColumn<QString>("line");       // in the output

    // A solver that cannot send to ::1 exits with 77: its row is skipped.
    const QByteArray send = "import socket, sys\n"
                            "def send(data, host='127.0.0.1', port=45454):\n"
                            "    family = socket.AF_INET6 if ':' in host else socket.AF_INET\n"
                            "    try:\n"
                            "        socket.socket(family, socket.SOCK_DGRAM).sendto(data, (host, port))\n"
                            "    except OSError:\n"
                            "        sys.exit(77)\n";
    QTest::newRow("datagrams to another port are counted as reaching no one")
            << send + "send(b'RE1')\nfor i in range(5): send(b'MV02', port=45455)\n"
            << "  5 datagrams went to a port no one listens on (the window listens on 127.0.0.1 "
               "port 45454)\n";
    QTest::newRow("datagrams to ::1 are counted as IPv6, which the window does not listen on")
            << send + "send(b'RE1')\nfor i in range(3): send(b'MV02', host='::1')\n"
            << "  the solver sent 3 datagrams to ::1: the window listens on IPv4 only\n";
    QTest::newRow("datagrams to ::1 are said in the run's line, where the log shows nothing")
            << send + "send(b'RE1')\nfor i in range(3): send(b'MV02', host='::1')\n"
            << "1 disk: failed: not solved after 0 moves; the solver sent 3 datagrams to ::1: the "
               "window listens on IPv4 only, ";
    // Pegs numbered 1 to 3: a move to or from peg 3 the window drops
    // without a line, and only the run's copy of the datagrams shows it.
    QTest::newRow("moves that name peg 3 are said, from the run's copy of the datagrams")
            << send + "for move in [b'RE1', b'MV12', b'MV13', b'MV23', b'MV31']:\n"
                      "    send(move)\n"
            << "; 3 of the 5 datagrams named peg 3: pegs are 0, 1 and 2; the window drops such a "
               "move without a line, ";
    // The window is held still while the solver sends, until the kernel
    // drops one: no race with the window's pace. Held through the run's
    // own /proc, found by its socket. Every move after
    // the first is refused, so the run fails and says why.
    QTest::newRow("datagrams the window's queue cannot hold are counted as dropped")
            << send + "import os, signal\n"
                      "if int(open('/proc/self/stat').read().split()[0]) != os.getpid(): sys.exit(78)\n"
                      + FindWindowPy + "window = findWindow()\n"
                      "def dropped():\n"
                      "    lines = [l.split() for l in open('/proc/net/snmp') if l.startswith('Udp: ')]\n"
                      "    return int(lines[1][lines[0].index('RcvbufErrors')])\n"
                      "os.kill(window, signal.SIGSTOP)\n"
                      "send(b'RE1')\n"
                      "for i in range(100000):\n"
                      "    send(b'MV02')\n"
                      "    if dropped(): break\n"
                      "os.kill(window, signal.SIGCONT)\n"
            << " dropped: the window's queue was full; pace the sends\n";
    // 1 + 1 + 7 datagrams, every one received: the run's own datagram,
    // which is no command, is not counted.
    QTest::newRow("every datagram sent is counted as received, and no other")
            << send + "import time\nfor move in [b'RE3', b'MV20', b'MV02', b'MV01', b'MV21', "
                      "b'MV02', b'MV10', b'MV12', b'MV02']:\n"
                      "    send(move)\n    time.sleep(0.005)\n"
            << "  every datagram the solver sent reached the window (9): the refused moves are "
               "the solver's own\n";
}

void TestPlayerTest::datagrams()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, line);

    writeScript("sending.py", program);
    QProcess process;
    // Some rows stop the window: a solver in a box cannot reach it.
    QVERIFY(play({ "--weaker-sandbox", "--disks", "1", "--", "python3",
                   scripts.filePath("sending.py") },
                 &process));
    const QByteArray output = process.readAllStandardOutput();
    if (output.contains("the solver exited with status 77"))
        QSKIP("the run's namespace has no IPv6 loopback (IPv6 is disabled here)");
    if (output.contains("the solver exited with status 78"))
        QSKIP("the run has no /proc of its own here: the solver cannot find its window");
    QVERIFY2(output.contains(line.toUtf8()), output.constData());
    QCOMPARE(process.exitCode(), 1);
}

// The result reads `error`, not `failed`, which keeps a broken window apart from a wrong solution.
void TestPlayerTest::windowEnds_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("line");

    QTest::newRow("a window killed during the run is the window's fault, not the solver's")
            << QByteArray("KILL")
            << "1 disk: error: the window ended during the run, killed by signal 9 (Killed): the "
               "run says nothing of the solver";
    QTest::newRow("a window ended by a signal to end is said so")
            << QByteArray("TERM")
            << "1 disk: error: the window ended during the run, killed by signal 15 (Terminated)";
}

void TestPlayerTest::windowEnds()
{
    QFETCH(QByteArray, signal);
    QFETCH(QString, line);

    if (!ProgramEnvironment::ownProcPossible())
        QSKIP("no PID namespace with a proc of its own can be made here: the solver could not "
              "tell the run's window from another");
    // The solver plays a move, then ends the window it finds in the run's
    // own /proc, and only there, then plays on.
    writeScript("windowkiller.sh",
                Solution + "read -r pid rest </proc/self/stat; [ \"$pid\" = $$ ] || exit 9\n"
                           "send RE1\n"
                        + FindWindowSh + "kill -" + signal + " \"$window\"\n"
                          "sleep 0.2; send MV02\n");
    QProcess process;
    // A solver in a box cannot reach the window: this one runs without.
    QVERIFY(play({ "--weaker-sandbox", "--disks", "1", "--", "bash",
                   scripts.filePath("windowkiller.sh") },
                 &process));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.contains(line.toUtf8()), output.constData());
    QVERIFY2(!output.contains("solver exited with status 9"), output.constData());
    QVERIFY(process.exitCode() != 0);
}

// Where no PID namespace may be made, what the solver left in its session
// is found in the machine's /proc, ended and said, even when it moved to
// a process group of its own.
void TestPlayerTest::leftBehindWithoutPidNamespace()
{
    const QStringList wrapper = withoutNamespaces({ "max_pid_namespaces" });
    const QString unwrapped = wrapperProblem(wrapper);
    if (!unwrapped.isEmpty())
        QSKIP(qPrintable(unwrapped));

    const QByteArray mark = "3600." + QByteArray::number(QCoreApplication::applicationPid()) + "9";
    writeScript("leaving.sh", "sleep " + mark + " &\nset -m\nsleep " + mark + " &\nexit 0\n");
    QProcess process;
    // Without a PID namespace there is no box either: the run refuses
    // to go on unless told to go on without it.
    QVERIFY(play({ "--weaker-sandbox", "--disks", "1", "--", "bash",
                   scripts.filePath("leaving.sh") },
                 &process, wrapper));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.contains("\n  2 processes the solver left behind ended with the run\n"),
             output.constData());
    QCOMPARE(processesWith(QByteArray("sleep\0", 6) + mark), QList<qint64>());
}

// A solver that stops the window and ends leaves its last datagrams
// queued: the run lets the window go on to take them in.
void TestPlayerTest::aWindowLeftStopped()
{
    if (!ProgramEnvironment::ownProcPossible())
        QSKIP("no PID namespace with a proc of its own can be made here: the solver could not "
              "tell the run's window from another");
    writeScript("stopping.py",
                "import os, signal, socket, sys\n"
                "if int(open('/proc/self/stat').read().split()[0]) != os.getpid(): sys.exit(78)\n"
                + FindWindowPy + "window = findWindow()\n"
                "os.kill(window, signal.SIGSTOP)\n"
                "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                "for move in [b'RE2', b'MV01', b'MV02', b'MV12']:\n"
                "    s.sendto(move, ('127.0.0.1', 45454))\n");
    QProcess process;
    // A solver in a box cannot reach the window: this one runs without.
    QVERIFY(play({ "--weaker-sandbox", "--disks", "2", "--", "python3",
                   scripts.filePath("stopping.py") },
                 &process));
    const QByteArray output = process.readAllStandardOutput();
    QVERIFY2(output.contains(", 2 disks: passed: solved in 3 moves (the minimum is 3), "),
             output.constData());
}

void TestPlayerTest::atATerminal_data()
{
    QTest::addColumn<QByteArray>("script"); // run by sh, with the Python example as $1

    const QByteArray solve = "exec python3 \"$1\" 1\n";
    // The attempt to open is made in a subshell because a failed redirection on `:`, a special
    // built-in, may end a POSIX shell outright. This way the failure is just a false condition and
    // the script goes on to solve.
    QTest::newRow("a solver cannot open the terminal towers-play runs at")
            << "if (: >/dev/tty) 2>/dev/null; then exit 5; fi\n" + solve;
    // At the terminal it would wait for a line, or be stopped for reading
    // from the background, until the timeout.
    QTest::newRow("a solver that reads its input at a terminal reads its end at once")
            << "read -r line; [ -z \"$line\" ] || exit 6\n" + solve;
}

// towers-play at a terminal of its own, its controlling terminal, as at a
// shell's prompt: Python's pty module makes one and runs it there.
void TestPlayerTest::atATerminal()
{
    QFETCH(QByteArray, script);

    QProcess probe;
    // Opening a terminal pair and closing one end tries the very thing the wrapper needs, before a
    // failure could be blamed on the player.
    probe.start(QStringLiteral("python3"),
                { "-c", "import os; os.close(os.openpty()[0])" });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("no terminal can be made here (no /dev/ptmx)");
    writeScript("terminal.sh", script);
    QProcess process;
    // The timeout of 10 s bounds a solver left waiting for input. pty.spawn() returns the status
    // as wait gives it, with the exit code in the upper byte, so it is shifted right by 8: 256
    // becomes 1.
    QVERIFY(play({ "--disks", "1", "--timeout", "10", "--", "sh", scripts.filePath("terminal.sh"),
                   EXAMPLES_DIR "/python/solve.py" },
                 &process,
                 { "python3", "-c", "import pty, sys; sys.exit(pty.spawn(sys.argv[1:]) >> 8)" }));
    const QByteArray output = process.readAllStandardOutput();
    // The terminal turns each line end into a carriage return and a line feed, so the text
    // compared stays within one line.
    QVERIFY2(output.contains(", 1 disk: passed: solved in 1 move (the minimum is 1), "),
             output.constData());
}

// The main function creates a QCoreApplication without a graphical one, so the test needs no
// display for itself. The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestPlayerTest)
#include "tst_playertest.moc"
