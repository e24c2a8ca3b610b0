// SPDX-License-Identifier: MIT
#include <QTest>

#include "boardmodel.h"
#include "standardsolution.h"

using Disks = QList<int>;
// Plays tabled moves on the board model and compares the answers and the resulting pegs, then lets
// the standard solution drive the same model through a callback. The callback receives each move,
// and its return value decides whether the solution goes on. The metatype declaration lets lists
// of move results be stored in table columns.
Q_DECLARE_METATYPE(BoardModel::MoveResult)

// The senders' model of the rules, and the standard solution that the
// player sends and the tests play.
class TestBoardModel : public QObject
{
    Q_OBJECT

private slots:
    void moves_data();
    void moves();
    void restartReplacesTheGame();
    void standardSolution_data();
    void standardSolution();
    void solutionStopsWhenAsked();
};

void TestBoardModel::moves_data()
{
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QList<BoardModel::MoveResult>>("results");
    QTest::addColumn<QList<Disks>>("pegs");
    QTest::addColumn<bool>("solved");

    using R = QList<BoardModel::MoveResult>;
    // Qt 5's QList has no constructor that fills it with copies, so a QVector is filled and
    // converted.
    const R sevenMoved = QVector<BoardModel::MoveResult>(7, BoardModel::Moved).toList();
    // Disk 0 is the widest. The first move puts disk 2 on peg 2; the second would put disk 1 on
    // top of it and is refused, which leaves { 0, 1 } behind.
    QTest::newRow("onto a narrower disk")
            << QStringList{ "02", "02" } << R{ BoardModel::Moved, BoardModel::OntoNarrower }
            << QList<Disks>{ { 0, 1 }, {}, { 2 } } << false;
    QTest::newRow("from an empty peg") << QStringList{ "10", "21" }
                                       << R{ BoardModel::SourceEmpty, BoardModel::SourceEmpty }
                                       << QList<Disks>{ { 0, 1, 2 }, {}, {} } << false;
    // Peg 1 is empty, yet the answer is SamePeg and not SourceEmpty: equal pegs take precedence.
    QTest::newRow("onto its own peg, full and empty")
            << QStringList{ "00", "11" } << R{ BoardModel::SamePeg, BoardModel::SamePeg }
            << QList<Disks>{ { 0, 1, 2 }, {}, {} } << false;
    QTest::newRow("solved")
            << QStringList{ "02", "01", "21", "02", "10", "12", "02" }
            << sevenMoved << QList<Disks>{ {}, {}, { 0, 1, 2 } } << true;
    QTest::newRow("all on the middle peg is not solved")
            << QStringList{ "01", "02", "12", "01", "20", "21", "01" }
            << sevenMoved << QList<Disks>{ {}, { 0, 1, 2 }, {} } << false;
}

void TestBoardModel::moves()
{
    QFETCH(QStringList, moves);
    QFETCH(QList<BoardModel::MoveResult>, results);
    QFETCH(QList<Disks>, pegs);
    QFETCH(bool, solved);

    BoardModel board(3);
    for (int i = 0; i < moves.size(); ++i) {
        const int source = moves[i][0].digitValue();
        const int destination = moves[i][1].digitValue();
        // Asked first, the board answers the same and stays as it was.
        const BoardModel before = board;
        QCOMPARE(board.tryMove(source, destination), results[i]);
        for (int p = 0; p < 3; ++p)
            QCOMPARE(board.peg(p), before.peg(p));
        // A refused move leaves the pegs alone, so the next step of the row starts from the same
        // position.
        QCOMPARE(board.move(source, destination), results[i]);
    }
    for (int p = 0; p < 3; ++p)
        QCOMPARE(board.peg(p), pegs[p]);
    QCOMPARE(board.isSolved(), solved);
}

void TestBoardModel::restartReplacesTheGame()
{
    BoardModel board;
    QCOMPARE(board.disks(), 7);
    // Puts a disk on peg 2 first, so that the restart has something to clear there.
    QCOMPARE(board.move(0, 2), BoardModel::Moved);
    board.restart(1);
    QCOMPARE(board.peg(0), Disks{ 0 });
    QCOMPARE(board.peg(2), Disks());
    QCOMPARE(board.move(0, 2), BoardModel::Moved);
    QVERIFY(board.isSolved());
}

void TestBoardModel::standardSolution_data()
{
    QTest::addColumn<int>("disks");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("1 disk") << 1 << 0 << 2;
    QTest::newRow("2 disks") << 2 << 0 << 2;
    QTest::newRow("7 disks") << 7 << 0 << 2;
    QTest::newRow("12 disks") << 12 << 0 << 2;
    QTest::newRow("5 disks, to the middle") << 5 << 0 << 1;
}

void TestBoardModel::standardSolution()
{
    QFETCH(int, disks);
    QFETCH(int, from);
    QFETCH(int, to);

    BoardModel board(disks);
    int moves = 0;
    // A refused move returns false, which ends the play and makes it return false, so one illegal
    // move fails the test.
    QVERIFY(StandardSolution::play(disks, from, to, [&](int source, int destination) {
        ++moves;
        return board.move(source, destination) == BoardModel::Moved;
    }));
    // Seven disks take 2^7 - 1 = 127 moves.
    QCOMPARE(moves, (1 << disks) - 1);
    QCOMPARE(StandardSolution::moveCount(disks), double(moves));
    QCOMPARE(board.peg(to).size(), disks);
}

void TestBoardModel::solutionStopsWhenAsked()
{
    QList<QPair<int, int>> moves;
    // 2^100 - 1 moves could never be played out. The callback returns false on its third call, and
    // exactly three recorded moves show that it is not called again.
    QVERIFY(!StandardSolution::play(100, 0, 2, [&](int source, int destination) {
        moves.append({ source, destination });
        return moves.size() < 3;
    }));
    // 100 disks, an even number: the smallest disk goes to the middle first.
    const QList<QPair<int, int>> first{ { 0, 1 }, { 0, 2 }, { 1, 2 } };
    QCOMPARE(moves, first);
    // The number needs 100 bits and a double holds 53, so both sides round to 2^100.
    QCOMPARE(StandardSolution::moveCount(100), 1267650600228229401496703205375.0);
}

QTEST_APPLESS_MAIN(TestBoardModel)
#include "tst_boardmodel.moc"
