// SPDX-License-Identifier: MIT
#include "weston.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "xwindowprobe.h"

namespace {

// The bare name goes to weston in --socket and to clients in WAYLAND_DISPLAY, where it is looked
// up under XDG_RUNTIME_DIR. It can be fixed because each Weston object has a runtime directory of
// its own.
const char SocketName[] = "towers-test";

} // namespace

// The scale only takes effect in start(), which multiplies the output's size by it: scale 2 gives
// 2400 by 1600 pixels, still 1200 by 800 in the units clients lay out in.
Weston::Weston(bool xwayland, int scale)
    : withXwayland(xwayland)
    , outputScale(scale)
{
    // The XDG base directory specification wants a runtime directory to be its owner's alone, mode
    // 0700.
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Merged, so that the readAll() in log() gets standard error too and start() can search
    // everything weston writes.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
}

Weston::~Weston()
{
    // The body runs before the members are destroyed, so runtimeDir still exists while the
    // compositor stops.
    process.stop();
}

bool Weston::start(int timeoutMs)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    // Otherwise weston and its children would inherit the displays of the session the tests run
    // in.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    // --debug lets weston-screenshooter take pictures; no idle blanking.
    QStringList arguments{ QStringLiteral("--backend=headless-backend.so"),
                           QStringLiteral("--use-pixman"),
                           QStringLiteral("--debug"),
                           QStringLiteral("--idle-time=0"),
                           QStringLiteral("--width=%1").arg(1200 * outputScale),
                           QStringLiteral("--height=%1").arg(800 * outputScale),
                           QStringLiteral("--scale=%1").arg(outputScale),
                           QStringLiteral("--socket=%1").arg(QLatin1String(SocketName)) };
    if (withXwayland)
        arguments << QStringLiteral("--xwayland");
    process.start(QStringLiteral("weston"), arguments);
    if (!process.waitForStartedSafely(timeoutMs)) {
        output += process.failure().toLocal8Bit();
        return false;
    }

    static const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    // This clock starts after the wait for the process itself. It is read between rounds, so a
    // slow servesClients() can carry the last round past it.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && process.state() == QProcess::Running) {
        // Called for its side effect: it moves what weston has written into output, which the
        // search for the display needs.
        log();
        // The file check comes first because servesClients() runs a whole process.
        const bool socketReady = QFileInfo::exists(socket()) && servesClients();
        if (socketReady && withXwayland) {
            // Searches all output so far, so a line that arrived in pieces is still found. A line
            // ending in "display :1" gives ":1".
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                display = match.captured(1);
                return xWaylandManages(int(deadline.remainingTime()));
            }
        } else if (socketReady) {
            return true;
        }
        // Paces the loop at 50 ms, or less when weston writes something.
        process.waitForReadyRead(50);
    }
    output += "weston did not come up within " + QByteArray::number(timeoutMs) + " ms\n";
    return false;
}

bool Weston::servesClients()
{
    // A client's round trip: the globals a client of the test needs are
    // there once the compositor has loaded its shell and its plugins.
    // weston-info until Weston 10, wayland-info (wayland-utils) after it.
    QString program = QStandardPaths::findExecutable(QStringLiteral("weston-info"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("wayland-info"));
    if (program.isEmpty())
        return true; // nothing to ask with: the socket is all there is to go by
    GuardedProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
    info.setProcessEnvironment(environment);
    info.start(program, QStringList());
    // A failed client only means not yet: start() asks again in its next round.
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return false;
    const QByteArray globals = info.readAllStandardOutput();
    // screenshot() depends on the second of these globals.
    return globals.contains("xdg_wm_base") && globals.contains("weston_screenshooter");
}

bool Weston::xWaylandManages(int timeoutMs)
{
    XWindowProbe probe(display.toLocal8Bit());
    if (probe.waitForWindowManager(timeoutMs))
        return true;
    output += "weston's X window manager framed no window on " + display.toLocal8Bit() + ":\n"
            + probe.describe();
    return false;
}

QString Weston::socket() const
{
    return runtimeDir.filePath(QLatin1String(SocketName));
}

QImage Weston::screenshot()
{
    // The shooter writes into its working directory, so an empty one of its own makes any PNG
    // found there the new picture. QImage has read the file before the directory is removed.
    QTemporaryDir shots;
    GuardedProcess shooter;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(SocketName));
    shooter.setProcessEnvironment(environment);
    shooter.setWorkingDirectory(shots.path());
    shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return QImage();
    const QStringList files = QDir(shots.path()).entryList({ QStringLiteral("*.png") });
    return files.isEmpty() ? QImage() : QImage(shots.filePath(files.first()));
}

QByteArray Weston::log()
{
    // readAll() empties the process's buffer, so output must accumulate; each call returns the
    // whole log.
    output += process.readAll();
    return output;
}
