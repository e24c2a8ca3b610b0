// SPDX-License-Identifier: MIT
#include "sender.h"

#include "command.h"
#include "exitstatus.h"
#include "interruption.h"
#include "messages.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After the last datagram, how long the kernel may take to say that
// nothing listens. A remote host behind a firewall never says it.
const int RefusalWaitMs = 50;

} // namespace

// The clock starts here, not at the first datagram, so elapsed time includes whatever the caller
// does before sending. The pace's schedule is kept on this same clock.
Sender::Sender(const QHostAddress &host, quint16 port, int delayMs)
    : host(host)
    , port(port)
    , pace(delayMs)
    , terminal(isatty(STDERR_FILENO))
{
    clock.start();
}

QString Sender::address() const
{
    return QStringLiteral("%1 port %2").arg(host.toString()).arg(port);
}

// Each write() calls this, so the socket is connected by the first datagram and found connected by
// the later ones. On failure it has already told the user why and set `lastOutcome`.
bool Sender::open()
{
    // A connected socket hears the kernel's answer when nothing listens
    // at the address (ICMP port unreachable, seen as ECONNREFUSED).
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    socket.connectToHost(host, port);
    if (socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(5000))
        return true;
    Messages::say(QStringLiteral("cannot send to %1: %2").arg(address(), socket.errorString()));
    lastOutcome = SendFailed;
    return false;
}

bool Sender::write(const QByteArray &datagram)
{
    if (!open())
        return false;
    // The socket's own write folds the kernel's reasons into one error;
    // the reason is what tells the user whether a window is there.
    if (::send(int(socket.socketDescriptor()), datagram.constData(), size_t(datagram.size()), 0)
        == datagram.size())
        return true;
    // The refusal answers an earlier datagram: the kernel keeps the error and hands it to the next
    // call on the socket. Nothing is printed here, because finish() has the message for Refused.
    if (errno == ECONNREFUSED) {
        lastOutcome = Refused;
    } else {
        clearProgress();
        Messages::say(QStringLiteral("cannot send to %1: %2")
                              .arg(address(), QString::fromLocal8Bit(strerror(errno))));
        lastOutcome = SendFailed;
    }
    return false;
}

// A refusal of the last datagram has no later send() to report it, so the socket is watched for a
// moment instead. False means only that no refusal came in time, not that a window is there.
bool Sender::noneListening()
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // No events are asked for: poll() reports POLLERR regardless, and returns early when it comes.
    pollfd watched{ int(socket.socketDescriptor()), 0, 0 };
    if (poll(&watched, 1, RefusalWaitMs) <= 0 || !(watched.revents & POLLERR))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(watched.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == ECONNREFUSED;
}

bool Sender::waitForStep(const QByteArray &datagram, const QString &note)
{
    clearProgress();
    // `sentCount` goes up only after a datagram has gone, so the one being asked about is the
    // next: with 4 sent of 8, "command 5 of 8".
    const QString which = total > 0
            ? QStringLiteral("command %1 of %2").arg(sentCount + 1, 0, 'f', 0).arg(total, 0, 'f', 0)
            : QStringLiteral("command %1").arg(sentCount + 1, 0, 'f', 0);
    // The prompt goes where the keys come from: the terminal, whatever
    // standard error is.
    fprintf(stepKeys, "%s: %s%s  [Enter sends it, q stops] ", qPrintable(which),
            qPrintable(Messages::quoted(datagram)),
            qPrintable(note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note)));
    // The prompt ends without a newline, so it could stay in the stream's buffer while getline()
    // waits.
    fflush(stepKeys);
    char *line = nullptr;
    size_t capacity = 0;
    const ssize_t length = getline(&line, &capacity, stepKeys);
    // Any line not starting with q or Q sends, a bare Enter included, since its newline makes the
    // length 1. End of input or a failed read gives -1 and stops.
    const bool go = length > 0 && line[0] != 'q' && line[0] != 'Q';
    free(line);
    // No Enter was typed to end the prompt's line, so it is ended here.
    if (length <= 0)
        fputc('\n', stepKeys);
    return go;
}

// The prompt comes before the pace's wait, so time spent at it counts towards the interval. The
// pace and the count move on only once write() has succeeded; any other outcome leaves them as
// they were.
Sender::Outcome Sender::send(const QByteArray &datagram, const QString &note)
{
    if (Interruption::requested())
        return Interrupted;
    // waitForStep() says false both for a "q" and for a read cut short by a signal; the
    // interruption flag tells them apart.
    if (stepKeys && !waitForStep(datagram, note))
        return Interruption::requested() ? Interrupted : Stopped;
    const qint64 wait = pace.waitNs(clock.nsecsElapsed());
    if (wait > 0 && !Pace::sleep(wait, Interruption::stop()))
        return Interrupted;
    if (!write(datagram))
        return lastOutcome;
    // The clock is read again, as the wait and the write took time. With a delay of 0 the next
    // datagram may go 0.2 ms later, but 20 ms later after a restart.
    pace.sent(clock.nsecsElapsed(), Command::decode(datagram).kind == Command::Restart);
    ++sentCount;
    reportProgress(false);
    return Sent;
}

// At the minimum interval of 200000 ns the rate shown is 5000 a second, and 10001 datagrams take
// "at least 2 s". The first goes at once, so only 10000 intervals count.
QString Sender::duration(double datagrams) const
{
    // As fast as the window follows is as fast as this machine sends, up
    // to the pace: the pace says only how long it takes at the least.
    if (pace.intervalNs() == Pace::MinimumIntervalNs)
        return QStringLiteral("at least %1, at most %2 commands a second")
                .arg(Pace::durationText(pace.secondsFor(datagrams)))
                .arg(1000000000 / Pace::MinimumIntervalNs);
    return QStringLiteral("about %1 at one every %2 ms")
            .arg(Pace::durationText(pace.secondsFor(datagrams)))
            .arg(QString::number(double(pace.intervalNs()) / 1e6, 'g', 12));
}

void Sender::announce(double datagrams, const char *one, const char *more)
{
    if (pace.secondsFor(datagrams) > 60)
        Messages::say(QStringLiteral("%1, %2").arg(Messages::count(datagrams, one, more),
                                                   duration(datagrams)));
}

void Sender::setTotal(double datagrams, bool moves)
{
    total = datagrams;
    countsMoves = moves;
}

int Sender::finish(Outcome outcome)
{
    // Only a run that seemed to succeed is checked; the other outcomes already have their reason.
    if (outcome == Sent && noneListening())
        outcome = Refused;
    lastOutcome = outcome;
    switch (outcome) {
    case Sent:
        if (keepProgress)
            reportProgress(true);
        else
            clearProgress();
        return ExitStatus::Done;
    case Refused:
        clearProgress();
        Messages::say(QStringLiteral("nothing listens at %1: no window is running there")
                              .arg(address()));
        return ExitStatus::Failed;
    case Interrupted:
        clearProgress();
        return ExitStatus::Interrupted;
    // Nothing is said here: open() or write() has already explained a SendFailed.
    case Stopped:
    case SendFailed:
        clearProgress();
        return ExitStatus::Failed;
    }
    return ExitStatus::Failed;
}

const char *Sender::summaryPrefix(Outcome outcome)
{
    return outcome == Interrupted ? "interrupted: " : outcome == Stopped ? "stopped: " : "";
}

void Sender::clearProgress()
{
    if (terminal && progressShown)
        fputs("\r\033[K", stderr);
    progressShown = false;
}

void Sender::reportProgress(bool last)
{
    if (!terminal || sentCount == 0 || stepKeys)
        return;
    const qint64 now = clock.nsecsElapsed();
    // The line is redrawn at most ten times a second, however fast datagrams go. The last report
    // skips this limit, so that the final count is shown.
    if (!last && now - lastReportNs < 100000000)
        return;
    lastReportNs = now;
    const double seconds = now / 1e9;
    rate.sample(now, sentCount);
    // What the run really goes at, once it has gone long enough to say.
    const double measured = rate.perSecond();
    // Until the samples span half a second there is no measured rate, and the average since the
    // clock started stands in.
    const double perSecond = measured > 0 ? measured : seconds > 0 ? sentCount / seconds : 0.0;
    const QString elapsed = Pace::clockText(seconds);
    QString line;
    if (total > 0) {
        const double left = rate.secondsFor(total - sentCount, pace.intervalNs());
        // The restart is a datagram but not a move, so one comes off both numbers. Three disks
        // make 8 datagrams; after 4 of them the line says "move 3 of 7".
        line = QStringLiteral("%1 %2 of %3  %4  %5 %6/s  %7 left")
                       .arg(QLatin1String(countsMoves ? "move" : "command"))
                       .arg(countsMoves ? sentCount - 1 : sentCount, 0, 'f', 0)
                       .arg(countsMoves ? total - 1 : total, 0, 'f', 0)
                       .arg(elapsed)
                       .arg(perSecond, 0, 'f', 1)
                       .arg(QLatin1String(countsMoves ? "moves" : "commands"))
                       .arg(Pace::clockText(left));
    } else {
        line = QStringLiteral("command %1  %2  %3 commands/s")
                       .arg(sentCount, 0, 'f', 0)
                       .arg(elapsed)
                       .arg(perSecond, 0, 'f', 1);
    }
    // The erase after the text removes what a longer line before it left behind. A last line ends
    // in a newline and counts as no longer shown, so clearProgress() leaves it alone.
    fprintf(stderr, "\r%s\033[K%s", qPrintable(line), last ? "\n" : "");
    progressShown = !last;
    fflush(stderr);
}
