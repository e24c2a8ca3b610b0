// SPDX-License-Identifier: MIT
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <unistd.h>

#include "guardedprocess.h"
#include "loglines.h"
#include "programenvironment.h"
#include "towersprocess.h"

// The example solvers, run as a student would run them: against the real
// window, and printed through towers-play check.
class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void againstTheWindow_data();
    void againstTheWindow();
    void throughCheck_data();
    void throughCheck();
    void failures_data();
    void failures();
    void interrupted_data();
    void interrupted();

private:
    // A row for each example and each way, named after both.
    void addExamples(const QList<const char *> &ways = { "" });
};

void TestExamples::addExamples(const QList<const char *> &ways)
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    for (const char *way : ways) {
        QTest::addRow("python%s", way)
                << "python3" << QStringList{ QStringLiteral(EXAMPLES_DIR "/python/solve.py") };
        QTest::addRow("c%s", way) << QStringLiteral(C_EXAMPLE) << QStringList();
        QTest::addRow("bash%s", way)
                << "bash" << QStringList{ QStringLiteral(EXAMPLES_DIR "/bash/solve.sh") };
    }
}

void TestExamples::againstTheWindow_data()
{
    addExamples();
}

void TestExamples::againstTheWindow()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());

    GuardedProcess example;
    example.start(program, arguments + QStringList{ "3", "--host", "127.0.0.1" });
    QVERIFY2(example.waitForStartedSafely(), qPrintable(example.failure()));
    QVERIFY(example.waitForFinished(30000));
    QCOMPARE(example.readAllStandardError(), QByteArray());
    QCOMPARE(example.exitCode(), 0);

    const QByteArray expected = LogLines::solution(3);
    QVERIFY(towers.waitForEnding(expected));
    QCOMPARE(towers.standardError(), expected);
    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

void TestExamples::throughCheck_data()
{
    addExamples();
}

void TestExamples::throughCheck()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    GuardedProcess example;
    GuardedProcess check;
    example.setStandardOutputProcess(&check);
    check.start(ProgramEnvironment::player(), { "check" });
    QVERIFY2(check.waitForStartedSafely(), qPrintable(check.failure()));
    example.start(program, arguments + QStringList{ "6", "--print" });
    QVERIFY2(example.waitForStartedSafely(), qPrintable(example.failure()));
    QVERIFY(example.waitForFinished(30000));
    QCOMPARE(example.exitCode(), 0);
    QVERIFY(check.waitForFinished(30000));
    const QByteArray output = check.readAllStandardOutput();
    QVERIFY2(output.endsWith("64 commands; 63 moves carried out, 0 refused; the board is "
                             "solved, in the minimum 63 moves\n"),
             output.constData());
    QCOMPARE(check.exitCode(), 0);
}

void TestExamples::failures_data()
{
    // A shell command line: $PY, $SH and $C are the three examples.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("error"); // the one line on standard error
    QTest::addColumn<int>("status");

    const QByteArray closed = ": the output was closed before the last command\n";
    QTest::newRow("python, output closed") << "python3 \"$PY\" 14 --print | head -1 >/dev/null; "
                                              "exit ${PIPESTATUS[0]}"
                                           << "solve.py" + closed << 1;
    QTest::newRow("bash, output closed") << "bash \"$SH\" 14 --print | head -1 >/dev/null; "
                                            "exit ${PIPESTATUS[0]}"
                                         << "solve.sh" + closed << 1;
    QTest::newRow("c, output closed") << "\"$C\" 14 --print | head -1 >/dev/null; "
                                         "exit ${PIPESTATUS[0]}"
                                      << QByteArray(C_EXAMPLE) + closed << 1;
    // A full disk, and an output closed from the start: each says why.
    const QByteArray full = ": cannot write the commands: No space left on device\n";
    QTest::newRow("python, a full disk") << "python3 \"$PY\" 3 --print >/dev/full"
                                         << "solve.py" + full << 1;
    QTest::newRow("bash, a full disk") << "bash \"$SH\" 3 --print >/dev/full"
                                       << "solve.sh" + full << 1;
    QTest::newRow("c, a full disk") << "\"$C\" 3 --print >/dev/full"
                                    << QByteArray(C_EXAMPLE) + full << 1;
    QTest::newRow("python, output closed from the start")
            << "python3 \"$PY\" 3 --print >&-"
            << QByteArray("solve.py: cannot write the commands: the output is closed\n") << 1;
    QTest::newRow("bash, output closed from the start")
            << "bash \"$SH\" 3 --print >&-"
            << QByteArray("solve.sh: cannot write the commands: Bad file descriptor\n") << 1;
    QTest::newRow("c, output closed from the start")
            << "\"$C\" 3 --print >&-"
            << QByteArray(C_EXAMPLE) + ": cannot write the commands: Bad file descriptor\n" << 1;
    // A number that is not one is refused in one line, never read as
    // another number.
    QTest::newRow("python, a bad number")
            << "python3 \"$PY\" three"
            << QByteArray("solve.py: argument disks: invalid int value: 'three'; usage: solve.py "
                          "N (1 to 100) [--host HOST] [--port PORT] [--print]\n")
            << 2;
    QTest::newRow("bash, a bad number")
            << "bash \"$SH\" 5x"
            << QByteArray("solve.sh: the number of disks is 1 to 100; usage: solve.sh N (1 to "
                          "100) [--host HOST] [--port PORT] [--print]\n")
            << 2;
    QTest::newRow("c, a bad number") << "\"$C\" 5x --print"
                                     << QByteArray(C_EXAMPLE) + ": '5x' is not a number of disks "
                                                                "(1 to 100)\n"
                                     << 2;
    QTest::newRow("c, a bad port") << "\"$C\" 3 --port 45454x"
                                   << QByteArray(C_EXAMPLE) + ": '45454x' is not a port (1 to "
                                                              "65535)\n"
                                   << 2;
    QTest::newRow("python, a host that does not resolve")
            << "python3 \"$PY\" 3 --host no..such"
            << QByteArray("solve.py: cannot resolve host 'no..such' to an IPv4 address") << 1;
    QTest::newRow("python, an IPv6 address") << "python3 \"$PY\" 3 --host ::1"
                                             << QByteArray("solve.py: cannot resolve host '::1' "
                                                           "to an IPv4 address")
                                             << 1;
    QTest::newRow("bash, an IPv6 address")
            << "bash \"$SH\" 3 --host ::1"
            << QByteArray("solve.sh: '::1' is not IPv4, and the window listens on IPv4 only\n")
            << 1;
    QTest::newRow("bash, an option without its value")
            << "bash \"$SH\" 3 --host"
            << QByteArray("solve.sh: --host needs a value; usage: solve.sh N (1 to 100) [--host "
                          "HOST] [--port PORT] [--print]\n")
            << 2;
    // Nothing listens in the test's network namespace. bash's /dev/udp
    // opens a new socket for each datagram and cannot hear the answer.
    QTest::newRow("python, no window")
            << "python3 \"$PY\" 3" << QByteArray("solve.py: nothing listens at 127.0.0.1 port "
                                                 "45454\n")
            << 1;
    QTest::newRow("c, no window") << "\"$C\" 3"
                                  << QByteArray(C_EXAMPLE) + ": nothing listens at 127.0.0.1 port "
                                                             "45454: Connection refused\n"
                                  << 1;
}

void TestExamples::failures()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    GuardedProcess example;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PY"), QStringLiteral(EXAMPLES_DIR "/python/solve.py"));
    environment.insert(QStringLiteral("SH"), QStringLiteral(EXAMPLES_DIR "/bash/solve.sh"));
    environment.insert(QStringLiteral("C"), QStringLiteral(C_EXAMPLE));
    example.setProcessEnvironment(environment);
    example.start(QStringLiteral("bash"), { "-c", command });
    QVERIFY2(example.waitForStartedSafely(), qPrintable(example.failure()));
    QVERIFY(example.waitForFinished(30000));
    const QByteArray errors = example.readAllStandardError();
    QVERIFY2(errors.startsWith(error), errors.constData());
    QCOMPARE(errors.count('\n'), 1);
    QCOMPARE(example.exitCode(), status);
}

void TestExamples::interrupted_data()
{
    addExamples({ ", Ctrl-C", ", kill -INT" });
}

void TestExamples::interrupted()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    // Ctrl-C's signal reaches the whole group, kill's the example alone.
    const bool group = QByteArray(QTest::currentDataTag()).endsWith("Ctrl-C");

    // A stand-in for the window, so that the sends go on until Ctrl-C.
    QUdpSocket window;
    QVERIFY(window.bind(QHostAddress::LocalHost, 45454));
    // In a process group of its own, as a shell starts a command: a
    // Ctrl-C signals the example and whatever it runs at that moment.
    GuardedProcess example;
    example.start(QStringLiteral("setsid"), QStringList{ program } + arguments + QStringList{ "14" });
    QVERIFY2(example.waitForStartedSafely(), qPrintable(example.failure()));
    QVERIFY(window.waitForReadyRead(10000));
    // Into the pause after the first datagram, where the examples spend
    // their time (the bash one in a sleep of its own), wherever it lands.
    QTest::qWait(10);
    const qint64 pid = example.processId();
    QVERIFY(pid > 0);
    QCOMPARE(qint64(getpgid(pid_t(pid))), pid);
    QCOMPARE(::kill(group ? -pid_t(pid) : pid_t(pid), SIGINT), 0);
    QVERIFY(example.waitForFinished(10000));
    // A script names itself by its file's name, the C example by the path
    // it was started as.
    const QString name =
            arguments.isEmpty() ? program : QFileInfo(arguments.first()).fileName();
    QCOMPARE(example.readAllStandardError(), name.toUtf8() + ": interrupted\n");
    QCOMPARE(example.exitStatus(), QProcess::NormalExit);
    QCOMPARE(example.exitCode(), 130);
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
