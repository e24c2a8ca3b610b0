// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <sys/socket.h>

#include "command.h"
#include "hanoi.h"
#include "hanoiinspector.h"
#include "procfs.h"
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
    void fullPass();

private:
    Hanoi *window = nullptr;
};

namespace {

int messageCount = 0;

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++messageCount;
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

// One receive pass that reaches its bound: MaxDatagramsPerPass accepted
// moves queued on the window's socket, read, carried out and logged in one
// call of the slot, the way a flood meets the window. The median of five.
void BenchBoard::fullPass()
{
    const int bound = Hanoi::MaxDatagramsPerPass;
    carryOut(*window, Command::decode(Command::restart(Protocol::StartingDisks)));
    QCoreApplication::processEvents();
    const int fd = int(HanoiInspector(*window).socket()->socketDescriptor());
    const int room = 32 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);

    QUdpSocket sender;
    const QByteArray there = Command::move(0, 1);
    const QByteArray back = Command::move(1, 0);
    QList<double> times;
    for (int round = 0; round < 5; ++round) {
        const qint64 dropsBefore = ProcFs::udpReceiveBufferErrors();
        for (int i = 0; i < bound; ++i)
            sender.writeDatagram(i % 2 ? back : there, QHostAddress::LocalHost, Protocol::Port);
        if (ProcFs::udpReceiveBufferErrors() != dropsBefore)
            QSKIP("the receive buffer cannot hold a full pass here: run as root");
        messageCount = 0;
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(window, "processPendingDatagrams", Qt::DirectConnection);
        times.append(clock.nsecsElapsed() / 1e6);
        QCOMPARE(messageCount, bound);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    QTest::setBenchmarkResult(times[times.size() / 2], QTest::WalltimeMilliseconds);
}

QTEST_MAIN(BenchBoard)
#include "bench_board.moc"
