// SPDX-License-Identifier: MIT
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include "guardedprocess.h"
#include "protocol.h"

// Port-bound tests run in network namespaces of their own: a towers
// window open beside them (here a socket bound as the window binds, in
// this test's namespace, the one around theirs) keeps receiving what is
// sent to it and nothing else, while they bind the port and send to it.
class TestIsolation : public QObject
{
    Q_OBJECT

private slots:
    void userWindowUntouched_data();
    void userWindowUntouched();
};

namespace {

// What has arrived so far, added to `received`; returns how much that is.
int receiveAll(QUdpSocket *socket, QList<QByteArray> *received)
{
    while (socket->hasPendingDatagrams()) {
        QByteArray datagram(int(socket->pendingDatagramSize()), '\0');
        socket->readDatagram(datagram.data(), datagram.size());
        received->append(datagram);
    }
    return int(received->size());
}

} // namespace

void TestIsolation::userWindowUntouched_data()
{
    QTest::addColumn<QStringList>("tests");

    // The real program, sending and bound; the window in the process,
    // bound; both at once.
    QTest::newRow("the real program under Xvfb, and the window in the process")
            << QStringList{ QStringLiteral(REMOTE_TEST), QStringLiteral(BOARD_TEST) };
}

void TestIsolation::userWindowUntouched()
{
    QFETCH(QStringList, tests);

    GuardedProcess probe;
    probe.start(QStringLiteral(ISOLATED), { QStringLiteral("--probe") });
    QVERIFY(probe.waitForFinished(10000));
    if (probe.exitCode() != 0)
        QSKIP("no network namespace can be made here: the port-bound tests run one at a time "
              "on this machine's own network, and would take an open window's datagrams");

    QUdpSocket window;
    QVERIFY(window.bind(QHostAddress::AnyIPv4, Protocol::Port, QUdpSocket::ShareAddress));

    std::vector<std::unique_ptr<GuardedProcess>> runs;
    for (const QString &test : tests) {
        auto run = std::make_unique<GuardedProcess>();
        run->setProcessChannelMode(QProcess::MergedChannels);
        QStringList command{ QStringLiteral(LOCK_FILE) };
        if (test == QLatin1String(REMOTE_TEST))
            command << QStringLiteral(XVFB);
        command << test;
        run->start(QStringLiteral(ISOLATED), command);
        QVERIFY2(run->waitForStartedSafely(), qPrintable(run->failure()));
        runs.push_back(std::move(run));
    }

    // A datagram every 20 ms for as long as they run, read as it comes:
    // the socket's buffer holds only some 256.
    QUdpSocket sender;
    QList<QByteArray> sent;
    QList<QByteArray> received;
    const auto running = [&runs] {
        for (const auto &run : runs)
            if (run->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    // Bounded by a time well inside the test's own limit rather than by a
    // count of sends: under an emulator on a loaded machine tst_remote
    // alone takes over a minute, natively a few seconds.
    const int RunSeconds = 240;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < RunSeconds * 50 && running() && clock.elapsed() < RunSeconds * 1000; ++i) {
        const QByteArray datagram = "own " + QByteArray::number(i);
        QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, Protocol::Port),
                 qint64(datagram.size()));
        sent.append(datagram);
        receiveAll(&window, &received);
        for (const auto &run : runs)
            run->waitForFinished(run->state() == QProcess::NotRunning ? 0 : 20 / int(runs.size()));
    }
    for (const auto &run : runs)
        QVERIFY2(run->state() == QProcess::NotRunning || run->waitForFinished(10000),
                 qPrintable(QStringLiteral("%1 still runs after %2 s")
                                    .arg(run->arguments().constLast())
                                    .arg(clock.elapsed() / 1000)));

    QTRY_COMPARE_WITH_TIMEOUT(receiveAll(&window, &received), sent.size(), 2000);
    QCOMPARE(received, sent);
    // And they passed, on a loopback of their own.
    for (const auto &run : runs)
        QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0,
                 run->readAll().constData());
}

QTEST_GUILESS_MAIN(TestIsolation)
#include "tst_isolation.moc"
