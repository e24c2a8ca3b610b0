#include <QGraphicsRectItem>
#include <QTest>
#include <QThread>

#include <memory>

#include "datagramsender.h"
#include "hanoi.h"
#include "hanoiinspector.h"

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
// with its log messages caught as the toolkit hands them out.
class TestReceiver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandWaitingBeforeTheEventLoop();
    void everyLineIsOneDebugMessage();

private:
    QStringList texts() const;

    QtMessageHandler previousHandler = nullptr;
};

void TestReceiver::init()
{
    messages.clear();
    previousHandler = qInstallMessageHandler(recordMessage);
}

void TestReceiver::cleanup()
{
    qInstallMessageHandler(previousHandler);
}

QStringList TestReceiver::texts() const
{
    QStringList result;
    for (const Message &message : messages)
        result.append(message.text);
    return result;
}

void TestReceiver::commandWaitingBeforeTheEventLoop()
{
    auto window = std::make_unique<Hanoi>();
    DatagramSender sender;
    QVERIFY(sender.send("MV02"));
    // Nothing happens until the event loop runs.
    QThread::msleep(50);
    QVERIFY(messages.isEmpty());
    const HanoiInspector board(*window);
    QCOMPARE(board.peg(2), QList<int>());

    QTRY_COMPARE(texts(), QStringList{ "MV02 Move a disk from 0 to 2 " });
    QCOMPARE(board.peg(2), QList<int>{ 6 });
    QCOMPARE(board.piece(6).item->transform(),
             QTransform::fromTranslate(150 - 0.5 * board.piece(6).width, 0));
}

void TestReceiver::everyLineIsOneDebugMessage()
{
    auto window = std::make_unique<Hanoi>();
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

QTEST_MAIN(TestReceiver)
#include "tst_receiver.moc"
