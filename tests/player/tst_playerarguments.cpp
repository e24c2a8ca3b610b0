// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTest>

#include "programenvironment.h"

// towers-play's answers to arguments it cannot take: no window, nothing
// sent, exact messages and exit statuses.
class TestPlayerArguments : public QObject
{
    Q_OBJECT

private slots:
    void badArguments_data();
    void badArguments();
    void helpAndVersion();

private:
    static bool play(const QStringList &arguments, QProcess *process);
};

bool TestPlayerArguments::play(const QStringList &arguments, QProcess *process)
{
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(ProgramEnvironment::player(), arguments);
    return process->waitForFinished(30000);
}

void TestPlayerArguments::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("no command") << QStringList()
                                << QByteArray("missing command: solve N, send COMMAND..., play [FILE] or check [FILE] (see --help)")
                                << 2;
    QTest::newRow("unknown command") << QStringList{ "jump" }
                                     << QByteArray("unknown command 'jump': solve, send, play or check (see --help)")
                                     << 2;
    QTest::newRow("unknown option") << QStringList{ "--fast", "solve", "3" }
                                    << QByteArray("Unknown option 'fast'.") << 2;
    QTest::newRow("solve without N") << QStringList{ "solve" }
                                     << QByteArray("solve takes one number of disks (1 to 100)") << 2;
    QTest::newRow("N not a number") << QStringList{ "solve", "three" }
                                    << QByteArray("'three' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N zero") << QStringList{ "solve", "0" }
                            << QByteArray("'0' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N 101") << QStringList{ "solve", "101" }
                           << QByteArray("'101' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N negative") << QStringList{ "solve", "-3" }
                                << QByteArray("'-3' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N negative, options after it") << QStringList{ "solve", "-30", "--delay", "5" }
                                << QByteArray("'-30' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N 21 without --yes, no terminal")
            << QStringList{ "solve", "21" }
            << QByteArray("solving 21 disks takes 2097151 moves; add --yes to go ahead") << 2;
    QTest::newRow("negative delay") << QStringList{ "--delay", "-5", "solve", "3" }
                                    << QByteArray("'-5' is not a delay in milliseconds") << 2;
    QTest::newRow("port zero") << QStringList{ "--port", "0", "send", "MV01" }
                               << QByteArray("'0' is not a port (1 to 65535)") << 2;
    QTest::newRow("port too large") << QStringList{ "--port", "70000", "send", "MV01" }
                                    << QByteArray("'70000' is not a port (1 to 65535)") << 2;
    QTest::newRow("send without commands") << QStringList{ "send" }
                                           << QByteArray("send needs at least one command") << 2;
    QTest::newRow("play with two files") << QStringList{ "play", "a", "b" }
                                         << QByteArray("play takes at most one file") << 2;
    QTest::newRow("play a file that does not exist")
            << QStringList{ "play", "/nonexistent" }
            << QByteArray("cannot read '/nonexistent': No such file or directory") << 2;
    // The window listens on IPv4 only: nothing sent to these could arrive.
    QTest::newRow("IPv6 address") << QStringList{ "--host", "::1", "send", "MV01" }
                                  << QByteArray("'::1' has no IPv4 address, and the window "
                                                "listens on IPv4 only")
                                  << 1;
    QTest::newRow("IPv6 address, solve")
            << QStringList{ "--host", "fe80::1", "solve", "3" }
            << QByteArray("'fe80::1' has no IPv4 address, and the window listens on IPv4 only")
            << 1;
    // A name the resolver refuses outright, so nothing leaves the machine.
    QTest::newRow("host that does not resolve")
            << QStringList{ "--host", "no..such", "send", "MV01" }
            << QByteArray("cannot resolve host 'no..such': Invalid hostname") << 1;
}

void TestPlayerArguments::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    QProcess process;
    QVERIFY(play(arguments, &process));
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(process.readAllStandardError(), "towers-play: " + error + "\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestPlayerArguments::helpAndVersion()
{
    QProcess version;
    QVERIFY(play({ "--version" }, &version));
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(version.readAllStandardOutput(), QByteArray("towers-play " TOWERS_VERSION "\n"));

    QProcess help;
    QVERIFY(play({ "--help" }, &help));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char *part : { "solve N", "send COMMAND...", "play [FILE]", "check [FILE]", "--host",
                              "--port", "--delay", "--yes", "--strict" })
        QVERIFY2(text.contains(part), part);
}

QTEST_GUILESS_MAIN(TestPlayerArguments)
#include "tst_playerarguments.moc"
