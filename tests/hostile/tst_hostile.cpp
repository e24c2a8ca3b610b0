// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <memory>

#include "boardpicture.h"
#include "datagramsender.h"
#include "guardedprocess.h"
#include "loglines.h"
#include "procfs.h"
#include "towersprocess.h"

// The real program under traffic nobody should send it: floods of junk,
// a sender that never rests, a second copy on the same port, and a close
// in the middle of a stream.
class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void flood();
    void repaintsUnderASustainedFlood();
    void closesUnderASustainedFlood();
    void answersRightAfterAFlood();
    void secondCopy();
    void closeWhileDatagramsArrive();

private:
    static void timeLikeARelease(TowersProcess *towers);
    // Starts the flood sender for this many seconds on a board of `disks`.
    static bool startFlood(GuardedProcess *flood, double seconds, int disks);
};

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool BuiltWithAddressSanitizer = true;
#elif defined(__has_feature)
const bool BuiltWithAddressSanitizer = __has_feature(address_sanitizer);
#else
const bool BuiltWithAddressSanitizer = false;
#endif

QByteArray randomDatagram(QRandomGenerator &random)
{
    const int kind = random.bounded(100);
    if (kind < 4) // restarts, with junk after the count now and then
        return "RE" + QByteArray::number(random.bounded(-20, 130))
                + (random.bounded(2) ? QByteArray() : QByteArray("x\n"));
    if (kind < 12) { // moves, a few of them with bad digits
        QByteArray move("MV");
        move += char('0' + random.bounded(4));
        move += char('0' + random.bounded(3));
        return move;
    }
    QByteArray junk(random.bounded(65), '\0');
    for (char &byte : junk)
        byte = char(random.bounded(256));
    return junk;
}

const QByteArray Known[] = { "RE4", "MV01", "MV02", "MV12", "MV01", "MV20", "MV10" };
const QByteArray KnownLog = LogLines::restart("RE4", 4) + LogLines::move("MV01", 0, 1)
        + LogLines::move("MV02", 0, 2) + LogLines::move("MV12", 1, 2)
        + LogLines::move("MV01", 0, 1) + LogLines::move("MV20", 2, 0) + LogLines::refusal();
// After it: peg 0 holds disk 0 and disk 3, peg 1 disk 1, peg 2 disk 2.

} // namespace

void TestHostile::flood()
{
    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());
    DatagramSender sender;
    // Let the largest board exist once before taking the baseline.
    QVERIFY(sender.send({ "RE100", "MV01", "RE7" }));
    QVERIFY(towers.waitForLines(3));
    const qint64 before = ProcFs::residentKiB(towers.pid());

    QRandomGenerator random(20261222);
    const int Count = 100000;
    const qint64 dropsBefore = ProcFs::udpReceiveBufferErrors();
    QElapsedTimer clock;
    clock.start();

    // First at full speed, the kernel dropping what the socket cannot hold;
    // then in bursts the program keeps up with, so that all of it arrives.
    for (int i = 0; i < Count && clock.elapsed() < 60000; ++i)
        QVERIFY(sender.send(randomDatagram(random)));
    const qint64 fullSpeedMs = clock.elapsed();
    QVERIFY(towers.waitForQuiet(300));
    const qint64 dropsFullSpeed = ProcFs::udpReceiveBufferErrors() - dropsBefore;

    clock.restart();
    for (int i = 0; i < Count && clock.elapsed() < 120000; ++i) {
        QVERIFY(sender.send(randomDatagram(random)));
        if (i % 32 == 31) {
            QCoreApplication::processEvents(); // keep its standard error flowing
            QThread::usleep(500);
        }
    }
    const qint64 pacedMs = clock.elapsed();
    QVERIFY(towers.waitForQuiet(300));
    const qint64 dropsPaced = ProcFs::udpReceiveBufferErrors() - dropsBefore - dropsFullSpeed;
    QVERIFY(towers.isRunning());

    const int start = towers.standardError().size();
    for (const QByteArray &datagram : Known)
        QVERIFY(sender.send(datagram));
    towers.waitForEnding(KnownLog);
    QCOMPARE(towers.standardError().mid(start), KnownLog);

    QTRY_VERIFY_WITH_TIMEOUT(BoardPicture(towers.grab()).disks(2).size() == 1, 5000);
    const BoardPicture picture(towers.grab());
    QCOMPARE(picture.disks(0).size(), 2);
    QCOMPARE(picture.disks(1).size(), 1);
    QCOMPARE(picture.disks(2).size(), 1);
    QVERIFY(picture.disks(0)[0].width > picture.disks(1)[0].width);
    QVERIFY(picture.disks(1)[0].width > picture.disks(2)[0].width);
    QVERIFY(picture.disks(2)[0].width > picture.disks(0)[1].width);

    const qint64 after = ProcFs::residentKiB(towers.pid());
    qInfo("flood: %d datagrams at full speed in %lld ms (%lld dropped by the kernel), "
          "%d paced in %lld ms (%lld dropped); resident memory %lld KiB before, %lld KiB after",
          Count, fullSpeedMs, dropsFullSpeed, Count, pacedMs, dropsPaced, before, after);
    // AddressSanitizer holds freed memory back on purpose; there its leak
    // check at exit is the measure.
    if (!BuiltWithAddressSanitizer)
        QVERIFY2(after - before <= 4096, "resident memory grew by more than 4 MiB");

    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

// Under the sanitizers, the window records a whole stack for each of its
// allocations, so that its leak check can tell the toolkit's from its own;
// that makes each datagram cost a hundred times what it costs a user. The
// flood tests time the window, not its leaks (every other test checks
// those): here it records short stacks and checks no leaks.
void TestHostile::timeLikeARelease(TowersProcess *towers)
{
    QProcessEnvironment &environment = towers->environment();
    if (environment.contains(QStringLiteral("ASAN_OPTIONS"))) {
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS"))
                                   + QStringLiteral(":detect_leaks=0"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QStringLiteral("fast_unwind_on_malloc=1"));
    }
}

bool TestHostile::startFlood(GuardedProcess *flood, double seconds, int disks)
{
    flood->setStandardInputFile(QProcess::nullDevice());
    flood->start(QStringLiteral(FLOOD_PROGRAM),
                 { QString::number(seconds), QString::number(disks) });
    return flood->waitForStartedSafely(5000);
}

void TestHostile::repaintsUnderASustainedFlood()
{
    TowersProcess towers;
    timeLikeARelease(&towers);
    QVERIFY2(towers.startWindow(), towers.failure());
    DatagramSender sender;
    QVERIFY(sender.send("RE12"));
    QVERIFY(towers.waitForLines(1));
    QTRY_VERIFY_WITH_TIMEOUT(BoardPicture(towers.grab()).disks(0).size() == 12, 5000);
    const QImage before = towers.grab();

    // Twelve disks there and back, with junk: no restart to end a pass,
    // no board that comes back every few moves.
    GuardedProcess flood;
    QVERIFY(startFlood(&flood, 3, 12));
    QList<QImage> shots;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500) {
        QTest::qWait(20); // its standard error keeps flowing
        towers.discardStandardError();
        if (clock.elapsed() > 300 && shots.size() < (clock.elapsed() - 300) / 200)
            shots.append(towers.grab());
    }
    QCOMPARE(flood.state(), QProcess::Running);
    int changes = 0;
    for (int i = 0; i < shots.size(); ++i)
        changes += shots[i] != (i == 0 ? before : shots[i - 1]);
    qInfo("sustained flood: the board changed in %d of %d screenshots", changes,
          int(shots.size()));
    QVERIFY2(changes >= 2, "the window did not repaint during the flood");

    QVERIFY(flood.waitForFinished(10000));
    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

// The proof is that the window ends while the flood still runs. A pass
// that does not end under a flood ends only when its sender pauses long
// enough for the socket to empty, which a sender does now and then when
// the scheduler takes its core away, and often on a loaded machine (three
// senders let such a window close within 100 ms there; six kept it open):
// so six senders flood at once, and the window must be gone long before
// they stop. How long a close takes
// depends on the machine (a few tens of milliseconds here, several times
// that under an emulator or on a loaded machine) and is the benchmark's
// figure; it is printed, and bounds only the wait.
void TestHostile::closesUnderASustainedFlood()
{
    TowersProcess towers;
    timeLikeARelease(&towers);
    QVERIFY2(towers.startWindow(), towers.failure());
    const int FloodSeconds = 40;
    GuardedProcess floods[6];
    for (GuardedProcess &flood : floods)
        QVERIFY(startFlood(&flood, FloodSeconds, 12));
    QElapsedTimer floodClock;
    floodClock.start();
    while (floodClock.elapsed() < 1500) {
        QTest::qWait(20);
        towers.discardStandardError();
    }
    const auto flooding = [&floods] {
        for (const GuardedProcess &flood : floods) {
            if (flood.state() != QProcess::Running)
                return false;
        }
        return true;
    };
    QVERIFY2(flooding(), "a flood ended before the close was asked");

    const qint64 askedMs = floodClock.elapsed();
    QElapsedTimer clock;
    clock.start();
    // Up to ten seconds before the floods' end, so that a window that
    // closes only once they stop is never taken for one that closed under
    // them.
    const bool closed = towers.closeWindow(int(FloodSeconds * 1000 - 10000 - askedMs));
    const qint64 closeMs = clock.elapsed();
    const bool floodStillRunning = flooding();
    const int linesDuringClose = int(towers.lines().size());
    for (GuardedProcess &flood : floods)
        QVERIFY2(flood.killSafely(), qPrintable(flood.failure()));
    const QByteArray measured = "; the close was asked " + QByteArray::number(askedMs)
            + " ms into a flood of " + QByteArray::number(FloodSeconds) + " s, waited for "
            + QByteArray::number(closeMs) + " ms, with " + QByteArray::number(linesDuringClose)
            + " datagrams carried out meanwhile";
    QVERIFY2(closed, ("the window was still open under the flood" + measured).constData());
    QVERIFY2(floodStillRunning, ("a flood ended before the window did" + measured).constData());
    QCOMPARE(towers.exitStatus(), QProcess::NormalExit);
    QCOMPARE(towers.exitCode(), 0);
    qInfo("sustained flood: closed %lld ms after WM_DELETE_WINDOW, %d datagrams carried "
          "out meanwhile",
          closeMs, linesDuringClose);
}

void TestHostile::answersRightAfterAFlood()
{
    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());
    GuardedProcess flood;
    QVERIFY(startFlood(&flood, 2, 7));
    while (!flood.waitForFinished(20))
        towers.discardStandardError();
    QCOMPARE(flood.exitCode(), 0);
    QVERIFY(towers.waitForQuiet(300));
    towers.discardStandardError();

    // The socket did not go quiet: each command is answered on its own.
    const QList<QPair<QByteArray, QByteArray>> exchange{
        { "RE3", LogLines::restart("RE3", 3) },
        { "MV02", LogLines::move("MV02", 0, 2) },
        { "MV02", LogLines::refusal() },
        { "MV01\xe9", LogLines::move("MV01\xc3\xa9", 0, 1) },
        { "RE1", LogLines::restart("RE1", 1) },
    };
    DatagramSender sender;
    QByteArray expected;
    for (const auto &step : exchange) {
        QVERIFY(sender.send(step.first));
        expected += step.second;
        QVERIFY2(towers.waitForEnding(expected, 5000), step.first.constData());
        QCOMPARE(towers.standardError(), expected);
    }
    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

void TestHostile::secondCopy()
{
    TowersProcess first;
    QVERIFY2(first.startWindow(), first.failure());
    TowersProcess second;
    QVERIFY2(second.startWindow(), second.failure());
    QCOMPARE(BoardPicture(second.grab()).disks(0).size(), 7);

    // Both share the port; which one the kernel hands a datagram to is
    // its business. Every command is carried out once, by one of them.
    DatagramSender sender;
    const QList<QByteArray> commands{ "RE3", "MV02", "MV01", "MV21", "RE4" };
    for (const QByteArray &command : commands) {
        QVERIFY(sender.send(command));
        const int total = first.lines().size() + second.lines().size() + 1;
        QTRY_COMPARE(first.lines().size() + second.lines().size(), total);
    }
    QTest::qWait(100);
    QCOMPARE(first.lines().size() + second.lines().size(), commands.size());

    QVERIFY(first.closeWindow());
    QVERIFY(second.closeWindow());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
}

void TestHostile::closeWhileDatagramsArrive()
{
    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());
    DatagramSender sender;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    for (; sent < 200000 && towers.isRunning() && clock.elapsed() < 20000; ++sent) {
        QVERIFY(sender.send(sent % 2 ? "MV10" : "MV01"));
        if (sent == 2000)
            towers.probe().close(towers.window());
        if (sent % 256 == 255)
            QCoreApplication::processEvents(); // lets QProcess notice the exit
    }
    QVERIFY(towers.closeWindow() || !towers.isRunning());
    QCOMPARE(towers.exitStatus(), QProcess::NormalExit);
    QCOMPARE(towers.exitCode(), 0);
    const QList<QByteArray> possible{ LogLines::move("MV01", 0, 1), LogLines::move("MV10", 1, 0),
                                      LogLines::refusal() };
    for (const QByteArray &text : towers.lines())
        QVERIFY2(possible.contains(text + '\n'), text.constData());
    qInfo("close while datagrams arrive: %d sent, %d carried out before the exit", sent,
          int(towers.lines().size()));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
