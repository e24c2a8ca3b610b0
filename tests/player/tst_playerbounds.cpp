// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "programenvironment.h"

// The bounds towers-play test sets on a solver, as the kernel holds the
// solver's process to them, and the bound that ended a run said as the
// run's reason. The real player, the real window, solvers written here.
class TestPlayerBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void heldByTheKernel_data();
    void heldByTheKernel();
    void endedByABound_data();
    void endedByABound();
    void refusedValues_data();
    void refusedValues();

private:
    // towers-play test with `options`, then -- and `solver` from this
    // test's folder; its output and error together.
    QByteArray test(const QStringList &options, const QString &solver, int *status) const;
    void writeScript(const QString &name, const QByteArray &text);

    QTemporaryDir scripts;
};

namespace {

// Far beyond a run's second: reached only by a hang.
const int Hang = 60000;

} // namespace

void TestPlayerBounds::initTestCase()
{
    QVERIFY(scripts.isValid());
    // The kernel's own account of the solver's limits, those of its bounds
    // alone: a failed run shows the last ten lines it printed.
    writeScript("limits.sh", "#!/bin/sh\ngrep -E '^Max (core|file size|processes|open|address)' "
                             "/proc/self/limits\n");
    // dd takes SIGXFSZ as the kernel sends it: it ends the writer.
    writeScript("bigfile.sh", "#!/bin/sh\nexec dd if=/dev/zero of=\"$(dirname \"$0\")/big\" "
                              "bs=64k count=64 2>/dev/null\n");
    // Python ignores SIGXFSZ: its write fails, and it goes on.
    writeScript("bigfile.py", "#!/usr/bin/env python3\n"
                              "import os, tempfile\n"
                              "try:\n"
                              "    with tempfile.TemporaryFile() as f: f.write(b'x' * (4 << 20))\n"
                              "except OSError as e:\n"
                              "    print(e)\n");
}

void TestPlayerBounds::writeScript(const QString &name, const QByteArray &text)
{
    QFile file(scripts.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
    QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeOther
                                | QFile::ReadOther));
}

QByteArray TestPlayerBounds::test(const QStringList &options, const QString &solver,
                                  int *status) const
{
    QProcess process;
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ProgramEnvironment::player(),
                  QStringList{ "test", "--window", ProgramEnvironment::program(), "--disks", "1",
                               "--timeout", "20", "--keep-output" }
                          + options + QStringList{ "--", scripts.filePath(solver) });
    process.closeWriteChannel();
    if (!process.waitForFinished(Hang))
        return "towers-play did not end";
    *status = process.exitCode();
    return process.readAll();
}

// What /proc/self/limits says of the solver's own process: the line of
// each bound, its soft and hard limits alike.
void TestPlayerBounds::heldByTheKernel_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("limit");

    QTest::newRow("the defaults: 1 GiB of address space")
            << QStringList() << QByteArray("Max address space         1073741824           1073741824");
    QTest::newRow("the defaults: 64 MiB a file")
            << QStringList() << QByteArray("Max file size             67108864             67108864");
    QTest::newRow("the defaults: 1024 open files")
            << QStringList() << QByteArray("Max open files            1024                 1024");
    QTest::newRow("the defaults: 256 processes")
            << QStringList() << QByteArray("Max processes             256                  256");
    QTest::newRow("no core dumps")
            << QStringList() << QByteArray("Max core file size        0                    0");
    QTest::newRow("--memory 512M")
            << QStringList{ "--memory", "512M" }
            << QByteArray("Max address space         536870912            536870912");
    QTest::newRow("--disk 3MiB")
            << QStringList{ "--disk", "3MiB" }
            << QByteArray("Max file size             3145728              3145728");
    QTest::newRow("--files 40")
            << QStringList{ "--files", "40" }
            << QByteArray("Max open files            40                   40");
    QTest::newRow("--processes 30")
            << QStringList{ "--processes", "30" }
            << QByteArray("Max processes             30                   30");
}

void TestPlayerBounds::heldByTheKernel()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, limit);

    int status = -1;
    const QByteArray output = test(options, QStringLiteral("limits.sh"), &status);
    QVERIFY2(output.contains(limit), output.constData());
    QCOMPARE(status, 1); // it plays nothing
}

// The bound said as the reason where the kernel tells it ended the
// solver, and the solver's own end where it only refused a call.
void TestPlayerBounds::endedByABound_data()
{
    QTest::addColumn<QString>("solver");
    QTest::addColumn<QByteArray>("reason");

    QTest::newRow("a file past --disk ends a writer that takes SIGXFSZ")
            << "bigfile.sh"
            << QByteArray("failed: the solver was ended: it wrote more than 1 MiB (--disk); ");
    QTest::newRow("a writer that ignores SIGXFSZ is refused the write, and goes on")
            << "bigfile.py" << QByteArray("failed: the window logged nothing");
}

void TestPlayerBounds::endedByABound()
{
    QFETCH(QString, solver);
    QFETCH(QByteArray, reason);

    int status = -1;
    const QByteArray output = test({ "--disk", "1M" }, solver, &status);
    QVERIFY2(output.contains(", 1 disk: " + reason), output.constData());
    QCOMPARE(status, 1);
}

void TestPlayerBounds::refusedValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("a size with an unknown unit")
            << QStringList{ "--memory", "12Q" }
            << QByteArray("towers-play: '12Q' is not a size, such as 512M or 1G (--memory)\n");
    QTest::newRow("no byte at all")
            << QStringList{ "--disk", "0" }
            << QByteArray("towers-play: '0' is not a size, such as 64M or 1G (--disk)\n");
    QTest::newRow("no process at all")
            << QStringList{ "--processes", "0" }
            << QByteArray("towers-play: '0' is not a count of processes, 1 or more (--processes)\n");
    QTest::newRow("a count that is no number")
            << QStringList{ "--files", "many" }
            << QByteArray("towers-play: 'many' is not a count of files, 1 or more (--files)\n");
}

void TestPlayerBounds::refusedValues()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, error);

    int status = -1;
    QCOMPARE(test(options, QStringLiteral("limits.sh"), &status), error);
    QCOMPARE(status, 2);
}

QTEST_GUILESS_MAIN(TestPlayerBounds)
#include "tst_playerbounds.moc"
