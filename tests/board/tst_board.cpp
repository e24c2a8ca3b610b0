// SPDX-License-Identifier: MIT
#include <QTest>

#include <cmath>
#include <functional>

#include "hanoi.h"
#include "hanoiinspector.h"
#include "standardsolution.h"

using Disks = QList<int>;

// The board state and the move rule, driven through the window's own
// operations on a window that is never shown.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void restart_data();
    void restart();
    void moves_data();
    void moves();
    void refusedMoveLeavesEverySlot_data();
    void refusedMoveLeavesEverySlot();
    void leftoversOfALargerGameStayBuried();
    void standardSolution_data();
    void standardSolution();
    void hundredDisksBackAndForth();

private:
    // Plays the standard solution of `count` disks from `from` to `to` on
    // the window's board, handing every move's result to `check`; stops
    // at the first failed check.
    void solve(int count, int from, int to, const std::function<void(int, int, int)> &check);

    // One window serves all the tests, so each of them starts with Init and relies on no position
    // left by another. Init rewrites only the slots it needs, so numbers from earlier games can
    // remain behind the closing -1s.
    Hanoi *window = nullptr;
};

void TestBoard::initTestCase()
{
    window = new Hanoi;
}

// Runs before the test's main function returns, so the window is destroyed while the application
// object a widget depends on still exists.
void TestBoard::cleanupTestCase()
{
    delete window;
}

// The expected values follow Init's two formulas: the height is 130 / count in whole units, and
// disk i is 140 - i * 110 / count wide. Widths are written to four decimals, which sets the
// tolerance in restart().
void TestBoard::restart_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("diskHeight");
    QTest::addColumn<QList<double>>("firstWidths");
    QTest::addColumn<double>("narrowest");

    QTest::newRow("1 disk") << 1 << 130.0 << QList<double>{ 140 } << 140.0;
    QTest::newRow("2 disks") << 2 << 65.0 << QList<double>{ 140, 85 } << 85.0;
    // Integer division gives 130 / 3 = 43, while the widths keep their fractions: disk 2 is 140 -
    // 2 * 110 / 3 = 66.6667.
    QTest::newRow("3 disks, height truncated")
            << 3 << 43.0 << QList<double>{ 140, 103.3333, 66.6667 } << 66.6667;
    QTest::newRow("7 disks, the starting game")
            << 7 << 18.0
            << QList<double>{ 140, 124.2857, 108.5714, 92.8571, 77.1429, 61.4286, 45.7143 }
            << 45.7143;
    // This row and the next sit on either side of the last change in height: 130 / 65 is 2, 130 /
    // 66 is 1.
    QTest::newRow("65 disks") << 65 << 2.0 << QList<double>{ 140, 138.3077 } << 31.6923;
    QTest::newRow("66 disks") << 66 << 1.0 << QList<double>{ 140, 138.3333 } << 31.6667;
    QTest::newRow("100 disks") << 100 << 1.0 << QList<double>{ 140, 138.9, 137.8 } << 31.1;
}

void TestBoard::restart()
{
    QFETCH(int, count);
    QFETCH(double, diskHeight);
    QFETCH(QList<double>, firstWidths);
    QFETCH(double, narrowest);

    window->Init(count);
    const HanoiInspector board(*window);

    QCOMPARE(board.diskHeight(), diskHeight);
    // The tolerance is half a unit in the table's last decimal: 103.3333 stands for 103.33333...,
    // an error of about 0.00003.
    for (int i = 0; i < firstWidths.size(); ++i)
        QVERIFY2(std::fabs(board.piece(i).width - firstWidths[i]) < 5e-5,
                 qPrintable(QString::number(board.piece(i).width)));
    QVERIFY2(std::fabs(board.piece(count - 1).width - narrowest) < 5e-5,
             qPrintable(QString::number(board.piece(count - 1).width)));
    Disks all;
    for (int i = 0; i < count; ++i) {
        QCOMPARE(board.piece(i).height, diskHeight);
        QVERIFY(board.piece(i).item);
        // Evenly spaced: every disk is narrower than the one below it by
        // the same step.
        if (i >= 2) {
            const double step = board.piece(0).width - board.piece(1).width;
            QVERIFY(std::fabs(board.piece(i - 1).width - board.piece(i).width - step) < 1e-9);
        }
        all.append(i);
    }
    QCOMPARE(board.peg(0), all);
    // DrawGame and ChangePart walk a peg until they meet -1, so the slot after the last disk has
    // to hold it, and an empty peg has to hold it in slot 0.
    QCOMPARE(board.slot(0, count), -1);
    QCOMPARE(board.slot(1, 0), -1);
    QCOMPARE(board.slot(2, 0), -1);
}

void TestBoard::moves_data()
{
    QTest::addColumn<QStringList>("moves");   // source and destination digits
    QTest::addColumn<QList<int>>("results"); // what the rule answers to each
    QTest::addColumn<QList<Disks>>("pegs");  // the board afterwards

    QTest::newRow("onto a narrower disk is refused")
            << QStringList{ "02", "02" } << QList<int>{ 1, 0 }
            << QList<Disks>{ { 0, 1 }, {}, { 2 } };
    // Higher numbers are narrower disks. Disk 2 goes to peg 2, disk 1 is refused on top of it and
    // goes to peg 1 instead, disk 2 follows onto disk 1, and the last move finds peg 2 empty.
    QTest::newRow("a short game")
            << QStringList{ "02", "02", "01", "21", "20" } << QList<int>{ 1, 0, 1, 1, 0 }
            << QList<Disks>{ { 0 }, { 1, 2 }, {} };
    QTest::newRow("there and back") << QStringList{ "01", "10" } << QList<int>{ 1, 1 }
                                    << QList<Disks>{ { 0, 1, 2 }, {}, {} };
    QTest::newRow("from an empty peg") << QStringList{ "10", "21", "12" }
                                       << QList<int>{ 0, 0, 0 }
                                       << QList<Disks>{ { 0, 1, 2 }, {}, {} };
    QTest::newRow("onto its own peg, full and empty")
            << QStringList{ "00", "11", "02", "22" } << QList<int>{ 0, 0, 1, 0 }
            << QList<Disks>{ { 0, 1 }, {}, { 2 } };
}

void TestBoard::moves()
{
    QFETCH(QStringList, moves);
    QFETCH(QList<int>, results);
    QFETCH(QList<Disks>, pegs);

    window->Init(3);
    const HanoiInspector board(*window);
    for (int i = 0; i < moves.size(); ++i) {
        const QList<int> before = board.allSlots();
        // ChangePart is the rule without the layout pass that MovePart adds, so only the numbers
        // on the pegs are at stake here.
        const int result = window->ChangePart(moves[i][0].digitValue(), moves[i][1].digitValue());
        QVERIFY2(result == results[i], qPrintable(moves[i]));
        if (result == 0)
            QCOMPARE(board.allSlots(), before);
        QCOMPARE(board.invariantFault(3), QString());
    }
    for (int p = 0; p < 3; ++p)
        QCOMPARE(board.peg(p), pegs[p]);
}

void TestBoard::refusedMoveLeavesEverySlot_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");

    // From the position below: peg 0 holds 0 1 2, peg 1 holds 3 4, peg 2 is empty.
    QTest::newRow("from an empty peg") << 2 << 0;
    QTest::newRow("onto a narrower disk") << 0 << 1;
    // Without its own check this move would pass the width test, as 4 > 4 is false. Disk 4 would
    // be written to slot 2 and slot 1 then set to -1, leaving the peg to end after disk 3.
    QTest::newRow("onto its own peg") << 1 << 1;
    QTest::newRow("from an empty peg onto itself") << 2 << 2;
}

void TestBoard::refusedMoveLeavesEverySlot()
{
    QFETCH(int, source);
    QFETCH(int, destination);

    // A larger game first leaves numbers behind the -1s of the next one.
    window->Init(9);
    // Moves disks 4 to 8 onto peg 1, filling its slots 0 to 4. The five-disk game below overwrites
    // slots 0 to 2 only, so slot 3 still holds 7.
    solve(5, 0, 1, [](int, int, int) {});
    window->Init(5);
    for (const char *move : { "02", "01", "21" })
        QCOMPARE(window->ChangePart(move[0] - '0', move[1] - '0'), 1);
    const HanoiInspector board(*window);
    QCOMPARE(board.peg(0), (Disks{ 0, 1, 2 }));
    QCOMPARE(board.peg(1), (Disks{ 3, 4 }));
    QCOMPARE(board.peg(2), Disks());
    QCOMPARE(board.slot(1, 3), 7); // a leftover of the nine-disk game

    const QList<int> before = board.allSlots();
    QCOMPARE(window->ChangePart(source, destination), 0);
    QCOMPARE(board.allSlots(), before);
}

void TestBoard::leftoversOfALargerGameStayBuried()
{
    // A ten-disk game spread over all pegs leaves numbers behind the -1
    // of every peg once a three-disk game starts. Moves onto those pegs
    // must close their sequences themselves, or old disks reappear.
    window->Init(10);
    // Disks 4 to 9 go to peg 1, then 7 to 9 go on to peg 2. After Init(3) only slot 0 of each is
    // reset, so slot 1 still holds 5 on peg 1 and 8 on peg 2.
    solve(6, 0, 1, [](int, int, int) {});
    solve(3, 1, 2, [](int, int, int) {});
    window->Init(3);
    const HanoiInspector board(*window);
    QVERIFY(board.slot(1, 1) != -1);
    QVERIFY(board.slot(2, 1) != -1);
    // If ChangePart did not write the -1 after the disk it places, disk 2 arriving in slot 0 of
    // peg 2 would seem to have disks 8 and 9 on top of it.
    solve(3, 0, 2, [&](int source, int destination, int result) {
        QVERIFY2(result == 1, qPrintable(QStringLiteral("%1 to %2").arg(source).arg(destination)));
        QCOMPARE(board.invariantFault(3), QString());
    });
    QCOMPARE(board.peg(2), (Disks{ 0, 1, 2 }));
}

void TestBoard::standardSolution_data()
{
    QTest::addColumn<int>("count");
    // Odd and even counts are both here because the standard solution opens differently for them:
    // an odd tower's first move goes to the target peg, an even one's to the spare.
    for (int count : { 1, 2, 3, 7, 10, 14 })
        QTest::addRow("%d disks", count) << count;
}

void TestBoard::standardSolution()
{
    QFETCH(int, count);

    window->Init(count);
    const HanoiInspector board(*window);
    int moves = 0;
    solve(count, 0, 2, [&](int, int, int result) {
        ++moves;
        QCOMPARE(result, 1);
        QCOMPARE(board.invariantFault(count), QString());
    });
    // The minimum for n disks is 2^n - 1 moves, so 14 disks take 16383.
    QCOMPARE(moves, (1 << count) - 1);
    Disks all;
    for (int i = 0; i < count; ++i)
        all.append(i);
    QCOMPARE(board.peg(0), Disks());
    QCOMPARE(board.peg(1), Disks());
    QCOMPARE(board.peg(2), all);
}

void TestBoard::hundredDisksBackAndForth()
{
    window->Init(100);
    const HanoiInspector board(*window);
    const auto accepted = [&](int, int, int result) {
        QCOMPARE(result, 1);
        QCOMPARE(board.invariantFault(100), QString());
    };
    // Twelve small disks over to peg 1, shuttle the top one, and back.
    solve(12, 0, 1, accepted);
    for (int round = 0; round < 1000; ++round) {
        accepted(1, 2, window->ChangePart(1, 2));
        accepted(2, 1, window->ChangePart(2, 1));
    }
    solve(12, 1, 0, accepted);

    QCOMPARE(board.peg(0).size(), 100);
    // A peg has 101 slots. When disk 99 returns to slot 99, its closing -1 goes into slot 100, the
    // highest index there is.
    QCOMPARE(board.slot(0, 100), -1); // the last slot, never beyond it
    QCOMPARE(board.slot(1, 0), -1);
    QCOMPARE(board.slot(2, 0), -1);
}

void TestBoard::solve(int count, int from, int to,
                      const std::function<void(int, int, int)> &check)
{
    StandardSolution::play(count, from, to, [&](int source, int destination) {
        check(source, destination, window->ChangePart(source, destination));
        // A failed QCOMPARE or QVERIFY2 inside the callback returns from the callback alone, so
        // the test's failure state is what tells the player to stop.
        return !QTest::currentTestFailed();
    });
}

// The window is a widget and needs a full application object, which the guiless variant of this
// macro would not create.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
