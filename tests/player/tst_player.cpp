// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTest>

#include <memory>

#include "boardpicture.h"
#include "command.h"
#include "programenvironment.h"
#include "standardsolution.h"
#include "towersprocess.h"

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

private:
    static QString player();
    // Runs the player to its end; returns false when it does not end in time.
    static bool play(const QStringList &arguments, QProcess *process, int timeoutMs = 30000);
};

QString TestPlayer::player()
{
    return ProgramEnvironment::player();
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
    StandardSolution::play(disks, 0, 2, [&](int from, int to) {
        expected += Command::move(from, to) + " Move a disk from " + QByteArray::number(from)
                + " to " + QByteArray::number(to) + " \n";
        return true;
    });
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

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
