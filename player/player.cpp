// SPDX-License-Identifier: MIT
#include "player.h"

#include "command.h"
#include "standardsolution.h"

#include <QThread>

#include <cstdio>
#include <unistd.h>

Player::Player(const QHostAddress &host, quint16 port)
    : host(host)
    , port(port)
    , terminal(isatty(STDERR_FILENO))
{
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

bool Player::solve(int disks, int delayMs)
{
    intervalNs = qMax<qint64>(qint64(delayMs) * 1000000, MinimumIntervalMicroseconds * 1000);
    total = StandardSolution::moveCount(disks);
    moves = 0;
    clock.start();
    if (!send(Command::restart(disks)))
        return false;
    // A restart makes the window rebuild and repaint its board; give it
    // that time before the first move.
    nextSendNs = clock.nsecsElapsed() + qMax<qint64>(intervalNs, 20000000);
    const bool sent = StandardSolution::play(
            disks, 0, 2, [this](int source, int destination) { return sendMove(source, destination); });
    reportProgress(true);
    return sent;
}

bool Player::sendMove(int from, int to)
{
    const qint64 wait = nextSendNs - clock.nsecsElapsed();
    if (wait > 0)
        QThread::usleep(static_cast<unsigned long>(wait / 1000));
    if (!send(Command::move(from, to)))
        return false;
    ++moves;
    nextSendNs += intervalNs;
    reportProgress(false);
    return true;
}

void Player::reportProgress(bool last)
{
    const qint64 now = clock.nsecsElapsed();
    if (!terminal) {
        // Plain: one line at the end, nothing in between.
        if (last)
            fprintf(stderr, "towers-play: %.0f of %.0f moves sent in %.1f s\n", moves, total,
                    now / 1e9);
        return;
    }
    if (!last && now - lastReportNs < 100000000)
        return;
    lastReportNs = now;
    const double seconds = now / 1e9;
    const int elapsed = int(seconds);
    fprintf(stderr, "\rmove %.0f of %.0f  %d:%02d  %.1f moves/s\033[K%s", moves, total,
            elapsed / 60, elapsed % 60, seconds > 0 ? moves / seconds : 0.0, last ? "\n" : "");
    fflush(stderr);
}
