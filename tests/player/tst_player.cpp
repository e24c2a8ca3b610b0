#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

#include "boardpicture.h"
#include "towersprocess.h"

#ifndef TOWERS_PLAY_PROGRAM
#error "TOWERS_PLAY_PROGRAM must name the player under test"
#endif

// towers-play against the real window on a real X server.
class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void solve_data();
    void solve();
    void sendKeepsOrder();
    void progressOnATerminal_data();
    void progressOnATerminal();
    void badArguments_data();
    void badArguments();
    void helpAndVersion();

private:
    static QString player();
    // Runs the player to its end; returns false when it does not end in time.
    static bool play(const QStringList &arguments, QProcess *process, int timeoutMs = 30000);
};

QString TestPlayer::player()
{
    const QString installed = qEnvironmentVariable("TOWERS_PLAY_PROGRAM");
    return installed.isEmpty() ? QStringLiteral(TOWERS_PLAY_PROGRAM) : installed;
}

bool TestPlayer::play(const QStringList &arguments, QProcess *process, int timeoutMs)
{
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(player(), arguments);
    return process->waitForFinished(timeoutMs);
}

void TestPlayer::solve_data()
{
    QTest::addColumn<int>("disks");
    QTest::addColumn<QString>("delay");
    QTest::newRow("3 disks") << 3 << "0";
    QTest::newRow("4 disks") << 4 << "0";
    QTest::newRow("4 disks, paced") << 4 << "20";
}

void TestPlayer::solve()
{
    QFETCH(int, disks);
    QFETCH(QString, delay);

    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());

    QProcess process;
    QVERIFY(play({ "solve", QString::number(disks), "--delay", delay }, &process));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const int moves = (1 << disks) - 1;
    QVERIFY(process.readAllStandardError().startsWith(
            QStringLiteral("towers-play: %1 of %1 moves sent in ").arg(moves).toUtf8()));

    QByteArray expected = "RE" + QByteArray::number(disks) + " Restart the game with "
            + QByteArray::number(disks) + " Disk(s) \n";
    const std::function<void(int, int, int, int)> tower = [&](int n, int from, int to, int spare) {
        if (n == 0)
            return;
        tower(n - 1, from, spare, to);
        expected += "MV" + QByteArray::number(from) + QByteArray::number(to) + " Move a disk from "
                + QByteArray::number(from) + " to " + QByteArray::number(to) + " \n";
        tower(n - 1, spare, to, from);
    };
    tower(disks, 0, 2, 1);
    QVERIFY(towers.waitForEnding(expected));
    QCOMPARE(towers.standardError(), expected);

    QTRY_COMPARE_WITH_TIMEOUT(BoardPicture(towers.grab()).disks(2).size(), disks, 5000);
    const BoardPicture picture(towers.grab());
    QVERIFY(picture.disks(0).isEmpty());
    QVERIFY(picture.disks(1).isEmpty());
    const QList<int> widths = picture.diskWidths(2);
    for (int i = 1; i < widths.size(); ++i)
        QVERIFY(widths[i] < widths[i - 1]);

    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

void TestPlayer::sendKeepsOrder()
{
    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());
    QProcess process;
    QVERIFY(play({ "send", "RE3", "MV02", "junk", "MV01", "MV21", "MV20" }, &process));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray expected = "RE3 Restart the game with 3 Disk(s) \n"
                                "MV02 Move a disk from 0 to 2 \n"
                                "MV01 Move a disk from 0 to 1 \n"
                                "MV21 Move a disk from 2 to 1 \n"
                                "Error while moving \n";
    QVERIFY(towers.waitForEnding(expected));
    QCOMPARE(towers.standardError(), expected);
    QVERIFY(towers.closeWindow());
}

void TestPlayer::progressOnATerminal_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("shows");

    QTest::newRow("progress in place") << "solve 2 --delay 1" << QByteArray() << 0
                                       << QByteArray("\rmove 3 of 3 ");
    QTest::newRow("asks before a long solve, and takes no")
            << "solve 21" << QByteArray("n\n") << 1
            << QByteArray("Solving 21 disks takes 2097151 moves. Go on? [y/N]");
}

void TestPlayer::progressOnATerminal()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, shows);

    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());
    // script(1) gives the player a terminal of its own.
    QProcess process;
    process.start(QStringLiteral("script"),
                  { "-qec", player() + QLatin1Char(' ') + arguments, "/dev/null" });
    QVERIFY(process.waitForStarted());
    process.write(input);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), status);
    const QByteArray screen = process.readAllStandardOutput();
    QVERIFY2(screen.contains(shows), screen.constData());
    QVERIFY(towers.closeWindow());
}

void TestPlayer::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("no command") << QStringList()
                                << QByteArray("missing command: solve N or send COMMAND... (see --help)")
                                << 2;
    QTest::newRow("unknown command") << QStringList{ "jump" }
                                     << QByteArray("unknown command 'jump': solve or send (see --help)")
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
    // A name the resolver refuses outright, so nothing leaves the machine.
    QTest::newRow("host that does not resolve")
            << QStringList{ "--host", "no..such", "send", "MV01" }
            << QByteArray("cannot resolve host 'no..such': Invalid hostname") << 1;
}

void TestPlayer::badArguments()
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

void TestPlayer::helpAndVersion()
{
    QProcess version;
    QVERIFY(play({ "--version" }, &version));
    QCOMPARE(version.exitCode(), 0);
    QCOMPARE(version.readAllStandardOutput(), QByteArray("towers-play " TOWERS_VERSION "\n"));

    QProcess help;
    QVERIFY(play({ "--help" }, &help));
    QCOMPARE(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char *part : { "solve N", "send COMMAND...", "--host", "--port", "--delay", "--yes" })
        QVERIFY2(text.contains(part), part);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
