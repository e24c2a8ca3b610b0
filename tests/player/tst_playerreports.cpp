// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "procfs.h"
#include "programenvironment.h"

// Where towers-play grade writes its reports: at the path given and
// nowhere else, whatever is put there, and never a report lost in silence.
// The real player, the real window and a real solver; the full disk a
// real tmpfs in a mount namespace of the test's own.
class TestPlayerReports : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void atThePath_data();
    void atThePath();
    void linkPutThereDuringTheRun();
    void fullDisk_data();
    void fullDisk();

private:
    // Starts `command` in bash: $P the player, $W the window, $S a solver
    // that passes, $D this test's folder.
    void start(const QString &command, QProcess *process) const;
    static QByteArray read(const QString &path);

    QScopedPointer<QTemporaryDir> folder;
};

namespace {

const QString Elsewhere = QStringLiteral("elsewhere");
const QByteArray Untouched = "not a report\n";
const QByteArray Earlier = "the earlier report\n";
// Far beyond a run's few seconds: reached only by a hang.
const int Hang = 60000;

bool isReport(const QByteArray &bytes)
{
    return bytes.startsWith("{\"solver\"") || bytes.startsWith("<?xml");
}

} // namespace

void TestPlayerReports::init()
{
    folder.reset(new QTemporaryDir);
    QVERIFY(folder->isValid());
    QFile file(folder->filePath(Elsewhere));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(Untouched), Untouched.size());
}

void TestPlayerReports::start(const QString &command, QProcess *process) const
{
    QProcessEnvironment environment = ProgramEnvironment::environment(QDir::tempPath());
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("P"), ProgramEnvironment::player());
    environment.insert(QStringLiteral("W"), ProgramEnvironment::program());
    environment.insert(QStringLiteral("S"), QStringLiteral(EXAMPLES_DIR "/python/solve.py"));
    environment.insert(QStringLiteral("D"), folder->path());
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("bash"), { "-c", command });
    process->closeWriteChannel();
}

QByteArray TestPlayerReports::read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What is at the report's path before the runs: `made` by a shell line,
// then the report asked for there with `option`.
void TestPlayerReports::atThePath_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("made");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString link = QStringLiteral("ln -s \"$D/elsewhere\" \"$D/class\"");
    const QString linkRefused = QStringLiteral(
            "towers-play: cannot write the report to $D/class: it is a symbolic link, and a report "
            "is written where its path says, never through a link\n");
    const QString fifo = QStringLiteral("mkfifo \"$D/class\"");
    const QString fifoRefused =
            QStringLiteral("towers-play: cannot write $D/class: it is a pipe that no one reads\n");
    const QString earlier = QStringLiteral("printf 'the earlier report\\n' > \"$D/class\"");
    for (const QString &option : { QStringLiteral("--json"), QStringLiteral("--junit") }) {
        QTest::addRow("%s: a symbolic link to a file elsewhere is refused before the runs",
                      qPrintable(option))
                << option << link << 1 << linkRefused;
        QTest::addRow("%s: a pipe no one reads is refused at once", qPrintable(option))
                << option << fifo << 1 << fifoRefused;
        QTest::addRow("%s: an earlier report is replaced whole", qPrintable(option))
                << option << earlier << 0 << QString();
    }
}

void TestPlayerReports::atThePath()
{
    QFETCH(QString, option);
    QFETCH(QString, made);
    QFETCH(int, status);
    QFETCH(QString, error);

    QProcess process;
    start(made + QStringLiteral(" && exec \"$P\" grade --window \"$W\" %1 \"$D/class\" \"$S\"")
                         .arg(option),
          &process);
    QVERIFY2(process.waitForFinished(Hang), "towers-play waited on what is at the report's path");
    const QString path = folder->filePath(QStringLiteral("class"));
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             QString(error).replace(QLatin1String("$D"), folder->path()));
    QCOMPARE(process.exitCode(), status);
    QCOMPARE(read(folder->filePath(Elsewhere)), Untouched);
    const QFileInfo left(path);
    if (status == 0) {
        QVERIFY(!left.isSymLink());
        QVERIFY(isReport(read(path)));
    } else {
        QVERIFY2(left.isSymLink() || !left.isFile(), "what was at the path was replaced");
    }
}

// A link put at the path while the solver runs, as a solver that could
// reach the reports' folder would put one: the report replaces the link,
// and the file it named is left as it was.
void TestPlayerReports::linkPutThereDuringTheRun()
{
    QFile slow(folder->filePath(QStringLiteral("slow.sh")));
    QVERIFY(slow.open(QIODevice::WriteOnly));
    QVERIFY(slow.write("#!/bin/sh\nexec sleep 9.25\n") > 0);
    slow.close();
    QVERIFY(slow.setPermissions(slow.permissions() | QFile::ExeOwner | QFile::ExeOther));
    QProcess process;
    start(QStringLiteral("exec \"$P\" grade --window \"$W\" --timeout 3 --json \"$D/class.json\" "
                         "\"$D/slow.sh\""),
          &process);
    QVERIFY(process.waitForStarted());
    const QByteArray solver("sleep\0" "9.25\0", 11);
    bool running = false;
    for (int look = 0; look < 400 && !running; ++look) {
        for (const qint64 pid : ProcFs::descendants(process.processId()))
            running = running || read(QStringLiteral("/proc/%1/cmdline").arg(pid)) == solver;
        if (!running)
            QTest::qWait(25);
    }
    QVERIFY2(running, "the solver did not start within 10 s");
    const QString path = folder->filePath(QStringLiteral("class.json"));
    QVERIFY(QFile::link(folder->filePath(Elsewhere), path));
    QVERIFY(process.waitForFinished(Hang));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(read(folder->filePath(Elsewhere)), Untouched);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(isReport(read(path)));
}

// A disk with no room left for the report: the line names the file and
// the cause, the status says it failed, and the earlier report is kept.
void TestPlayerReports::fullDisk_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("json") << QStringLiteral("--json");
    QTest::newRow("junit") << QStringLiteral("--junit");
}

void TestPlayerReports::fullDisk()
{
    QFETCH(QString, option);
    if (geteuid() != 0)
        QSKIP("a full disk is a tmpfs mounted in a mount namespace of the test's own, which "
              "takes root");
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("full")));
    QProcess process;
    // The tmpfs goes with the namespace: what the path holds after the run
    // is told from inside it.
    start(QStringLiteral("unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs \"$D/full\" || exit 99; "
                         "printf \"the earlier report\\n\" > \"$D/full/class\"; "
                         "head -c 1M /dev/zero > \"$D/full/fill\" 2>/dev/null; "
                         "\"$P\" grade --window \"$W\" %1 \"$D/full/class\" \"$S\" >/dev/null; "
                         "echo \"status $?\"; cat \"$D/full/class\"; ls \"$D/full\"'")
                  .arg(option),
          &process);
    QVERIFY(process.waitForFinished(Hang));
    if (process.exitCode() == 99)
        QSKIP("no tmpfs can be mounted here");
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
             QStringLiteral("towers-play: cannot write %1/full/class: No space left on device\n")
                     .arg(folder->path()));
    // Nothing but the earlier report and the filling, no new file left
    // half written beside them.
    QCOMPARE(process.readAllStandardOutput(), "status 1\n" + Earlier + "class\nfill\n");
}

QTEST_GUILESS_MAIN(TestPlayerReports)
#include "tst_playerreports.moc"
