// SPDX-License-Identifier: MIT
#include <QTest>

#include "pace.h"

// The player's pacing as pure arithmetic: no clock, no socket. Long
// delays are where a 32-bit count would wrap.
class TestPace : public QObject
{
    Q_OBJECT

private slots:
    void waits_data();
    void waits();
    void durations_data();
    void durations();
};

void TestPace::waits_data()
{
    QTest::addColumn<qint64>("delayMs");
    QTest::addColumn<bool>("restart"); // the datagram sent before was a restart
    QTest::addColumn<qint64>("waitNs");

    QTest::newRow("no delay: the floor") << qint64(0) << false << Pace::MinimumIntervalNs;
    QTest::newRow("no delay, after a restart") << qint64(0) << true << Pace::AfterRestartNs;
    QTest::newRow("300 ms") << qint64(300) << false << qint64(300000000);
    QTest::newRow("300 ms after a restart") << qint64(300) << true << qint64(300000000);
    // 2^32 microseconds are 71.58 minutes.
    QTest::newRow("just past 2^32 us") << qint64(4295000) << false << qint64(4295000) * 1000000;
    QTest::newRow("the longest delay") << qint64(2147483647) << false
                                       << qint64(2147483647) * 1000000;
}

void TestPace::waits()
{
    QFETCH(qint64, delayMs);
    QFETCH(bool, restart);
    QFETCH(qint64, waitNs);

    Pace pace(delayMs);
    QCOMPARE(pace.waitNs(0), qint64(0)); // the first datagram goes at once
    const qint64 sentAt = qint64(1) << 40;
    pace.sent(sentAt, restart);
    QCOMPARE(pace.waitNs(sentAt), waitNs);
    QCOMPARE(pace.waitNs(sentAt + waitNs / 2), waitNs - waitNs / 2);
    QCOMPARE(pace.waitNs(sentAt + waitNs), qint64(0));

    // What the sleep is given holds the whole wait.
    const timespec time = Pace::toTimespec(pace.waitNs(sentAt));
    QCOMPARE(qint64(time.tv_sec), waitNs / 1000000000);
    QCOMPARE(qint64(time.tv_nsec), waitNs % 1000000000);
}

void TestPace::durations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clock");

    QTest::newRow("seconds") << 42.4 << "42 s" << "0:42";
    QTest::newRow("minutes") << 200.0 << "3 min 20 s" << "3:20";
    QTest::newRow("hours") << 3 * 3600.0 + 34 * 60 + 45 << "3 h 34 min" << "3:34:45";
    QTest::newRow("solve 20 at 300 ms") << 1048575 * 0.3 << "3 days 15 h" << "3 days 15:22:52";
    QTest::newRow("one day") << 86400.0 << "1 day 0 h" << "1 day 0:00:00";
    QTest::newRow("solve 40 at 1 ms") << 1099511627775 * 0.001 << "34.8 years"
                                      << "12725 days 19:53:47";
}

void TestPace::durations()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QFETCH(QString, clock);
    QCOMPARE(Pace::durationText(seconds), text);
    QCOMPARE(Pace::clockText(seconds), clock);
}

QTEST_GUILESS_MAIN(TestPace)
#include "tst_pace.moc"
