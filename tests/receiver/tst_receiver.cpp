// SPDX-License-Identifier: MIT
#include <QGraphicsRectItem>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <memory>
#include <sys/socket.h>

#include "datagramsender.h"
#include "hanoi.h"
#include "hanoiinspector.h"
#include "procfs.h"

namespace {

struct Message {
    QtMsgType type;
    QString text;
};
QList<Message> messages;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    messages.append(Message{ type, text });
}

} // namespace

// The window's receiver in this process, fed real datagrams on loopback,
// with its log messages caught as the toolkit hands them out. Where the
// passes matter, the test calls the slot itself, one receive pass at a
// time, with the event loop never running in between.
class TestReceiver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandWaitingBeforeTheEventLoop();
    void everyLineIsOneDebugMessage();
    void passesEndWhereTheRulesSay();
    void passEndsAtItsBound();

private:
    // One receive pass; returns the lines it wrote.
    QStringList pass();
    QStringList texts() const;
    bool stillWaiting() const;

    std::unique_ptr<Hanoi> window;
    QtMessageHandler previousHandler = nullptr;
};

void TestReceiver::init()
{
    messages.clear();
    previousHandler = qInstallMessageHandler(recordMessage);
    window = std::make_unique<Hanoi>();
}

void TestReceiver::cleanup()
{
    window.reset();
    qInstallMessageHandler(previousHandler);
}

QStringList TestReceiver::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result.append(message.text);
    return result;
}

QStringList TestReceiver::pass()
{
    messages.clear();
    QMetaObject::invokeMethod(window.get(), "processPendingDatagrams", Qt::DirectConnection);
    return texts();
}

bool TestReceiver::stillWaiting() const
{
    return HanoiInspector(*window).socket()->hasPendingDatagrams();
}

void TestReceiver::commandWaitingBeforeTheEventLoop()
{
    DatagramSender sender;
    QVERIFY(sender.send("MV02"));
    // Nothing happens until the event loop runs.
    QThread::msleep(50);
    QVERIFY(messages.isEmpty());
    const HanoiInspector board(*window);
    QCOMPARE(board.peg(2), QList<int>());

    QTRY_COMPARE(texts(), QStringList{ "MV02 Move a disk from 0 to 2 " });
    QCOMPARE(board.peg(2), QList<int>{ 6 });
    const QGraphicsRectItem *moved = board.piece(6).item;
    QCOMPARE(moved->mapRectToScene(moved->rect()).normalized().center(), QPointF(150, -9));
}

void TestReceiver::everyLineIsOneDebugMessage()
{
    DatagramSender sender;
    QVERIFY(sender.send({ "RE2", "MV01", "MV01", "junk", "MV12\n", "MV0" }));
    QVERIFY(sender.send("MV21"));
    const QStringList expected{ "RE2 Restart the game with 2 Disk(s) ",
                                "MV01 Move a disk from 0 to 1 ", "Error while moving ",
                                "MV12\n Move a disk from 1 to 2 ",
                                "MV21 Move a disk from 2 to 1 " };
    QTRY_COMPARE(texts(), expected);
    for (const Message &message : messages)
        QCOMPARE(message.type, QtDebugMsg);
}

void TestReceiver::passesEndWhereTheRulesSay()
{
    DatagramSender sender;
    QVERIFY(sender.send({ "", "R", "M", "RE3", "MV02", "RE4", "MV9", "MV01" }));
    const HanoiInspector board(*window);

    // Datagrams that are no command do not end a pass; a restart ends its
    // pass, with the new board already laid out.
    QCOMPARE(pass(), QStringList{ "RE3 Restart the game with 3 Disk(s) " });
    QVERIFY(stillWaiting());
    QCOMPARE(board.peg(0), (QList<int>{ 0, 1, 2 }));
    const QGraphicsRectItem *bottom = board.piece(0).item;
    QCOMPARE(bottom->mapRectToScene(bottom->rect()).normalized(), QRectF(-220, -43, 140, 43));

    // A move does not; the restart after it does.
    QCOMPARE(pass(), (QStringList{ "MV02 Move a disk from 0 to 2 ",
                                   "RE4 Restart the game with 4 Disk(s) " }));
    QVERIFY(stillWaiting());

    // A bad peg digit ends its pass without a line.
    QCOMPARE(pass(), QStringList());
    QVERIFY(stillWaiting());
    QCOMPARE(board.peg(0), (QList<int>{ 0, 1, 2, 3 }));

    QCOMPARE(pass(), QStringList{ "MV01 Move a disk from 0 to 1 " });
    QVERIFY(!stillWaiting());
    QCOMPARE(pass(), QStringList());
    QCOMPARE(board.peg(1), QList<int>{ 3 });
}

void TestReceiver::passEndsAtItsBound()
{
    const int Bound = Hanoi::MaxDatagramsPerPass;
    const int Queued = Bound + 88;

    // The kernel's default buffer holds fewer datagrams than the test
    // queues; make room (as root the limit does not apply). A smaller
    // burst cannot prove the bound: only a queue longer than the bound can
    // show that a pass stops at it.
    const int fd = int(HanoiInspector(*window).socket()->socketDescriptor());
    const int room = 32 << 20;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);

    // Moves that are all accepted, each line naming its place in the queue.
    QList<QByteArray> datagrams;
    QStringList lines;
    for (int i = 0; i < Queued; ++i) {
        const QByteArray move = i % 2 ? "MV10" : "MV01";
        datagrams.append(move + QByteArray::number(100000 + i));
        lines.append(QStringLiteral("%1 Move a disk from %2 to %3 ")
                             .arg(QString::fromLatin1(datagrams.last()))
                             .arg(i % 2)
                             .arg(1 - i % 2));
    }
    const qint64 dropsBefore = ProcFs::udpReceiveBufferErrors();
    DatagramSender sender;
    QVERIFY(sender.send(datagrams));
    if (ProcFs::udpReceiveBufferErrors() != dropsBefore)
        QSKIP("the kernel dropped datagrams: the queue needs a receive buffer past "
              "net.core.rmem_max, which only CAP_NET_ADMIN in the first user namespace may "
              "pass (SO_RCVBUFFORCE; a user namespace of the test's own does not give it). "
              "Run as root, or with net.core.rmem_max of 2097152 or more");

    QCOMPARE(pass(), lines.mid(0, Bound));
    QVERIFY(stillWaiting());
    QCOMPARE(pass(), lines.mid(Bound));
    QVERIFY(!stillWaiting());
}

QTEST_MAIN(TestReceiver)
#include "tst_receiver.moc"
