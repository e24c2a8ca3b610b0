// SPDX-License-Identifier: MIT
#include <QTest>

#include "carryout.h"
#include "command.h"
#include "hanoi.h"
#include "protocol.h"

// The window's own operations, one at a time, on a window that is never
// shown: commands carried out as the receive pass carries them out (the
// move rule with the layout pass, the restart) and the decoder. Each
// command is followed by a turn of the event loop, where the scene does
// the rest of its work; its log line goes to a handler that drops it.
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

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

} // namespace

void BenchBoard::initTestCase()
{
    window = new Hanoi;
    qInstallMessageHandler(dropMessage);
}

void BenchBoard::cleanupTestCase()
{
    delete window;
}

void BenchBoard::move_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("7 disks") << 7;
    QTest::newRow("100 disks") << Protocol::MaxDisks;
}

void BenchBoard::move()
{
    QFETCH(int, count);
    carryOut(*window, Command::decode(Command::restart(count)));
    // All six peg pairs in turn: accepted and refused moves mixed, as a
    // player that explores would send them.
    QList<Command> moves;
    for (const auto &pair : { qMakePair(0, 1), qMakePair(0, 2), qMakePair(1, 2),
                              qMakePair(1, 0), qMakePair(2, 0), qMakePair(2, 1) }) {
        moves.append(Command::decode(Command::move(pair.first, pair.second)));
    }
    int i = 0;
    QBENCHMARK {
        carryOut(*window, moves[i]);
        i = (i + 1) % moves.size();
        // The scene finishes its bookkeeping in the event loop, as it does
        // in the program between passes.
        QCoreApplication::processEvents();
    }
}

void BenchBoard::restart()
{
    const Command restart = Command::decode(Command::restart(Protocol::MaxDisks));
    QBENCHMARK {
        carryOut(*window, restart);
        QCoreApplication::processEvents();
    }
}

void BenchBoard::decode_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("move") << Command::move(0, 2);
    QTest::newRow("restart") << Command::restart(Protocol::MaxDisks);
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
