// SPDX-License-Identifier: MIT
#include "player.h"

#include "boardmodel.h"
#include "command.h"
#include "commandcheck.h"
#include "exitstatus.h"
#include "interruption.h"
#include "linereader.h"
#include "logline.h"
#include "standardsolution.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// After the last datagram, how long the kernel may take to say that
// nothing listens. A remote host behind a firewall never says it.
const int RefusalWaitMs = 50;

// A line of a stream keeps what the window reads and what a warning
// quotes; play sends that much of a longer line (the window reads ten
// bytes of it all the same), and a log's lines are all shorter.
const int KeptBytes = 64;
const int KeptLogBytes = 256;

// The count is a double because the callers pass move and command totals as doubles. Format 'f'
// with no decimals prints it in full, so 1048575 never turns into an exponent. Only exactly 1
// takes the singular: 0 gives "0 moves".
QString plural(double count, const char *one, const char *more)
{
    return QStringLiteral("%1 %2")
            .arg(count, 0, 'f', 0)
            .arg(QLatin1String(count == 1 ? one : more));
}

// A refused move that the window answers with its refusal line, on the
// board as it stands: from an empty peg, else onto a narrower disk. Both
// are refused by the move rule itself, whatever becomes of a move that
// names one peg twice.
QByteArray refusedMove(const BoardModel &board)
{
    // The outer loop sets the preference: every pair of pegs is tried for an empty source before
    // any is tried for a narrower disk. With all disks on peg 0, the scan stops at source 1,
    // destination 0.
    for (const BoardModel::MoveResult wanted :
         { BoardModel::SourceEmpty, BoardModel::OntoNarrower }) {
        for (int source = 0; source < Protocol::PegCount; ++source) {
            for (int destination = 0; destination < Protocol::PegCount; ++destination) {
                if (source != destination && board.tryMove(source, destination) == wanted)
                    return Command::move(source, destination);
            }
        }
    }
    // Reached only if no pair of different pegs is refused in either way. An empty peg gives the
    // first kind, and two occupied pegs with unequal top disks give the second.
    return Command::move(0, 0);
}

} // namespace

// Progress lines go to standard error, so that is the stream tested for a terminal. The clock
// starts here and not at the first datagram, so elapsed times and rates include whatever happens
// between construction and sending.
Player::Player(const QHostAddress &host, quint16 port, int delayMs)
    : host(host)
    , port(port)
    , pace(delayMs)
    , terminal(isatty(STDERR_FILENO))
{
    clock.start();
}

QString Player::address() const
{
    return QStringLiteral("%1 port %2").arg(host.toString()).arg(port);
}

// Called before every datagram, but it connects only while the socket is not connected. Connecting
// a UDP socket sends nothing; it fixes the peer, which also lets write() send without naming an
// address.
bool Player::open()
{
    // A connected socket hears the kernel's answer when nothing listens
    // at the address (ICMP port unreachable, seen as ECONNREFUSED).
    if (socket.state() == QAbstractSocket::ConnectedState)
        return true;
    socket.connectToHost(host, port);
    if (socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(5000))
        return true;
    fprintf(stderr, "towers-play: cannot send to %s: %s\n", qPrintable(address()),
            qPrintable(socket.errorString()));
    // The message is already printed, so end() prints none of its own for SendFailed.
    lastOutcome = SendFailed;
    return false;
}

// Returns true only when the whole datagram was taken. On failure the reason is left in
// lastOutcome, which sendPaced() returns to its caller.
bool Player::write(const QByteArray &datagram)
{
    if (!open())
        return false;
    // The socket's own write folds the kernel's reasons into one error;
    // the reason is what tells the user whether a window is there.
    if (::send(int(socket.socketDescriptor()), datagram.constData(), size_t(datagram.size()), 0)
        == datagram.size())
        return true;
    // The refusal belongs to an earlier datagram: the kernel reports it on the next call on the
    // socket. Nothing is printed here, because end() has the message for Refused and would say it
    // a second time.
    if (errno == ECONNREFUSED) {
        lastOutcome = Refused;
    } else {
        clearProgress();
        fprintf(stderr, "towers-play: cannot send to %s: %s\n", qPrintable(address()),
                strerror(errno));
        lastOutcome = SendFailed;
    }
    return false;
}

// Catches the refusal of the final datagram, which no later send() would bring to light. It blocks
// for up to RefusalWaitMs, so it is called once, from end(), and not after each command.
bool Player::noneListening()
{
    // Nothing was ever sent if the socket is not connected, as after an empty stream, so there is
    // no answer to wait for.
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // No events are requested, since poll() reports POLLERR without being asked. Asking for input
    // as well would let an arriving datagram end the wait early.
    pollfd watched{ int(socket.socketDescriptor()), 0, 0 };
    if (poll(&watched, 1, RefusalWaitMs) <= 0 || !(watched.revents & POLLERR))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears the pending error, so this answer can be had only once.
    getsockopt(watched.fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error == ECONNREFUSED;
}

// Returns true to send the command and false to stop. Only the first character counts: "quit"
// stops, while an empty line or any other text sends.
bool Player::waitForStep(const QByteArray &datagram, const QString &note)
{
    clearProgress();
    // The counter holds what has already gone out, hence the plus one: after three of eight
    // commands the prompt says "command 4 of 8". In play() the total stays 0 and the "of" part is
    // left out.
    const QString which = total > 0
            ? QStringLiteral("command %1 of %2").arg(sent + 1, 0, 'f', 0).arg(total, 0, 'f', 0)
            : QStringLiteral("command %1").arg(sent + 1, 0, 'f', 0);
    // The prompt goes where the keys come from: the terminal, whatever
    // standard error is.
    fprintf(stepKeys, "%s: %s%s  [Enter sends it, q stops] ", qPrintable(which),
            qPrintable(CommandCheck::quoted(datagram)),
            qPrintable(note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note)));
    fflush(stepKeys);
    char *line = nullptr;
    size_t capacity = 0;
    // A length of 0 or less means end of input or a failed read, for instance one broken off by a
    // signal. sendPaced() then asks Interruption which of the two stops it was.
    const ssize_t length = getline(&line, &capacity, stepKeys);
    const bool go = length > 0 && line[0] != 'q' && line[0] != 'Q';
    // getline() may allocate the buffer even when it fails, so it is freed on both paths.
    free(line);
    // No Enter was typed in this case, so the cursor still stands behind the prompt and the next
    // message would run into it.
    if (length <= 0)
        fputc('\n', stepKeys);
    return go;
}

// The order matters. Interruption is tested before anything is shown, the prompt comes before the
// pace is computed, so that time spent at the prompt counts towards the interval, and the counter
// moves only after the write succeeded.
Player::Outcome Player::sendPaced(const QByteArray &datagram, const QString &note)
{
    if (Interruption::requested())
        return Interrupted;
    if (stepKeys && !waitForStep(datagram, note))
        return Interruption::requested() ? Interrupted : Stopped;
    const qint64 wait = pace.waitNs(clock.nsecsElapsed());
    // The sleep gives up early when an interruption arrives; the datagram is then neither sent nor
    // counted.
    if (wait > 0 && !Pace::sleep(wait, Interruption::stop()))
        return Interrupted;
    if (!write(datagram))
        return lastOutcome;
    // The pace is told the time after the write, and whether this was a restart, which it handles
    // apart from other commands.
    pace.sent(clock.nsecsElapsed(), Command::decode(datagram).kind == Command::Restart);
    ++sent;
    reportProgress(false);
    return Sent;
}

QString Player::duration(double datagrams) const
{
    // As fast as the window follows is as fast as this machine sends, up
    // to the pace: the pace says only how long it takes at the least.
    if (pace.intervalNs() == Pace::MinimumIntervalNs)
        return QStringLiteral("at least %1, at most %2 commands a second")
                .arg(Pace::durationText(pace.secondsFor(datagrams)))
                .arg(1000000000 / Pace::MinimumIntervalNs);
    // Format 'g' drops trailing zeros, so an interval of 2500000 ns reads "2.5 ms" and one of
    // 20000000 ns reads "20 ms".
    return QStringLiteral("about %1 at one every %2 ms")
            .arg(Pace::durationText(pace.secondsFor(datagrams)))
            .arg(QString::number(double(pace.intervalNs()) / 1e6, 'g', 12));
}

// Silent for anything of a minute or less. solve() prints its own line instead, because it names
// the moves but has to time one datagram more, the restart.
void Player::announce(double datagrams, const char *one, const char *more)
{
    if (pace.secondsFor(datagrams) > 60)
        fprintf(stderr, "towers-play: %s, %s\n", qPrintable(plural(datagrams, one, more)),
                qPrintable(duration(datagrams)));
}

// Every operation passes through here once after its last datagram. It settles the progress line,
// prints the refusal message if there is one, and turns the outcome into an exit status.
int Player::end(Outcome outcome)
{
    // Only a run that seems to have succeeded needs the late check; the other outcomes already
    // carry their cause. The argument is a copy, so the caller's own outcome is unchanged and only
    // the status shows a late refusal.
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
        fprintf(stderr, "towers-play: nothing listens at %s: no window is running there\n",
                qPrintable(address()));
        return ExitStatus::Failed;
    case Interrupted:
        clearProgress();
        return ExitStatus::Interrupted;
    case Stopped:
    case SendFailed:
        clearProgress();
        return ExitStatus::Failed;
    }
    return ExitStatus::Failed;
}

// Stops at the first datagram that does not go out and hands back why. Notes are keyed by position
// in the list; a position without one yields an empty string, which the prompt leaves out. An
// empty list counts as Sent.
Player::Outcome Player::sendAll(const QList<QByteArray> &datagrams,
                                const QHash<int, QString> &notes)
{
    for (int i = 0; i < datagrams.size(); ++i) {
        const Outcome outcome = sendPaced(datagrams[i], notes.value(i));
        if (outcome != Sent)
            return outcome;
    }
    return Sent;
}

const char *Player::summaryPrefix(Outcome outcome)
{
    return outcome == Interrupted ? "interrupted: " : outcome == Stopped ? "stopped: " : "";
}

// The total must be set before sending, since both the step prompt and the progress line read it.
// A count is printed only for a run that the user cut short.
int Player::send(const QList<QByteArray> &datagrams)
{
    total = datagrams.size();
    announce(total, "command", "commands");
    // A few commands typed by hand are sent without a word; the progress
    // of a long list goes when it is done.
    keepProgress = false;
    const Outcome outcome = sendAll(datagrams);
    const int status = end(outcome);
    if (outcome == Interrupted || outcome == Stopped)
        fprintf(stderr, "towers-play: %s%.0f of %.0f commands sent\n", summaryPrefix(outcome), sent,
                total);
    return status;
}

int Player::solve(int disks)
{
    const double moves = StandardSolution::moveCount(disks);
    // One restart precedes the moves, so 3 disks mean 7 moves and 8 datagrams. The pace and the
    // progress estimate work with 8, while what the user reads counts to 7.
    total = moves + 1;
    isSolve = true;
    if (pace.secondsFor(total) > 60)
        fprintf(stderr, "towers-play: %s, %s\n", qPrintable(plural(moves, "move", "moves")),
                qPrintable(duration(total)));
    Outcome outcome = sendPaced(Command::restart(disks));
    if (outcome == Sent)
        StandardSolution::play(disks, 0, 2, [&](int source, int destination) {
            // The lambda keeps the latest outcome in the enclosing variable and returns whether to
            // go on, so the cause of a failed send survives the end of play().
            outcome = sendPaced(Command::move(source, destination));
            return outcome == Sent;
        });
    const int status = end(outcome);
    // A refusal or failed send has had its message. A finished run on a terminal has its last
    // progress line, which end() leaves standing, so the summary would only repeat it.
    if (outcome == Refused || outcome == SendFailed || (outcome == Sent && terminal))
        return status;
    const char *how = summaryPrefix(outcome);
    // The restart is taken off the count. If even that was not sent, the difference would be -1,
    // so it is held at 0.
    fprintf(stderr, "towers-play: %s%.0f of %.0f moves sent in %.1f s\n", how, qMax(0.0, sent - 1),
            moves, clock.nsecsElapsed() / 1e9);
    return status;
}

int Player::play(int input, const QString &name, bool strict)
{
    // Commands typed at the terminal: a progress line there would run
    // into what is typed.
    if (isatty(input))
        terminal = false;
    CommandCheck check;
    Outcome outcome = Sent;
    bool refusedByCheck = false;
    bool log = false;
    LineReader reader(input, KeptBytes);
    LineReader::Result result = LineReader::End;
    // The outcome is tested first, so after a failed send no further line is read from the input.
    while (outcome == Sent && (result = reader.next()) == LineReader::Line) {
        if (reader.isSkipped())
            continue;
        // The model takes a line once it is sent: the summary counts what
        // reached the socket, whatever stops the run before.
        CommandCheck taken = check;
        // The head may be cut at KeptBytes, so the line's size is passed separately for the check
        // to judge.
        const CommandCheck::Findings findings =
                taken.take(reader.head(), reader.size(), reader.lineNumber());
        // A log line ends the run before it is sent, because the input is the wrong kind of file.
        // Commands sent before it stay sent and are counted in the summary.
        if (findings.logLine) {
            clearProgress();
            fprintf(stderr, "towers-play: line %lld of %s is a line of the window's log, not a "
                            "command: towers-play watch follows a log, and towers-play replay "
                            "sends it again\n",
                    reader.lineNumber(), qPrintable(name));
            log = true;
            break;
        }
        if (!findings.problems.isEmpty() || !findings.notes.isEmpty())
            clearProgress();
        for (const QString &text : findings.notes + findings.problems)
            fprintf(stderr, "towers-play: %s\n", qPrintable(text));
        // Without strict, a line with problems is only warned about and is still sent. Notes alone
        // never stop the run.
        if (!findings.problems.isEmpty() && strict) {
            fprintf(stderr, "towers-play: stopped before line %lld (--strict)\n",
                    reader.lineNumber());
            refusedByCheck = true;
            break;
        }
        outcome = sendPaced(reader.head());
        if (outcome == Sent)
            check = taken;
    }
    const bool readFailed = outcome == Sent && !log && !refusedByCheck
            && result == LineReader::Failed;
    // A signal can make the read itself fail. Turning that into Interrupted here keeps it from
    // being reported below as an input error.
    if (readFailed && Interruption::requested())
        outcome = Interrupted;
    int status = end(outcome);
    if (outcome == Refused || outcome == SendFailed)
        return status;
    if (readFailed && outcome == Sent) {
        fprintf(stderr, "towers-play: %s\n",
                qPrintable(CommandCheck::readError(name, reader.lineNumber(), reader.error())));
        status = ExitStatus::BadInput;
    }
    const char *how = summaryPrefix(outcome);
    fprintf(stderr, "towers-play: %s%s sent; %s\n", how,
            qPrintable(plural(sent, "command", "commands")), qPrintable(check.summary()));
    // A log line or a strict stop changes the status only if it would otherwise be Done, so an
    // interruption or a refusal found by end() keeps its own status.
    if (log && status == ExitStatus::Done)
        return ExitStatus::BadInput;
    return refusedByCheck && status == ExitStatus::Done ? ExitStatus::Failed : status;
}

int Player::replay(int input, const QString &name)
{
    // Every command first, so that the length of the game is known and
    // all that the replay cannot give back is said before it starts.
    QList<QByteArray> datagrams;
    QHash<int, QString> standIns;
    BoardModel board;
    bool restarted = false;
    bool differs = false;
    int lost = 0;
    int others = 0;
    qint64 lines = 0;
    bool commands = false; // a line the window takes as a command
    LineReader reader(input, KeptLogBytes);
    LineReader::Result result = LineReader::End;
    while ((result = reader.next()) == LineReader::Line) {
        if (reader.isSkipped())
            continue;
        ++lines;
        // A line longer than KeptLogBytes is not parsed, since its kept part could look like a
        // complete log line.
        const LogLine line = reader.isWhole() ? LogLine::parse(reader.head()) : LogLine();
        QByteArray datagram;
        switch (line.kind) {
        case LogLine::Other:
            ++others;
            // Remembers whether any foreign line decodes as a command. It serves only the message
            // for an input with nothing to replay, to point the user to play.
            commands = commands || Command::decode(reader.head()).kind != Command::None;
            continue;
        case LogLine::Refusal:
            datagram = refusedMove(board);
            // The key is the size before the append at the end of the loop, which is the index
            // this datagram will get: with two collected so far, the note goes to index 2.
            standIns.insert(int(datagrams.size()),
                            QStringLiteral("a move the window refuses, for the refusal of line %1")
                                    .arg(reader.lineNumber()));
            break;
        case LogLine::Restart:
        case LogLine::Move:
            datagram = line.datagram();
            // An empty datagram marks a line that cannot be produced again. It is reported and
            // counted, and neither the board nor the list takes it.
            if (datagram.isEmpty()) {
                ++lost;
                fprintf(stderr, "towers-play: %s: no datagram makes the window write it again\n",
                        qPrintable(CommandCheck::quoted(line.line)));
                continue;
            }
            if (line.kind == LogLine::Restart) {
                board.restart(line.count);
                restarted = true;
                break;
            }
            // The move is sent even if the model refuses it; the summary and the exit status then
            // say that the games may differ.
            if (board.move(line.source, line.destination) != BoardModel::Moved) {
                differs = true;
                fprintf(stderr, "towers-play: %s: the board as the log has it so far holds no "
                                "such move; the replay will differ from here on\n",
                        qPrintable(CommandCheck::quoted(line.line)));
            }
            break;
        }
        // Holds at most for the first datagram, so the warning is given once. It also covers a
        // refusal line that comes first, and is dropped if the move above has already set the
        // flag.
        if (!restarted && line.kind != LogLine::Restart && !differs && datagrams.isEmpty()) {
            differs = true;
            fprintf(stderr, "towers-play: line %lld: a move before any restart: the replay plays "
                            "on whatever board the window has, and gives the same game only in "
                            "a window just started (%d disks)\n",
                    reader.lineNumber(), Protocol::StartingDisks);
        }
        datagrams << datagram;
    }
    // The whole log has to be read before anything goes out, so a read failure leaves the window
    // untouched.
    if (result == LineReader::Failed) {
        if (Interruption::requested()) {
            fprintf(stderr, "towers-play: interrupted while reading %s: nothing sent\n",
                    qPrintable(name));
            return ExitStatus::Interrupted;
        }
        fprintf(stderr, "towers-play: %s\n",
                qPrintable(CommandCheck::readError(name, reader.lineNumber(), reader.error())));
        return ExitStatus::BadInput;
    }
    // Lines that were lost still count as a log. With one lost line and no datagrams the run goes
    // on, sends nothing, reports "0 of 0 commands sent" and ends as Failed.
    if (datagrams.isEmpty() && lost == 0) {
        const QString what = lines == 0 ? QStringLiteral("%1 is empty").arg(name)
                : commands ? QStringLiteral("%1 is a stream of commands, not a window's log: "
                                            "towers-play play sends it")
                                     .arg(name)
                           : QStringLiteral("%1 holds no line of the window's log").arg(name);
        fprintf(stderr, "towers-play: nothing to replay: %s\n", qPrintable(what));
        return ExitStatus::BadInput;
    }

    total = datagrams.size();
    announce(total, "command", "commands");
    const Outcome outcome = sendAll(datagrams, standIns);
    const int status = end(outcome);
    if (outcome == Refused || outcome == SendFailed)
        return status;
    const char *how = summaryPrefix(outcome);
    QString summary = QStringLiteral("%1 of %2 sent")
                              .arg(sent, 0, 'f', 0)
                              .arg(plural(total, "command", "commands"));
    if (others > 0)
        summary += QStringLiteral("; %1 not the window's skipped")
                           .arg(plural(others, "line", "lines"));
    if (lost > 0)
        summary += QStringLiteral("; %1 could not be replayed").arg(plural(lost, "line", "lines"));
    if (differs)
        summary += QStringLiteral("; the game may differ from the log's");
    fprintf(stderr, "towers-play: %s%s\n", how, qPrintable(summary));
    // A replay that went out completely still fails if lines were lost or the game may differ, so
    // a script can tell it from a faithful one.
    return status == ExitStatus::Done && (lost > 0 || differs) ? ExitStatus::Failed : status;
}

// Needed before any message on standard error, which would otherwise be written onto the end of
// the progress line. The sequence returns to the first column and erases to the right; with no
// line shown nothing is written.
void Player::clearProgress()
{
    if (terminal && progressShown)
        fputs("\r\033[K", stderr);
    progressShown = false;
}

// Draws nothing when stepping, where the prompt already shows the count, nor before the first
// datagram is sent.
void Player::reportProgress(bool last)
{
    if (!terminal || sent == 0 || stepKeys)
        return;
    const qint64 now = clock.nsecsElapsed();
    // Redraws at most ten times a second, since 100000000 ns is 0.1 s. The last report is exempt,
    // so the final count is always the one left on screen.
    if (!last && now - lastReportNs < 100000000)
        return;
    lastReportNs = now;
    const double seconds = now / 1e9;
    rate.sample(now, sent);
    // What the run really goes at, once it has gone long enough to say.
    const double measured = rate.perSecond();
    // Until the rate has a measurement, the average since the clock started stands in, and 0 when
    // no time has passed, which avoids a division by zero.
    const double perSecond = measured > 0 ? measured : seconds > 0 ? sent / seconds : 0.0;
    const QString elapsed = Pace::clockText(seconds);
    QString line;
    if (total > 0) {
        const double left = rate.secondsFor(total - sent, pace.intervalNs());
        line = QStringLiteral("%1 %2 of %3  %4  %5 %6/s  %7 left")
                       .arg(QLatin1String(isSolve ? "move" : "command"))
                       .arg(isSolve ? sent - 1 : sent, 0, 'f', 0)
                       .arg(isSolve ? total - 1 : total, 0, 'f', 0)
                       .arg(elapsed)
                       .arg(perSecond, 0, 'f', 1)
                       .arg(QLatin1String(isSolve ? "moves" : "commands"))
                       .arg(Pace::clockText(left));
    } else {
        line = QStringLiteral("command %1  %2  %3 commands/s")
                       .arg(sent, 0, 'f', 0)
                       .arg(elapsed)
                       .arg(perSecond, 0, 'f', 1);
    }
    // The erase sequence after the text removes the tail of a longer earlier line. The last line
    // ends with a newline and is no longer marked as shown, so clearProgress() leaves it in place.
    fprintf(stderr, "\r%s\033[K%s", qPrintable(line), last ? "\n" : "");
    progressShown = !last;
    fflush(stderr);
}
