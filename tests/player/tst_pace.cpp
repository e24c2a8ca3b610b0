// SPDX-License-Identifier: MIT
#include <QPointF>
#include <QTest>

#include "pace.h"
#include "rate.h"

// The player's pacing as pure arithmetic: no clock, no socket. Long
// delays are where a 32-bit count would wrap.
class TestPace : public QObject
{
    Q_OBJECT

private slots:
    void waits_data();
    void waits();
    void schedule_data();
    void schedule();
    void durations_data();
    void durations();
    void timeLeft_data();
    void timeLeft();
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

void TestPace::schedule_data()
{
    // When the second datagram went, and when the third may go: each
    // datagram is sent at least as late as the pace allows.
    QTest::addColumn<qint64>("secondNs");
    QTest::addColumn<qint64>("thirdNs");

    const qint64 interval = Pace::MinimumIntervalNs; // --delay 0
    QTest::newRow("on time") << interval << 2 * interval;
    // The sleep and the system call make every datagram a little late:
    // counted from when each went, 5,000 a second would be 3,000.
    QTest::newRow("a little late: the schedule holds")
            << interval + interval / 2 << 2 * interval;
    QTest::newRow("late by most of an interval: the schedule holds")
            << 2 * interval - 1 << 2 * interval;
    // A producer that kept it waiting is not caught up with in a burst.
    QTest::newRow("late by an interval or more: from now on")
            << 2 * interval << 3 * interval;
    QTest::newRow("a slow producer: from now on") << 50 * interval << 51 * interval;
}

void TestPace::schedule()
{
    QFETCH(qint64, secondNs);
    QFETCH(qint64, thirdNs);

    Pace pace(0);
    const qint64 first = Pace::MinimumIntervalNs * 1000;
    pace.sent(first, false);
    QCOMPARE(pace.waitNs(first), Pace::MinimumIntervalNs);
    pace.sent(first + secondNs, false);
    QCOMPARE(pace.waitNs(first + secondNs), thirdNs - secondNs);

    // A restart's rebuild is waited for in full, however late it went.
    pace.sent(first + thirdNs + Pace::MinimumIntervalNs / 2, true);
    QCOMPARE(pace.waitNs(first + thirdNs + Pace::MinimumIntervalNs / 2), Pace::AfterRestartNs);
}

void TestPace::timeLeft_data()
{
    // Samples of a run (seconds, commands sent by then), and the time
    // 1,000 more commands take at --delay 0.
    QTest::addColumn<QList<QPointF>>("samples");
    QTest::addColumn<double>("seconds");

    QTest::newRow("no rate yet: the pace's") << QList<QPointF>{ { 0.1, 500 } }
                                            << 0.2;
    QTest::newRow("a tenth of a second is no rate yet")
            << QList<QPointF>{ { 0.0, 0 }, { 0.1, 300 } } << 0.2;
    QTest::newRow("3,200 a second measured, not the 5,000 of the pace")
            << QList<QPointF>{ { 0.0, 0 }, { 1.0, 3200 }, { 2.0, 6400 } }
            << 1000 / 3200.0;
    // A run that stood still for a while and goes on at its rate again:
    // its last seconds say what the rest takes.
    QTest::newRow("the last seconds count, not a stop long ago")
            << QList<QPointF>{ { 0.0, 0 },     { 10.0, 0 },     { 20.0, 1000 },
                                             { 21.0, 2000 }, { 22.0, 3000 }, { 23.0, 4000 } }
            << 1.0;
}

void TestPace::timeLeft()
{
    QFETCH(QList<QPointF>, samples);
    QFETCH(double, seconds);

    Rate rate;
    for (const auto &sample : samples)
        rate.sample(qint64(sample.x() * 1e9), sample.y());
    QCOMPARE(rate.secondsFor(1000, Pace(0).intervalNs()), seconds);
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
