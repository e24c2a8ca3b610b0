// SPDX-License-Identifier: MIT
#include <QTest>

#include "guardedprocess.h"

// A child the harness believes started but whose pid is not above 0 (as
// under a broken emulator) is never signalled: kill(-1) or kill(0) would
// reach every process of the user or of the test's own group.
class TestGuardedProcess : public QObject
{
    Q_OBJECT

private slots:
    void neverSignalsABadPid_data();
    void neverSignalsABadPid();
    void stopsARealChild();
};

namespace {

// Reports itself running without a process behind it: pid 0.
class PretendStarted : public GuardedProcess
{
public:
    void pretendRunning() { setProcessState(QProcess::Running); }
};

} // namespace

void TestGuardedProcess::neverSignalsABadPid_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("stop: terminate, then kill") << 0;
    QTest::newRow("kill") << 1;
    QTest::newRow("destroyed while running") << 2;
}

void TestGuardedProcess::neverSignalsABadPid()
{
    QFETCH(int, action);

    auto process = std::make_unique<PretendStarted>();
    process->setProgram(QStringLiteral("pretend"));
    process->pretendRunning();
    QCOMPARE(process->processId(), qint64(0));
    QTest::ignoreMessage(QtCriticalMsg,
                         "pretend was reported started with pid 0: not signalled, let go of "
                         "(a broken emulator?)");
    switch (action) {
    case 0:
        QVERIFY(!process->stop(100));
        break;
    case 1:
        QVERIFY(!process->killSafely(100));
        break;
    default:
        process.reset(); // QProcess's own destructor would kill it
        return;
    }
    QVERIFY(process->failure().contains(QLatin1String("not signalled")));
    // Let go of: QProcess itself will not signal it either.
    QCOMPARE(process->state(), QProcess::NotRunning);
}

void TestGuardedProcess::stopsARealChild()
{
    GuardedProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    QVERIFY2(sleeper.waitForStartedSafely(), qPrintable(sleeper.failure()));
    QVERIFY(sleeper.processId() > 0);
    QVERIFY(sleeper.stop());
    QCOMPARE(sleeper.exitStatus(), QProcess::CrashExit); // ended by SIGTERM
}

QTEST_GUILESS_MAIN(TestGuardedProcess)
#include "tst_guardedprocess.moc"
