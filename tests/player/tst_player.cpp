// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <signal.h>

#include "boardpicture.h"
#include "guardedprocess.h"
#include "loglines.h"
#include "programenvironment.h"
#include "towersprocess.h"

// towers-play against the real window on a real X server. Every test
// function starts with a window of its own, painted and listening.
class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void solve_data();
    void solve();
    void sendKeepsOrder();
    void sendsTheBytesAsGiven();
    void sendPacesAThousandCommands();
    void playChecksAndSendsAStream_data();
    void playChecksAndSendsAStream();
    void playFollowsASlowProducer();
    void noWindowListening_data();
    void noWindowListening();
    void interrupted_data();
    void interrupted();
    void onATerminal_data();
    void onATerminal();
    void watch_data();
    void watch();
    void watchOnATerminal_data();
    void watchOnATerminal();
    void replayGivesTheSameGame();

private:
    static QString player();
    // Runs the player to its end; returns false when it does not start
    // (saying why) or does not end in time.
    static bool play(const QStringList &arguments, GuardedProcess *process,
                     int timeoutMs = 30000);
    // The player on a terminal of its own (script(1)), with `input` typed.
    // `setUp` is a shell command run on the terminal before the player.
    static void startOnATerminal(const QString &arguments, GuardedProcess *process,
                                 const QString &setUp = QString());
    static bool playOnATerminal(const QString &arguments, const QByteArray &input,
                                GuardedProcess *process, const QString &setUp = QString());
    // What a game of `commands` (each a datagram) leaves in the window's
    // log. The end is marked by a restart that leaves the log, not the
    // board, unless `lines` says how many lines the game writes.
    QByteArray logOf(const QList<QByteArray> &commands, int lines = -1);

    std::unique_ptr<TowersProcess> towers;
};

void TestPlayer::init()
{
    towers = std::make_unique<TowersProcess>();
    QVERIFY2(towers->startWindow(), towers->failure());
}

void TestPlayer::cleanup()
{
    if (towers->isRunning()) {
        QVERIFY(towers->closeWindow());
        QCOMPARE(towers->exitCode(), 0);
    }
    towers.reset();
}

QString TestPlayer::player()
{
    return ProgramEnvironment::player();
}

bool TestPlayer::play(const QStringList &arguments, GuardedProcess *process, int timeoutMs)
{
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(player(), arguments);
    if (!process->waitForStartedSafely()) {
        qWarning("%s", qPrintable(process->failure()));
        return false;
    }
    return process->waitForFinished(timeoutMs);
}

void TestPlayer::startOnATerminal(const QString &arguments, GuardedProcess *process,
                                  const QString &setUp)
{
    // script(1) hands the command line to $SHELL: the same plain shell on
    // every machine, whatever the user's own is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    process->setProcessEnvironment(environment);
    const QString command = player() + QLatin1Char(' ') + arguments;
    process->start(QStringLiteral("script"),
                   { "-qec", setUp.isEmpty() ? command : setUp + QStringLiteral("; ") + command,
                     "/dev/null" });
}

bool TestPlayer::playOnATerminal(const QString &arguments, const QByteArray &input,
                                 GuardedProcess *process, const QString &setUp)
{
    startOnATerminal(arguments, process, setUp);
    if (!process->waitForStartedSafely()) {
        qWarning("%s", qPrintable(process->failure()));
        return false;
    }
    process->write(input);
    return process->waitForFinished(30000);
}

QByteArray TestPlayer::logOf(const QList<QByteArray> &commands, int lines)
{
    QStringList arguments{ "send", "--delay", "0" };
    for (const QByteArray &command : commands)
        arguments << QString::fromLatin1(command);
    GuardedProcess process;
    if (!commands.isEmpty() && (!play(arguments, &process) || process.exitCode() != 0))
        return QByteArray();
    if (lines >= 0)
        return towers->waitForLines(lines) ? towers->standardError() : QByteArray();
    // A restart marks the end: everything before it has been carried out.
    const QByteArray end = LogLines::restart("RE7end", 7);
    GuardedProcess marker;
    if (!play({ "send", "RE7end" }, &marker) || !towers->waitForEnding(end))
        return QByteArray();
    const QByteArray log = towers->standardError();
    return log.left(log.size() - end.size());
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

    GuardedProcess process;
    QVERIFY(play({ "solve", QString::number(disks), "--delay", delay }, &process));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const int moves = (1 << disks) - 1;
    QVERIFY(process.readAllStandardError().startsWith(
            QStringLiteral("towers-play: %1 of %1 moves sent in ").arg(moves).toUtf8()));

    const QByteArray expected = LogLines::solution(disks);
    QVERIFY(towers->waitForEnding(expected));
    QCOMPARE(towers->standardError(), expected);

    QTRY_COMPARE_WITH_TIMEOUT(BoardPicture(towers->grab()).disks(2).size(), disks, 5000);
    const BoardPicture picture(towers->grab());
    QVERIFY(picture.disks(0).isEmpty());
    QVERIFY(picture.disks(1).isEmpty());
    const QList<int> widths = picture.diskWidths(2);
    for (int i = 1; i < widths.size(); ++i)
        QVERIFY(widths[i] < widths[i - 1]);
}

void TestPlayer::sendKeepsOrder()
{
    GuardedProcess process;
    QVERIFY(play({ "send", "--delay", "0", "RE3", "MV02", "junk", "MV01", "MV21", "MV20" },
                 &process));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray expected = LogLines::restart("RE3", 3) + LogLines::move("MV02", 0, 2)
            + LogLines::move("MV01", 0, 1) + LogLines::move("MV21", 2, 1) + LogLines::refusal();
    QVERIFY(towers->waitForEnding(expected));
    QCOMPARE(towers->standardError(), expected);
}

void TestPlayer::sendsTheBytesAsGiven()
{
    // Bytes that are no UTF-8: the window reads each as one Latin-1
    // character and logs it in UTF-8.
    GuardedProcess process;
    process.start(QStringLiteral("bash"),
                  { "-c", "exec \"$0\" send $'RE3\\xe9' $'MV02\\xff\\x80'", player() });
    QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray expected =
            LogLines::restart("RE3\xc3\xa9", 3) + LogLines::move("MV02\xc3\xbf\xc2\x80", 0, 2);
    QVERIFY(towers->waitForEnding(expected));
    QCOMPARE(towers->standardError(), expected);
}

void TestPlayer::sendPacesAThousandCommands()
{
    // Unpaced, a burst like this overflows the window's receive buffer.
    QStringList arguments{ "send", "--delay", "1", "RE7" };
    QByteArray expected = LogLines::restart("RE7", 7);
    for (int i = 0; i < 500; ++i) {
        arguments << "MV01" << "MV10";
        expected += LogLines::move("MV01", 0, 1) + LogLines::move("MV10", 1, 0);
    }
    GuardedProcess process;
    QVERIFY(play(arguments, &process, 60000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(towers->waitForLines(1001, 20000));
    QCOMPARE(towers->standardError(), expected);
}

void TestPlayer::playChecksAndSendsAStream_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("window");   // the window's standard error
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
    // The summary counts what went, not what was read: the held-back
    // move is neither carried out nor refused.
    QTest::newRow("--strict stops before the bad move, and counts what was sent")
            << QStringList{ "--delay", "0", "--strict" }
            << LogLines::restart("RE2", 2) + LogLines::move("MV01", 0, 1)
            << refusedLine4 + "towers-play: stopped before line 4 (--strict)\n"
            << QByteArray("towers-play: 2 commands sent; 1 move carried out, 0 refused; the "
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

    GuardedProcess process;
    process.start(player(), QStringList{ "play" } + options);
    QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));
    if (fromFile < 0)
        process.write(stream);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(), warnings + summary);
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(logOf({}), window);
}

void TestPlayer::playFollowsASlowProducer()
{
    GuardedProcess process;
    process.start(player(), { "play", "--delay", "0" });
    QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));

    // Each line reaches the window while the producer still holds the
    // pipe open: the player sends as it reads.
    const QList<QPair<QByteArray, QByteArray>> lines{
        { "RE2\n", LogLines::restart("RE2", 2) },
        { "MV01\n", LogLines::move("MV01", 0, 1) },
        { "MV02\n", LogLines::move("MV02", 0, 2) },
        { "MV12\n", LogLines::move("MV12", 1, 2) },
    };
    QByteArray expected;
    for (const auto &line : lines) {
        process.write(line.first);
        QVERIFY(process.waitForBytesWritten());
        expected += line.second;
        QVERIFY2(towers->waitForEnding(expected, 5000), line.first.constData());
        QCOMPARE(process.state(), QProcess::Running);
    }
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: 4 commands sent; 3 moves carried out, 0 refused; the "
                        "board is solved, in the minimum 3 moves\n"));
}

void TestPlayer::noWindowListening_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");

    QTest::newRow("solve") << QStringList{ "solve", "3" } << QByteArray();
    QTest::newRow("play") << QStringList{ "play" } << QByteArray("RE3\nMV02\nMV01\n");
    QTest::newRow("send, one command") << QStringList{ "send", "MV01" } << QByteArray();
    QTest::newRow("send, several") << QStringList{ "send", "RE3", "MV02" } << QByteArray();
}

void TestPlayer::noWindowListening()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);

    // The test's network namespace has nothing else on the port: with
    // the window closed, the kernel answers that nobody listens.
    QVERIFY(towers->closeWindow());
    GuardedProcess process;
    process.start(player(), QStringList{ "--delay", "1" } + arguments);
    QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));
    process.write(input);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: nothing listens at 127.0.0.1 port 45454: no window is "
                        "running there\n"));
    QCOMPARE(process.exitCode(), 1);
}

void TestPlayer::interrupted_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("linesBefore"); // in the window's log when Ctrl-C comes
    QTest::addColumn<QByteArray>("summary");

    QTest::newRow("solve, between moves")
            << QStringList{ "solve", "13", "--delay", "10" } << 20
            << QByteArray("towers-play: 8191 moves, about 1 min 22 s at one every 10 ms\n"
                          "towers-play: interrupted: ");
    // A delay beyond 2^32 microseconds: counted in 32 bits it would wrap
    // to 33 ms, and the whole game would be gone before Ctrl-C.
    QTest::newRow("solve, a delay of more than 71.6 minutes")
            << QStringList{ "solve", "2", "--delay", "4295000" } << 1
            << QByteArray("towers-play: 3 moves, about 3 h 34 min at one every 4295000 ms\n"
                          "towers-play: interrupted: 0 of 3 moves sent in ");
    // The line it has read and checked waits for its turn: it was not
    // sent, and its move is not counted.
    QTest::newRow("play, a line read and waiting for its turn")
            << QStringList{ "play", "--delay", "3000" } << 1
            << QByteArray("towers-play: interrupted: 1 command sent; 0 moves carried out, 0 "
                          "refused; the board is not solved\n");
    QTest::newRow("play, waiting for its producer")
            << QStringList{ "play", "--delay", "0" } << 3
            << QByteArray("towers-play: interrupted: 3 commands sent; 2 moves carried out, 0 "
                          "refused; the board is not solved\n");
}

void TestPlayer::interrupted()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, linesBefore);
    QFETCH(QByteArray, summary);

    GuardedProcess process;
    process.start(player(), arguments);
    QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));
    process.write("RE3\nMV02\nMV01\n"); // the stream of play, held open
    QVERIFY(process.waitForBytesWritten());
    QVERIFY(towers->waitForLines(linesBefore));
    QTest::qWait(200);
    // Still going: nothing was sent ahead of its time.
    QCOMPARE(process.state(), QProcess::Running);
    const qint64 pid = process.processId();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
    QVERIFY(process.waitForFinished(10000));
    // Its line said, it ends by the signal itself, as a shell loop expects.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), SIGINT);
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(errors.startsWith(summary), errors.constData());
    QCOMPARE(errors.count('\n'), summary.count('\n') + (summary.endsWith('\n') ? 0 : 1));

    // What the summary counts went, and nothing after it.
    const QRegularExpression counted(
            QStringLiteral("interrupted: ([0-9]+) (of [0-9]+ moves|commands?) sent"));
    const QRegularExpressionMatch sent = counted.match(QString::fromUtf8(errors));
    QVERIFY(sent.hasMatch());
    // A solve counts its moves; the restart before them went too.
    const int restart = sent.captured(2).startsWith(QLatin1String("command")) ? 0 : 1;
    const int lines = sent.captured(1).toInt() + restart;
    QVERIFY(towers->waitForLines(lines));
    QVERIFY(!towers->waitForLines(lines + 1, 500));
}

void TestPlayer::onATerminal_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("shows");
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("absent"); // what the screen must not show

    QTest::newRow("progress in place, with the time left")
            << "solve 2 --delay 1" << QByteArray() << 0
            << QByteArray("\rmove 3 of 3  0:00  ") << LogLines::solution(2) << QByteArray();
    QTest::newRow("asks before a long solve, says how long, and takes no")
            << "solve 21" << QByteArray("n\n") << 1
            << QByteArray("Solving 21 disks takes 2097151 moves, about 7 days 6 h at one every "
                          "300 ms. Go on? [y/N]")
            << QByteArray() << QByteArray();
    // Ctrl-C typed on the terminal: the progress line is cleared before
    // the summary.
    QTest::newRow("Ctrl-C clears the progress line")
            << "solve 10 --delay 20" << QByteArray() << 130
            << QByteArray("\r\033[Ktowers-play: interrupted: ") << LogLines::restart("RE10", 10)
            << QByteArray();
    QTest::newRow("--step sends one command per Enter, q stops")
            << "solve 2 --step --delay 0" << QByteArray("\n\nq\n") << 1
            << QByteArray("command 3 of 4: \"MV02\"  [Enter sends it, q stops] ")
            << LogLines::restart("RE2", 2) + LogLines::move("MV01", 0, 1) << QByteArray();
    // The prompt and the keys go through the terminal itself.
    QTest::newRow("--step with standard error redirected")
            << "solve 1 --step --delay 0 2>/dev/null" << QByteArray("\n\n") << 0
            << QByteArray("command 2 of 2: \"MV02\"  [Enter sends it, q stops] ")
            << LogLines::solution(1) << QByteArray();
    // STREAM: a file of RE1 and MV02.
    QTest::newRow("--step with play reads the keys from the terminal")
            << "play --step --delay 0 STREAM" << QByteArray("\n\n") << 0
            << QByteArray("command 2: \"MV02\"  [Enter sends it, q stops] ")
            << LogLines::restart("RE1", 1) + LogLines::move("MV02", 0, 2) << QByteArray();
    // What q leaves unsent is not counted as carried out.
    QTest::newRow("--step with play, q: the summary counts what was sent")
            << "play --step --delay 0 STREAM" << QByteArray("\nq\n") << 1
            << QByteArray("towers-play: stopped: 1 command sent; 0 moves carried out, 0 refused; "
                          "the board is not solved")
            << LogLines::restart("RE1", 1) << QByteArray();
    // What is typed is echoed where a progress line would be.
    QTest::newRow("commands typed at the terminal, with no progress line among them")
            << "play --delay 0" << QByteArray("RE1\nMV02\n\x04") << 0
            << QByteArray("towers-play: 2 commands sent; 1 move carried out, 0 refused; the "
                          "board is solved, in the minimum 1 move")
            << LogLines::restart("RE1", 1) + LogLines::move("MV02", 0, 2)
            << QByteArray("\rcommand ");
    // LOG: a log of a restart, a refusal and a move.
    QTest::newRow("--step with replay, the refusal made again by a stand-in")
            << "replay --step --delay 0 LOG" << QByteArray("\n\n\n") << 0
            << QByteArray("command 2 of 3: \"MV10\" (a move the window refuses, for the "
                          "refusal of line 2)  [Enter sends it, q stops] ")
            << LogLines::restart("RE1", 1) + LogLines::refusal() + LogLines::move("MV02", 0, 2)
            << QByteArray();
}

void TestPlayer::onATerminal()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QByteArray, shows);
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, absent);

    QTemporaryFile log;
    QVERIFY(log.open());
    log.write(LogLines::restart("RE1", 1) + LogLines::refusal() + LogLines::move("MV02", 0, 2));
    log.flush();
    arguments.replace(QStringLiteral("LOG"), log.fileName());
    QTemporaryFile stream;
    QVERIFY(stream.open());
    stream.write("RE1\nMV02\n");
    stream.flush();
    arguments.replace(QStringLiteral("STREAM"), stream.fileName());

    GuardedProcess process;
    if (status == 130) {
        // ^C typed once the game runs: the terminal sends SIGINT. Then it
        // throws away what waits to be shown, unless told not to; the
        // summary, written at once, could be thrown away with it.
        startOnATerminal(arguments, &process, QStringLiteral("stty noflsh"));
        QVERIFY2(process.waitForStartedSafely(), qPrintable(process.failure()));
        QVERIFY(towers->waitForLines(20)); // past the first progress line
        process.write("\x03");
        QVERIFY(process.waitForFinished(30000));
    } else {
        QVERIFY(playOnATerminal(arguments, input, &process));
    }
    QCOMPARE(process.exitCode(), status);
    QByteArray screen = process.readAllStandardOutput();
    // The terminal echoes ^C as it sends the signal, and the player may
    // clear its line before or after that echo lands.
    if (status == 130)
        screen.replace("^C", "");
    QVERIFY2(screen.contains(shows), screen.constData());
    if (!absent.isEmpty())
        QVERIFY2(!screen.contains(absent), screen.constData());
    if (!window.isEmpty())
        QVERIFY2(logOf({}).startsWith(window), towers->standardError().constData());
}

void TestPlayer::watch_data()
{
    QTest::addColumn<QList<QByteArray>>("game");
    QTest::addColumn<QByteArray>("foreign"); // a line that is not the window's, put first
    QTest::addColumn<QList<QByteArray>>("second"); // played in a new window, its log appended
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");

    QTest::newRow("solved in the minimum")
            << QList<QByteArray>{ "RE2", "MV01", "MV02", "MV12" } << QByteArray()
            << QList<QByteArray>()
            << QByteArray("towers-play: 4 lines, 3 moves carried out, 0 refused; the board of 2 "
                          "disks is solved, in 3 moves (the minimum is 3)\n")
            << 0;
    // A refusal fails the log, even when the board ends solved.
    QTest::newRow("refusals by line number, solved the long way")
            << QList<QByteArray>{ "RE1", "MV12", "MV01", "MV00", "MV12" } << QByteArray()
            << QList<QByteArray>()
            << QByteArray("line 2: refused, after 0 moves since the restart\n"
                          "line 4: refused, after 1 move since the restart\n"
                          "towers-play: 5 lines, 2 moves carried out, 2 refused; the board of 1 "
                          "disk is solved, in 2 moves (the minimum is 1)\n")
            << 1;
    QTest::newRow("a toolkit warning passes through untouched")
            << QList<QByteArray>{ "RE3", "MV02", "MV02" }
            << QByteArray("qt.qpa.xcb: could not connect to display \"x\" \xe9\n")
            << QList<QByteArray>()
            << QByteArray("qt.qpa.xcb: could not connect to display \"x\" \xe9\n"
                          "line 4: refused, after 1 move since the restart\n"
                          "towers-play: 4 lines, 1 move carried out, 1 refused; the board of 3 "
                          "disks is not solved\n"
                          "towers-play: the window logged 2 commands since the restart, fewer than "
                          "the 7 moves of a solution: if the sender sent a whole one, some never "
                          "reached the window, and the refusals follow from that: the kernel drops "
                          "the datagrams a window cannot take in time, and a sender must pace them "
                          "(towers-play play does)\n")
            << 1;
    // Lines that only look like the window's: no such peg, no such count.
    QTest::newRow("look-alike lines pass through")
            << QList<QByteArray>{ "RE1" }
            << QByteArray("x Move a disk from 5 to 7 \nx Restart the game with 0 Disk(s) \n")
            << QList<QByteArray>()
            << QByteArray("x Move a disk from 5 to 7 \nx Restart the game with 0 Disk(s) \n"
                          "towers-play: 3 lines, 0 moves carried out, 0 refused; the board of 1 "
                          "disk is not solved\n")
            << 1;
    // A window that never started (no display, say) leaves only the
    // toolkit's lines, or nothing at all: no board is claimed.
    QTest::newRow("nothing but a toolkit warning")
            << QList<QByteArray>() << QByteArray("qt.qpa.xcb: could not connect to display\n")
            << QList<QByteArray>()
            << QByteArray("qt.qpa.xcb: could not connect to display\n"
                          "towers-play: 1 line, none of them the window's: nothing was carried "
                          "out, and the board of 7 disks a window starts with is not solved\n")
            << 1;
    QTest::newRow("an empty log")
            << QList<QByteArray>() << QByteArray() << QList<QByteArray>()
            << QByteArray("towers-play: an empty log: nothing was carried out, and the board of "
                          "7 disks a window starts with is not solved\n")
            << 1;
    QTest::newRow("no restart: the window's starting board")
            << QList<QByteArray>{ "MV02", "MV01" } << QByteArray() << QList<QByteArray>()
            << QByteArray("towers-play: 2 lines, 2 moves carried out, 0 refused; the board of 7 "
                          "disks is not solved\n")
            << 1;
    // The solution of two disks without its first move, as a sender that
    // does not pace its datagrams can lose it.
    QTest::newRow("a datagram that never arrived: refused, and short of a solution")
            << QList<QByteArray>{ "RE2", "MV02", "MV12" } << QByteArray() << QList<QByteArray>()
            << QByteArray("line 3: refused, after 1 move since the restart\n"
                          "towers-play: 3 lines, 1 move carried out, 1 refused; the board of 2 "
                          "disks is not solved\n"
                          "towers-play: the window logged 2 commands since the restart, fewer than "
                          "the 3 moves of a solution: if the sender sent a whole one, some never "
                          "reached the window, and the refusals follow from that: the kernel drops "
                          "the datagrams a window cannot take in time, and a sender must pace them "
                          "(towers-play play does)\n")
            << 1;
    // towers 2>>game.log, twice: the second window starts with its own
    // board and writes no line for it.
    QTest::newRow("two windows' logs, one after the other")
            << QList<QByteArray>{ "RE1", "MV02" } << QByteArray()
            << QList<QByteArray>{ "MV01", "MV02" }
            << QByteArray("line 3: a move this board does not allow: a second window's log "
                          "follows the first one's (a window starts with 7 disks and writes no "
                          "line for it); followed on a new board from here\n"
                          "towers-play: 4 lines, 3 moves carried out, 0 refused; the board of 7 "
                          "disks is not solved\n")
            << 1;
}

void TestPlayer::watch()
{
    QFETCH(QList<QByteArray>, game);
    QFETCH(QByteArray, foreign);
    QFETCH(QList<QByteArray>, second);
    QFETCH(QByteArray, output);
    QFETCH(int, status);

    QByteArray log;
    if (!game.isEmpty()) {
        log = logOf(game);
        QVERIFY(!log.isEmpty());
    }
    if (!second.isEmpty()) {
        QVERIFY(towers->closeWindow());
        init();
        const QByteArray appended = logOf(second, int(second.size()));
        QVERIFY(!appended.isEmpty());
        log += appended;
    }
    GuardedProcess watcher;
    watcher.start(player(), { "watch" });
    QVERIFY2(watcher.waitForStartedSafely(), qPrintable(watcher.failure()));
    watcher.write(foreign + log);
    watcher.closeWriteChannel();
    QVERIFY(watcher.waitForFinished(30000));
    QCOMPARE(watcher.readAllStandardError(), QByteArray());
    QCOMPARE(watcher.readAllStandardOutput(), output);
    QCOMPARE(watcher.exitCode(), status);
}

void TestPlayer::watchOnATerminal_data()
{
    QTest::addColumn<QList<QByteArray>>("game");
    QTest::addColumn<int>("columns"); // of the terminal; 0 as script makes it
    QTest::addColumn<QByteArray>("screen"); // how the terminal ends
    QTest::addColumn<int>("status");

    // The final board stays on the terminal, under the marks.
    QTest::newRow("a small board, drawn")
            << QList<QByteArray>{ "RE2", "MV01", "MV11", "MV02", "MV12" } << 0
            << QByteArray("line 3: refused, after 1 move since the restart\n"
                          "line 5: solved in 3 moves, the minimum is 3\n"
                          "  |     |     |\n"
                          "  |     |     =\n"
                          "  |     |    ===\n"
                          "-----------------\n"
                          "  0     1     2\n"
                          "2 disks, 3 moves since the restart (the minimum is 3), 1 refused; "
                          "solved\n")
            << 1;
    QTest::newRow("a tall board, counted")
            << QList<QByteArray>{ "RE11", "MV01", "MV02" } << 0
            << QByteArray("peg 0: 9   peg 1: 1   peg 2: 1\n"
                          "11 disks, 2 moves since the restart (the minimum is 2047), 0 "
                          "refused\n")
            << 1;
    // A projector's large font: the drawing of 8 disks is 53 columns
    // wide. Wrapped by the terminal, the board could not be erased by
    // its count of lines.
    QTest::newRow("a terminal narrower than the board")
            << QList<QByteArray>{ "RE8", "MV01", "MV02" } << 50
            << QByteArray("peg 0: 6   peg 1: 1   peg 2: 1\n"
                          "8 disks, 2 moves since the restart (the minimum is\n"
                          "255), 0 refused\n")
            << 1;
}

void TestPlayer::watchOnATerminal()
{
    QFETCH(QList<QByteArray>, game);
    QFETCH(int, columns);
    QFETCH(QByteArray, screen);
    QFETCH(int, status);

    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(logOf(game));
    file.flush();
    GuardedProcess process;
    QVERIFY(playOnATerminal(QStringLiteral("watch < ") + file.fileName(), QByteArray(), &process,
                            columns > 0 ? QStringLiteral("stty cols %1").arg(columns)
                                        : QString()));
    QCOMPARE(process.exitCode(), status);
    const QByteArray shown = process.readAllStandardOutput().replace("\r\n", "\n");
    QVERIFY2(shown.endsWith(screen), shown.constData());
    if (columns > 0) {
        // Every line the terminal shows fits it, once the cursor's moves
        // are taken out.
        static const QRegularExpression controls(QStringLiteral("\r|\033\\[[0-9]*[A-Za-z]"));
        for (const QString &line : QString::fromUtf8(shown).remove(controls).split(u'\n'))
            QVERIFY2(line.size() <= columns, qPrintable(line));
    }
}

void TestPlayer::replayGivesTheSameGame()
{
    // Restarts, moves and every kind of refusal, and bytes past the
    // command that the window logs.
    const QList<QByteArray> game{ "RE3",   "MV20",     "MV02", "MV02", "MV01", "MV11", "MV21",
                                  "MV12",  "RE+2x",    "MV01 and", "MV01", "MV02", "MV12" };
    const QByteArray recorded = logOf(game, int(game.size()));
    QCOMPARE(recorded.count(LogLines::refusal()), 4);
    QTRY_COMPARE_WITH_TIMEOUT(BoardPicture(towers->grab()).disks(2).size(), 2, 5000);
    const QImage first = towers->grab();
    QVERIFY(towers->closeWindow());

    QTemporaryFile file;
    QVERIFY(file.open());
    file.write("qt.qpa.xcb: a warning of the toolkit\n" + recorded);
    file.flush();

    init();
    GuardedProcess process;
    QVERIFY(play({ "replay", "--delay", "0", file.fileName() }, &process));
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: 13 of 13 commands sent; 1 line not the window's "
                        "skipped\n"));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(logOf({}, int(game.size())), recorded);
    QTRY_COMPARE_WITH_TIMEOUT(BoardPicture(towers->grab()).disks(2).size(), 2, 5000);
    QCOMPARE(towers->grab(), first);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
