// SPDX-License-Identifier: MIT
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include "boardpicture.h"
#include "datagramsender.h"
#include "guardedprocess.h"
#include "loglines.h"
#include "towersprocess.h"
#include "weston.h"

// The real program on the desktops people run: an X server with a real
// window manager, Weston's XWayland, native Wayland, and screens at twice
// the scale. Every server is started and stopped by the test itself; the
// X server without a manager is the one this test runs under.
class TestDesktop : public QObject
{
    Q_OBJECT

public:
    enum Desktop { X11WithWindowManager, XWayland, Wayland, X11 };
    Q_ENUM(Desktop)

private slots:
    void board_data();
    void board();
    void windowManager();

private:
    // Starts openbox on this test's X server and waits until it manages
    // windows; false, with what was seen in `failure`, when it does not.
    bool startWindowManager(GuardedProcess *manager, QByteArray *failure);
    // Stops it and waits until it has let go of the screen.
    void stopWindowManager(GuardedProcess *manager);
};

namespace {

const QList<QByteArray> Commands{ "RE5", "MV02", "MV01", "MV21" };
const QByteArray Lines = LogLines::restart("RE5", 5) + LogLines::move("MV02", 0, 2)
        + LogLines::move("MV01", 0, 1) + LogLines::move("MV21", 2, 1);
// Afterwards: disks 0, 1 and 2 on the left peg, 3 and 4 in the middle.

QByteArray environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool TestDesktop::startWindowManager(GuardedProcess *manager, QByteArray *failure)
{
    manager->setStandardInputFile(QProcess::nullDevice());
    manager->setStandardOutputFile(QProcess::nullDevice());
    manager->setProcessChannelMode(QProcess::SeparateChannels);
    manager->start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!manager->waitForStartedSafely(5000)) {
        *failure = manager->failure().toLocal8Bit();
        return false;
    }
    // Announcing itself on the root window comes before managing: only a
    // window it has framed shows that it manages.
    XWindowProbe probe;
    if (probe.waitForWindowManager(10000))
        return true;
    *failure = "openbox framed no window within 10 s; "
            + (manager->state() == QProcess::Running ? QByteArray("it runs")
                                                     : QByteArray("it has ended"))
            + ", its standard error: \"" + manager->readAllStandardError() + "\"\n"
            + probe.describe();
    return false;
}

void TestDesktop::stopWindowManager(GuardedProcess *manager)
{
    if (manager->state() == QProcess::NotRunning)
        return;
    QVERIFY2(manager->stop(), qPrintable(manager->failure()));
    XWindowProbe probe;
    for (int i = 0; i < 500 && probe.windowManagerRunning(); ++i)
        QTest::qWait(10);
    probe.forgetWindowManager();
}

void TestDesktop::board_data()
{
    QTest::addColumn<Desktop>("desktop");
    QTest::addColumn<int>("scale");

    QTest::newRow("X11 with openbox") << X11WithWindowManager << 1;
    QTest::newRow("XWayland") << XWayland << 1;
    QTest::newRow("Wayland") << Wayland << 1;
    QTest::newRow("Wayland, output scale 2") << Wayland << 2;
    QTest::newRow("X11, QT_SCALE_FACTOR=2") << X11 << 2;
}

void TestDesktop::board()
{
    QFETCH(Desktop, desktop);
    QFETCH(int, scale);

    std::unique_ptr<Weston> weston;
    GuardedProcess manager;
    QByteArray managerFailure;
    TowersProcess towers;
    if (desktop == XWayland || desktop == Wayland) {
        weston = std::make_unique<Weston>(desktop == XWayland, scale);
        QVERIFY2(weston->start(), weston->log().constData());
    }
    switch (desktop) {
    case X11WithWindowManager:
        QVERIFY2(startWindowManager(&manager, &managerFailure), managerFailure.constData());
        break;
    case XWayland:
        towers.environment().insert(QStringLiteral("DISPLAY"), weston->xDisplay());
        break;
    case Wayland:
        towers.environment().insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        towers.environment().insert(QStringLiteral("WAYLAND_DISPLAY"), weston->socket());
        towers.environment().remove(QStringLiteral("DISPLAY"));
        break;
    case X11:
        towers.environment().insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        break;
    }
    QVERIFY2(towers.start(), towers.failure());
    const auto picture = [&]() {
        return desktop == XWayland || desktop == Wayland
                ? BoardPicture::findWindow(weston->screenshot(), scale)
                : towers.grab();
    };
    if (desktop == Wayland) {
        QTRY_VERIFY2_WITH_TIMEOUT(BoardPicture(picture(), scale).disks(0).size() == 7,
                                  ("no board of seven disks on Weston's screen; its log: "
                                   + weston->log() + "; the program's standard error: "
                                   + towers.standardError())
                                          .constData(),
                                  10000);
        // Native: no X server to fall back to, and none asked for.
        const QList<QByteArray> environment = environmentOf(towers.pid()).split('\0');
        QVERIFY(environment.contains("QT_QPA_PLATFORM=wayland"));
        for (const QByteArray &variable : environment)
            QVERIFY2(!variable.startsWith("DISPLAY="), variable.constData());
    } else {
        QVERIFY2(towers.waitForWindow(), towers.failure());
    }

    DatagramSender sender;
    QVERIFY(sender.send(Commands));
    QVERIFY(towers.waitForEnding(Lines));
    QCOMPARE(towers.standardError(), Lines);

    QImage shot;
    QTRY_VERIFY_WITH_TIMEOUT(BoardPicture(shot = picture(), scale).disks(1).size() == 2, 10000);
    QCOMPARE(shot.size(), QSize(490, 190) * scale);
    const BoardPicture board(shot, scale);
    QVERIFY(board.bandIsUniform(10 * scale));
    QCOMPARE(shot.pixel(QPoint(12, 12) * scale), qRgb(255, 255, 255));
    QCOMPARE(board.origin(), QPoint(245, 160) * scale);
    for (int peg = 0; peg < 3; ++peg)
        QVERIFY2(board.pegVisible(peg), qPrintable(QString::number(peg)));
    const QList<QList<int>> disks{ { 0, 1, 2 }, { 3, 4 }, {} };
    for (int peg = 0; peg < 3; ++peg) {
        const QList<BoardPicture::Disk> seen = board.disks(peg);
        QCOMPARE(seen.size(), disks[peg].size());
        for (int k = 0; k < seen.size(); ++k) {
            // Drawn at the scale, the antialiased outline taking up to a
            // device pixel and a half at each end.
            const double width = (140 - 110.0 * disks[peg][k] / 5) * scale;
            QVERIFY2(seen[k].width <= width && seen[k].width >= width - 3,
                     qPrintable(QStringLiteral("peg %1, disk %2: %3 wide, not %4")
                                        .arg(peg).arg(k).arg(seen[k].width).arg(width)));
            QVERIFY2(qAbs(seen[k].height - 26 * scale) <= 2,
                     qPrintable(QString::number(seen[k].height)));
        }
    }
    // Outlines stay one device pixel at any scale: between two stacked
    // disks, the rows that are not blue are the two outlines, at most a
    // pixel each with its antialiasing.
    const int axis = board.pegAxis(0);
    int y = board.origin().y() - 1;
    while (y > 0 && BoardPicture::isDiskBlue(shot.pixel(axis, y)))
        --y;
    int outline = 0;
    for (; y > 0 && !BoardPicture::isDiskBlue(shot.pixel(axis, y)); --y)
        ++outline;
    QVERIFY2(outline >= 1 && outline <= 2, qPrintable(QString::number(outline)));

    if (desktop != Wayland && desktop != XWayland) {
        QVERIFY(towers.closeWindow());
        QCOMPARE(towers.exitCode(), 0);
    }
    stopWindowManager(&manager);
}

void TestDesktop::windowManager()
{
    GuardedProcess manager;
    QByteArray managerFailure;
    QVERIFY2(startWindowManager(&manager, &managerFailure), managerFailure.constData());
    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());
    XWindowProbe &probe = towers.probe();
    const quint32 window = towers.window();

    // Managed and decorated: put in a frame, with borders around it.
    QTRY_VERIFY(probe.parent(window) != 0 && probe.frameExtents(window).size() == 4);
    const QList<quint32> extents = probe.frameExtents(window);
    QVERIFY2(extents[2] > 0, "no title bar");
    QCOMPARE(probe.minimumSize(window), QSize(490, 190));
    QCOMPARE(probe.maximumSize(window), QSize(490, 190));

    // The manager keeps it at its size, whoever asks.
    probe.requestResize(window, QSize(800, 600));
    QTest::qWait(300);
    QCOMPARE(probe.geometry(window).size(), QSize(490, 190));

    // Closed the way the manager closes it.
    probe.requestClose(window);
    QTRY_VERIFY_WITH_TIMEOUT(!towers.isRunning(), 10000);
    QCOMPARE(towers.exitStatus(), QProcess::NormalExit);
    QCOMPARE(towers.exitCode(), 0);
    QCOMPARE(towers.standardError(), QByteArray());
    stopWindowManager(&manager);
}

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_desktop.moc"
