// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTest>

#include <algorithm>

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
    void closedStandardInput_data();
    void closedStandardInput();
    void manualPage_data();
    void manualPage();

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
                                << QByteArray("missing command: solve N, send COMMAND..., play [FILE], "
                                              "check [FILE], watch or replay LOG (see --help)")
                                << 2;
    QTest::newRow("unknown command") << QStringList{ "jump" }
                                     << QByteArray("unknown command 'jump': solve, send, play, check, "
                                                   "watch or replay (see --help)")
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
            << QByteArray("solving 21 disks takes 2097151 moves, about 7 days 6 h at one every "
                          "300 ms; add --yes to go ahead")
            << 1;
    QTest::newRow("N 30 paced at 1 ms, without --yes")
            << QStringList{ "solve", "30", "--delay", "1" }
            << QByteArray("solving 30 disks takes 1073741823 moves, about 12 days 10 h at one "
                          "every 1 ms; add --yes to go ahead")
            << 1;
    QTest::newRow("replay without a log") << QStringList{ "replay" }
                                          << QByteArray("replay takes one log file (- for "
                                                        "standard input)")
                                          << 2;
    QTest::newRow("replay a log that does not exist")
            << QStringList{ "replay", "/nonexistent/game.log" }
            << QByteArray("cannot read '/nonexistent/game.log': No such file or directory") << 2;
    QTest::newRow("watch with a file") << QStringList{ "watch", "game.log" }
                                       << QByteArray("watch reads the log on standard input and "
                                                     "takes no file")
                                       << 2;
    QTest::newRow("--step for send") << QStringList{ "--step", "send", "MV01" }
                                     << QByteArray("--step is for solve, play and replay") << 2;
    QTest::newRow("--step without a terminal") << QStringList{ "--step", "solve", "3" }
                                               << QByteArray("--step needs a terminal") << 2;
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

    for (const char *option : { "--help", "--help-all" }) {
        QProcess help;
        QVERIFY(play({ option }, &help));
        QCOMPARE(help.exitCode(), 0);
        const QByteArray text = help.readAllStandardOutput();
        for (const char *part : { "solve N", "send COMMAND...", "play [FILE]", "check [FILE]",
                                  "watch", "replay LOG", "--host", "--port", "--delay", "--yes",
                                  "--strict", "--step", "130 interrupted" })
            QVERIFY2(text.contains(part), part);
    }
}

void TestPlayerArguments::closedStandardInput_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("check") << "check";
    QTest::newRow("play") << "play";
    QTest::newRow("watch") << "watch";
    QTest::newRow("replay -") << "replay -";
}

void TestPlayerArguments::closedStandardInput()
{
    QFETCH(QString, command);
    QProcess process;
    process.start(QStringLiteral("bash"),
                  { "-c", QStringLiteral("exec \"$0\" %1 <&-").arg(command),
                    ProgramEnvironment::player() });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: cannot read standard input: it is closed\n"));
    QCOMPARE(process.exitCode(), 2);
}

void TestPlayerArguments::manualPage_data()
{
    // Text of the page as man(1) shows it, each within one line.
    QTest::addColumn<QString>("manual");
    QTest::addColumn<QByteArray>("line");
    const QString player = QStringLiteral("towers-play.6");
    const QString window = QStringLiteral("towers.6");
    QTest::newRow("the commands' forms, in words") << player
            << QByteArray("takes two commands in UDP datagrams: a restart, RE");
    QTest::newRow("an example beginning with ./, on its own line") << player
            << QByteArray("\n./my-solver 5 | towers-play play --delay 100\n");
    QTest::newRow("the example after it, on its own line") << player
            << QByteArray("\n./my-solver 5 | towers-play check\n");
    QTest::newRow("watch in an example") << player << QByteArray("towers 2>&1 | towers-play watch");
    QTest::newRow("the status of an interruption") << player << QByteArray("130");
    QTest::newRow("what it means") << player << QByteArray("Interrupted by Ctrl-C.");
    QTest::newRow("the window's restart, with its placeholder")
            << window << QByteArray("\nRE<n>\n");
    QTest::newRow("the window's move, with its placeholders")
            << window << QByteArray("\nMV<s><d>\n");
}

void TestPlayerArguments::manualPage()
{
    QFETCH(QString, manual);
    QFETCH(QByteArray, line);

    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), QStringList{ QStringLiteral("-l"), QStringLiteral(MANUAL_PAGES "/") + manual });
    QVERIFY(man.waitForFinished(30000));
    QCOMPARE(man.exitCode(), 0);
    QList<QByteArray> lines = man.readAllStandardOutput().split('\n');
    QByteArray page;
    for (QByteArray &shown : lines) {
        shown = shown.trimmed();
        page += shown + '\n';
    }
    if (line.startsWith('\n'))
        QVERIFY2(page.contains(line), line.constData());
    else
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QByteArray &shown) { return shown.contains(line); }),
                 line.constData());
    // Placeholders are underlined or plain, never spelt with their marks.
    for (const QByteArray &shown : lines)
        QVERIFY2(!shown.contains("_n_") && !shown.contains("_s_") && !shown.contains("_sd_"),
                 shown.constData());
}

QTEST_GUILESS_MAIN(TestPlayerArguments)
#include "tst_playerarguments.moc"
