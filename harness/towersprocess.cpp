// SPDX-License-Identifier: MIT
#include "towersprocess.h"

#include "programenvironment.h"
#include "sanitizerexitstatus.h"

#include <QDeadlineTimer>
#include <QFile>

// Runs the program as a child process and watches it from two sides: its standard error, and its X
// window through xprobe. start() must come first, as it creates the probe; waitForWindow() then
// sets windowId, which grab() and closeWindow() need. The waiting methods and lines() read output
// through standardError(), which gathers it in errors, so text seen by one stays there for the
// next until discardStandardError() empties it. A failed start or window wait leaves its
// explanation in lastFailure.
TowersProcess::TowersProcess()
{
    // A runtime directory must belong to its owner alone; Qt warns about other permissions, and
    // that would add a line to the standard error the tests read.
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    programEnvironment = ProgramEnvironment::environment(runtimeDir.path());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Its lines are on standard error: let waiting return as they arrive.
    process.setReadChannel(QProcess::StandardError);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // The sanitizer build's programs end with a status per sanitizer: say
    // which one reported, above whatever the test then finds wrong.
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     &process, [this](int exitCode, QProcess::ExitStatus status) {
                         const QByteArray sanitizer = SanitizerExitStatus::name(exitCode);
                         if (status == QProcess::NormalExit && !sanitizer.isEmpty())
                             qWarning("towers ended with status %d: %s reported, in its "
                                      "standard error: \"%s\"",
                                      exitCode, sanitizer.constData(),
                                      standardError().constData());
                     });
}

TowersProcess::~TowersProcess()
{
    // Done here, while the members still exist, because the finished handler may call
    // standardError(), which uses errors.
    process.killSafely();
}

bool TowersProcess::start(const QStringList &arguments)
{
    // The probe looks at the X server the program is sent to, if any.
    xprobe = std::make_unique<XWindowProbe>(
            programEnvironment.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    process.setProcessEnvironment(programEnvironment);
    process.start(ProgramEnvironment::program(), arguments);
    if (process.waitForStartedSafely(10000))
        return true;
    lastFailure = process.failure().toLocal8Bit();
    return false;
}

bool TowersProcess::waitForWindow(int timeoutMs)
{
    if (!xprobe)
        return false;
    // Polled, so that an early exit is seen while waiting.
    const qint64 programPid = pid();
    // QProcess notices an exit only while it handles events or waits, so isRunning() alone could
    // stay true for a dead process; waitForFinished(0) makes it look without blocking.
    windowId = xprobe->waitForPaintedWindow(programPid, timeoutMs, [this] {
        return isRunning() && !process.waitForFinished(0);
    });
    if (windowId)
        return true;
    // Uses the pid saved before the wait, since processId() is 0 once the process has ended.
    lastFailure = "no painted window of process " + QByteArray::number(programPid) + " within "
            + QByteArray::number(timeoutMs) + " ms; the process "
            + (isRunning() ? QByteArray("runs")
                           : "has ended with status " + QByteArray::number(exitCode()) + ' '
                                   + SanitizerExitStatus::name(exitCode()))
            + "; its standard error: \"" + standardError() + "\"\n" + xprobe->describe();
    return false;
}

bool TowersProcess::startWindow(const QStringList &arguments)
{
    return start(arguments) && waitForWindow();
}


bool TowersProcess::waitForLines(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The count is a total since the last discard, not since this call: with two lines gathered
    // and count 3, one more is enough.
    while (standardError().count('\n') < count) {
        if (deadline.hasExpired())
            return false;
        // Waits in slices of 1 to 100 ms: 5000 ms left gives 100, 40 left gives 40. The deadline
        // is thus looked at again even while nothing arrives.
        process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    return true;
}

bool TowersProcess::waitForEnding(const QByteArray &ending, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Holds only while the ending is the very last text gathered; anything read behind it keeps
    // the wait going.
    while (!standardError().endsWith(ending)) {
        if (deadline.hasExpired())
            return false;
        process.waitForReadyRead(int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
    }
    return true;
}

bool TowersProcess::waitForQuiet(int quietMs, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Each arrival of output starts the quiet period afresh. The deadline is checked between
        // waits only, so the call can overrun it by up to quietMs. A process that ends also counts
        // as quiet.
        if (!process.waitForReadyRead(quietMs))
            return true;
        standardError();
    }
    return false;
}

QByteArray TowersProcess::standardError()
{
    errors += process.readAllStandardError();
    return errors;
}

void TowersProcess::discardStandardError()
{
    process.readAllStandardError();
    errors.clear();
}

QList<QByteArray> TowersProcess::lines()
{
    QList<QByteArray> result = standardError().split('\n');
    // "a\nb\n" splits into "a", "b" and an empty part, "a\nb" into "a" and an unfinished "b";
    // either way the last part goes, and no output gives an empty list.
    result.removeLast(); // the part after the last line end, if any
    return result;
}

qint64 TowersProcess::pid() const
{
    return process.processId();
}

quint32 TowersProcess::window() const
{
    return windowId;
}

QImage TowersProcess::grab()
{
    return windowId && xprobe ? xprobe->grab(windowId) : QImage();
}

QSize TowersProcess::windowSize()
{
    return xprobe ? xprobe->geometry(windowId).size() : QSize();
}

XWindowProbe &TowersProcess::probe()
{
    // Valid only after start(), before which the pointer is null.
    return *xprobe;
}

bool TowersProcess::closeWindow(int timeoutMs)
{
    if (!windowId || !xprobe)
        return false;
    xprobe->close(windowId);
    if (!process.waitForFinished(timeoutMs))
        return false;
    // Gathers what the program wrote while closing, so that it is kept in errors with the rest.
    standardError();
    return true;
}

bool TowersProcess::isRunning() const
{
    return process.state() == QProcess::Running;
}

int TowersProcess::exitCode() const
{
    return process.exitCode();
}

QProcess::ExitStatus TowersProcess::exitStatus() const
{
    return process.exitStatus();
}
