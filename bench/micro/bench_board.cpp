#include <QTest>

#include "command.h"
#include "hanoi.h"

// The window's own operations, one at a time, on a window that is never
// shown: the rule and the layout pass, the restart, and the decoder. Each
// operation is followed by a turn of the event loop, where the scene does
// the rest of its work.
class BenchBoard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void move_data();
    void move();
    void restart();
    void decode_data();
    void decode();

private:
    Hanoi *window = nullptr;
};

void BenchBoard::initTestCase()
{
    window = new Hanoi;
}

void BenchBoard::cleanupTestCase()
{
    delete window;
}

void BenchBoard::move_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("7 disks") << 7;
    QTest::newRow("100 disks") << 100;
}

void BenchBoard::move()
{
    QFETCH(int, count);
    window->Init(count);
    window->DrawGame();
    // All six peg pairs in turn: accepted and refused moves mixed, as a
    // player that explores would send them.
    static const int pairs[6][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 }, { 1, 0 }, { 2, 0 }, { 2, 1 } };
    int i = 0;
    QBENCHMARK {
        window->MovePart(pairs[i][0], pairs[i][1]);
        i = (i + 1) % 6;
        // The scene finishes its bookkeeping in the event loop, as it does
        // in the program between passes.
        QCoreApplication::processEvents();
    }
}

void BenchBoard::restart()
{
    QBENCHMARK {
        window->Init(100);
        window->DrawGame();
        QCoreApplication::processEvents();
    }
}

void BenchBoard::decode_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("move") << QByteArray("MV02");
    QTest::newRow("restart") << QByteArray("RE100");
    QTest::newRow("junk") << QByteArray("\x17\x99junkjunk");
}

void BenchBoard::decode()
{
    QFETCH(QByteArray, datagram);
    QBENCHMARK {
        const Command command = Command::decode(datagram.constData(), datagram.size());
        Q_UNUSED(command);
    }
}

QTEST_MAIN(BenchBoard)
#include "bench_board.moc"
