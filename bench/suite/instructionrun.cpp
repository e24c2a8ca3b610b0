// SPDX-License-Identifier: MIT
#include "instructionrun.h"

#include "subject.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

QString valgrind()
{
    return QStandardPaths::findExecutable(QStringLiteral("valgrind"));
}

} // namespace

InstructionRun::InstructionRun(const QString &program, int core)
    : program(program)
    , core(core)
{
}

bool InstructionRun::available()
{
    return !valgrind().isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("callgrind_control")).isEmpty();
}

bool InstructionRun::run(const QByteArray &setup, const QList<QByteArray> &stream, int burst)
{
    if (!available() || !dir.isValid())
        return false;
    const QString profilePath = dir.filePath(QStringLiteral("callgrind.out"));
    {
        // The program's own directory for vgdb's pipes, so that the zeroing
        // reaches this run and no other callgrind on the machine; valgrind's
        // own messages kept off standard error, where the lines are counted.
        Subject subject(program, core,
                        { valgrind(), QStringLiteral("--tool=callgrind"),
                          QStringLiteral("--log-file=") + dir.filePath(QStringLiteral("valgrind.log")),
                          QStringLiteral("--callgrind-out-file=") + profilePath,
                          QStringLiteral("--vgdb-prefix=") + dir.filePath(QStringLiteral("vgdb")),
                          QStringLiteral("--compress-strings=no"),
                          QStringLiteral("--compress-pos=no") });
        // Under valgrind the program starts tens of times slower; a probe
        // every quarter second queues a few set-ups, not thousands.
        if (!subject.start() || subject.waitUntilReady(setup, 250, 120000) < 0)
            return false;
        subject.waitForIdle();
        if (!zeroCounters(subject.processId()))
            return false;
        const qint64 base = subject.lines();
        for (int first = 0; first < stream.size(); first += burst) {
            const int last = qMin(first + burst, int(stream.size()));
            for (int i = first; i < last; ++i)
                subject.send(stream[i]);
            if (!subject.waitForLines(base + last, 60000))
                return false;
        }
        // The paint after the last pass is part of the stream's cost.
        subject.waitForIdle();
        if (!subject.stop())
            return false;
    }
    return counted.load(profilePath);
}

bool InstructionRun::zeroCounters(qint64 pid) const
{
    if (pid <= 0)
        return false;
    QProcess control;
    control.start(QStringLiteral("callgrind_control"),
                  { QStringLiteral("--vgdb-prefix=") + dir.filePath(QStringLiteral("vgdb")),
                    QStringLiteral("--zero"), QString::number(pid) });
    return control.waitForFinished(60000) && control.exitStatus() == QProcess::NormalExit
            && control.exitCode() == 0;
}
