// SPDX-License-Identifier: MIT
#include "player.h"

#include "command.h"
#include "commandcheck.h"
#include "standardsolution.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A restart makes the window rebuild and repaint its board; the command
// after it waits at least this long.
const qint64 AfterRestartNs = 20000000;

} // namespace

Player::Player(const QHostAddress &host, quint16 port, int delayMs)
    : host(host)
    , port(port)
    , intervalNs(qMax<qint64>(qint64(delayMs) * 1000000, MinimumIntervalMicroseconds * 1000))
    , terminal(isatty(STDERR_FILENO))
{
    clock.start();
}

bool Player::send(const QByteArray &datagram)
{
    const qint64 written = socket.writeDatagram(datagram, host, port);
    if (written != datagram.size()) {
        fprintf(stderr, "towers-play: cannot send to %s port %u: %s\n",
                qPrintable(host.toString()), unsigned(port), qPrintable(socket.errorString()));
        return false;
    }
    return true;
}

bool Player::sendPaced(const QByteArray &datagram)
{
    const qint64 wait = nextSendNs - clock.nsecsElapsed();
    if (wait > 0)
        QThread::usleep(static_cast<unsigned long>(wait / 1000));
    if (!send(datagram))
        return false;
    // A producer slower than the pace is followed as it goes, never
    // caught up with in a burst.
    const qint64 now = clock.nsecsElapsed();
    const bool restart = Command::decode(datagram).kind == Command::Restart;
    nextSendNs = now + (restart ? qMax(intervalNs, AfterRestartNs) : intervalNs);
    ++sent;
    reportProgress(false);
    return true;
}

bool Player::solve(int disks)
{
    total = StandardSolution::moveCount(disks) + 1;
    if (!sendPaced(Command::restart(disks)))
        return false;
    const bool complete = StandardSolution::play(disks, 0, 2, [this](int source, int destination) {
        return sendPaced(Command::move(source, destination));
    });
    reportProgress(true);
    if (!terminal)
        fprintf(stderr, "towers-play: %.0f of %.0f moves sent in %.1f s\n", sent - 1, total - 1,
                clock.nsecsElapsed() / 1e9);
    return complete;
}

int Player::play(FILE *input, bool strict)
{
    CommandCheck check;
    int status = 0;
    const bool read = CommandCheck::readStream(input, [&](const QByteArray &line, int lineNumber) {
        const QStringList problems = check.take(line, lineNumber);
        if (!problems.isEmpty() && terminal)
            fputs("\r\033[K", stderr); // the progress line makes room
        for (const QString &problem : problems)
            fprintf(stderr, "towers-play: %s\n", qPrintable(problem));
        if (!problems.isEmpty() && strict) {
            fprintf(stderr, "towers-play: stopped before line %d (--strict)\n", lineNumber);
            status = 1;
            return false;
        }
        if (!sendPaced(line)) {
            status = 1;
            return false;
        }
        return true;
    });
    if (!read) {
        fprintf(stderr, "towers-play: cannot read the commands: %s\n", strerror(errno));
        status = 2;
    }
    reportProgress(true);
    fprintf(stderr, "towers-play: %.0f %s sent; %s\n", sent,
            sent == 1 ? "command" : "commands", qPrintable(check.summary()));
    return status;
}

void Player::reportProgress(bool last)
{
    if (!terminal || sent == 0)
        return;
    const qint64 now = clock.nsecsElapsed();
    if (!last && now - lastReportNs < 100000000)
        return;
    lastReportNs = now;
    const double seconds = now / 1e9;
    const int elapsed = int(seconds);
    const double rate = seconds > 0 ? sent / seconds : 0.0;
    if (total > 0)
        fprintf(stderr, "\rmove %.0f of %.0f  %d:%02d  %.1f moves/s\033[K%s", sent - 1,
                total - 1, elapsed / 60, elapsed % 60, rate, last ? "\n" : "");
    else
        fprintf(stderr, "\rcommand %.0f  %d:%02d  %.1f commands/s\033[K%s", sent, elapsed / 60,
                elapsed % 60, rate, last ? "\n" : "");
    fflush(stderr);
}
