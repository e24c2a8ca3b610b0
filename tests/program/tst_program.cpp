// SPDX-License-Identifier: MIT
#include <QTest>

#include "boardpicture.h"
#include "datagramsender.h"
#include "towersprocess.h"

// The real program on a real X server: what a person sees and how it ends.
class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void startingBoard_data();
    void startingBoard();
    void restartWithoutAMove_data();
    void restartWithoutAMove();
};

void TestProgram::startingBoard_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("arguments the toolkit does not know")
            << QStringList{ "--frobnicate", "-x", "42", "some-file.txt" };
}

void TestProgram::startingBoard()
{
    QFETCH(QStringList, arguments);

    TowersProcess towers;
    QVERIFY2(towers.startWindow(arguments), towers.failure());

    // Fixed size, as a window manager is told it.
    QCOMPARE(towers.windowSize(), QSize(490, 190));
    QCOMPARE(towers.probe().minimumSize(towers.window()), QSize(490, 190));
    QCOMPARE(towers.probe().maximumSize(towers.window()), QSize(490, 190));

    const QImage shot = towers.grab();
    QCOMPARE(shot.size(), QSize(490, 190));
    const BoardPicture picture(shot);

    // A 10-pixel band of the window's own background, then the white view.
    QVERIFY(picture.bandIsUniform(10));
    QVERIFY(picture.bandColour() != qRgb(255, 255, 255));
    QVERIFY(shot.pixel(10, 10) != picture.bandColour());
    for (const QPoint &inside : { QPoint(12, 12), QPoint(477, 12), QPoint(12, 177),
                                  QPoint(477, 177), QPoint(320, 60) })
        QCOMPARE(shot.pixel(inside), qRgb(255, 255, 255));

    // The board centred in the view: plate, three pegs, seven disks on the left.
    QVERIFY(picture.hasPlate());
    QCOMPARE(picture.origin(), QPoint(245, 160));
    for (int peg = 0; peg < 3; ++peg)
        QVERIFY2(picture.pegVisible(peg), qPrintable(QString::number(peg)));
    const QList<BoardPicture::Disk> disks = picture.disks(0);
    QCOMPARE(disks.size(), 7);
    for (int i = 0; i < 7; ++i) {
        // The antialiased outline takes up to a pixel and a half at each end.
        const double width = 140 - 110.0 * i / 7;
        QVERIFY2(disks[i].width <= width && disks[i].width >= width - 3,
                 qPrintable(QStringLiteral("disk %1 is %2 wide").arg(i).arg(disks[i].width)));
        QVERIFY(qAbs(disks[i].height - 17) <= 1);
        if (i > 0)
            QVERIFY(disks[i].width < disks[i - 1].width);
    }
    QVERIFY(picture.disks(1).isEmpty());
    QVERIFY(picture.disks(2).isEmpty());

    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.standardError(), QByteArray());
    QCOMPARE(towers.exitStatus(), QProcess::NormalExit);
    QCOMPARE(towers.exitCode(), 0);
}

void TestProgram::restartWithoutAMove_data()
{
    QTest::addColumn<QByteArray>("restart");
    QTest::addColumn<int>("disks");
    QTest::addColumn<int>("stackHeight");

    QTest::newRow("5 disks") << QByteArray("RE5") << 5 << 130;
    QTest::newRow("100 disks") << QByteArray("RE100") << 100 << 100;
}

void TestProgram::restartWithoutAMove()
{
    QFETCH(QByteArray, restart);
    QFETCH(int, disks);
    QFETCH(int, stackHeight);

    TowersProcess towers;
    QVERIFY2(towers.startWindow(), towers.failure());
    // Move first, so that the restart has a board to put right.
    DatagramSender sender;
    QVERIFY(sender.send({ "MV02", "MV01", restart }));
    QVERIFY(towers.waitForLines(3));

    // The new disks stand stacked on the left peg, laid out by the
    // restart itself: no move follows it.
    BoardPicture picture(towers.grab());
    QTRY_VERIFY_WITH_TIMEOUT(
            qAbs((picture = BoardPicture(towers.grab())).stackHeight(0) - stackHeight) <= 2, 5000);
    QVERIFY2(qAbs(picture.stackHeight(0) - stackHeight) <= 2,
             qPrintable(QString::number(picture.stackHeight(0))));
    // An empty peg: at most the plate's antialiased outline.
    QVERIFY(picture.stackHeight(1) <= 2);
    QVERIFY(picture.stackHeight(2) <= 2);
    for (int peg = 0; peg < 3; ++peg)
        QVERIFY(picture.pegVisible(peg));
    if (disks <= 10) {
        const QList<int> widths = picture.diskWidths(0);
        QCOMPARE(widths.size(), disks);
        for (int i = 1; i < widths.size(); ++i)
            QVERIFY(widths[i] < widths[i - 1]);
    }

    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
