// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <memory>

#include "boardpicture.h"
#include "loglines.h"
#include "programenvironment.h"
#include "towersprocess.h"

// towers-play against the real window on a real X server.
class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void solve_data();
    void solve();
    void sendKeepsOrder();
    void sendsTheBytesAsGiven();
    void playChecksAndSendsAStream_data();
    void playChecksAndSendsAStream();
    void playFollowsASlowProducer();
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

    const QByteArray expected = LogLines::solution(disks);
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

void TestPlayer::sendsTheBytesAsGiven()
{
    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());
    // Bytes that are no UTF-8: the window reads each as one Latin-1
    // character and logs it in UTF-8.
    QProcess process;
    process.start(QStringLiteral("bash"),
                  { "-c", "exec \"$0\" send $'RE3\\xe9' $'MV02\\xff\\x80'", player() });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray expected = "RE3\xc3\xa9 Restart the game with 3 Disk(s) \n"
                                "MV02\xc3\xbf\xc2\x80 Move a disk from 0 to 2 \n";
    QVERIFY(towers.waitForEnding(expected));
    QCOMPARE(towers.standardError(), expected);
    QVERIFY(towers.closeWindow());
}

void TestPlayer::playChecksAndSendsAStream_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("window");  // the window's standard error
    QTest::addColumn<QByteArray>("warnings"); // the player's, up to its summary
    QTest::addColumn<QByteArray>("summary");
    QTest::addColumn<int>("status");

    const QByteArray refusedLine4 = "towers-play: line 4: \"MV01\": the window will refuse it: the "
                                    "top disk of peg 0 would land on the narrower top disk of "
                                    "peg 1\n";
    const QByteArray droppedLine6 = "towers-play: line 6: \"jump\": not a command the window "
                                    "understands; it drops it without a word\n";
    const QByteArray allSent = LogLines::restart("RE2", 2) + LogLines::move("MV01", 0, 1)
            + LogLines::refusal() + LogLines::move("MV02", 0, 2) + LogLines::move("MV12", 1, 2);
    const QByteArray solvedSummary = "towers-play: 6 commands sent; 3 moves carried out, 1 "
                                     "refused; the board is solved, in the minimum 3 moves\n";
    QTest::newRow("warned, and sent all the same")
            << QStringList{ "--delay", "0" } << allSent << refusedLine4 + droppedLine6
            << solvedSummary << 0;
    QTest::newRow("--strict stops before the bad move")
            << QStringList{ "--delay", "0", "--strict" }
            << LogLines::restart("RE2", 2) + LogLines::move("MV01", 0, 1)
            << refusedLine4 + "towers-play: stopped before line 4 (--strict)\n"
            << QByteArray("towers-play: 2 commands sent; 1 move carried out, 1 refused; the "
                          "board is not solved\n")
            << 1;
    QTest::newRow("paced, from a file")
            << QStringList{ "--delay", "20", "FILE" } << allSent << refusedLine4 + droppedLine6
            << solvedSummary << 0;
}

void TestPlayer::playChecksAndSendsAStream()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, warnings);
    QFETCH(QByteArray, summary);
    QFETCH(int, status);

    const QByteArray stream = "# two disks, with mistakes\n"
                              "RE2\n"
                              "MV01\n"
                              "MV01\n"
                              "\n"
                              "jump\n"
                              "MV02\n"
                              "MV12\n";
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(stream);
    file.flush();
    const int fromFile = int(options.indexOf(QStringLiteral("FILE")));
    if (fromFile >= 0)
        options[fromFile] = file.fileName();

    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());
    QProcess process;
    process.start(player(), QStringList{ "play" } + options);
    if (fromFile < 0)
        process.write(stream);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(), warnings + summary);
    QCOMPARE(process.exitCode(), status);

    // A restart marks the end: everything before it has been carried out.
    QVERIFY(QProcess::execute(player(), { "send", "RE7end" }) == 0);
    QVERIFY(towers.waitForEnding("RE7end Restart the game with 7 Disk(s) \n"));
    QCOMPARE(towers.standardError(), window + "RE7end Restart the game with 7 Disk(s) \n");
    QVERIFY(towers.closeWindow());
}

void TestPlayer::playFollowsASlowProducer()
{
    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());
    QProcess process;
    process.start(player(), { "play", "--delay", "0" });
    QVERIFY(process.waitForStarted());

    // Each line reaches the window while the producer still holds the
    // pipe open: the player sends as it reads.
    const QList<QPair<QByteArray, QByteArray>> lines{
        { "RE2\n", "RE2 Restart the game with 2 Disk(s) \n" },
        { "MV01\n", "MV01 Move a disk from 0 to 1 \n" },
        { "MV02\n", "MV02 Move a disk from 0 to 2 \n" },
        { "MV12\n", "MV12 Move a disk from 1 to 2 \n" },
    };
    QByteArray expected;
    for (const auto &line : lines) {
        process.write(line.first);
        QVERIFY(process.waitForBytesWritten());
        expected += line.second;
        QVERIFY2(towers.waitForEnding(expected, 5000), line.first.constData());
        QCOMPARE(process.state(), QProcess::Running);
    }
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: 4 commands sent; 3 moves carried out, 0 refused; the "
                        "board is solved, in the minimum 3 moves\n"));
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
