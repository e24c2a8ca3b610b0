// SPDX-License-Identifier: MIT
#include "logfollower.h"

#include "command.h"

#include <cstring>

LogLine LogFollower::parse(const QByteArray &head, qint64 size)
{
    // A line that was cut, or that holds a NUL byte, is parsed as an empty one, so that its kept
    // beginning cannot pass for a whole line of the log.
    if (size != head.size() || head.contains('\0'))
        return LogLine::parse(QByteArray());
    if (head.endsWith('\r'))
        return LogLine::parse(head.left(head.size() - 1));
    return LogLine::parse(head);
}

LogFollower::Event LogFollower::followLine(const QByteArray &head, qint64 size)
{
    Event event;
    event.number = ++result.lines;
    event.line = parse(head, size);
    Tally &tally = result.tally;
    switch (event.line.kind) {
    case LogLine::Other:
        ++result.junk;
        break;
    case LogLine::Restart:
        ++result.restarts;
        tally.restart(event.line.count);
        break;
    case LogLine::Refusal: {
        const bool afterRestart = tally.hasRestarted();
        tally.refusal();
        // Only the first KeptRefusals are kept with their boards, which bounds the memory a long
        // log takes; the tally counts the later ones too.
        if (result.refusals.size() < Verdict::KeptRefusals)
            result.refusals.append({ event.number, result.restarts,
                                     tally.movesSinceRestart() + tally.refusalsSinceRestart(),
                                     afterRestart, tally.board() });
        break;
    }
    case LogLine::Move:
        followMove(&event);
        break;
    }
    return event;
}

void LogFollower::followMove(Event *event)
{
    Tally &tally = result.tally;
    // Read before the move is played, so that solved marks just the move that completes the board
    // and not moves made on a solved one.
    const bool wasSolved = tally.isSolved();
    // tryMove() only asks and leaves the board alone; carriedOut() below plays the move, a stray
    // one included.
    if (tally.board().tryMove(event->line.source, event->line.destination) != BoardModel::Moved) {
        // The window carried the move out, so its board was another one.
        // After a restart the board is known: only a window started since
        // then, whose start leaves no line, can have had another.
        ++result.strayMoves;
        event->stray = true;
        if (tally.hasRestarted()) {
            event->startedAgain = true;
            tally.startAgain();
        }
    }
    tally.carriedOut(event->line.source, event->line.destination);
    event->solved = !wasSolved && tally.isSolved();
}

void LogFollower::feed(const char *data, qint64 size)
{
    // A chunk may end anywhere. After "ab" and then "c\nd", one line of 3 bytes has been followed
    // and "d" waits in partial for the next call.
    while (size > 0) {
        const void *found = memchr(data, '\n', size_t(size));
        const qint64 taken = found ? static_cast<const char *>(found) - data : size;
        const qint64 room = qMax<qint64>(0, KeptBytes - partial.size());
        partial.append(data, int(qMin(taken, room)));
        // Counts the bytes that found no room as well; the difference from the kept size is how
        // parse() knows a cut line.
        partialSize += taken;
        if (!found)
            return;
        followLine(partial, partialSize);
        partial.resize(0);
        partialSize = 0;
        data += taken + 1;
        size -= taken + 1;
    }
}

void LogFollower::end()
{
    // A last line without a line end still counts. After a log that ends in one, nothing is
    // pending and no empty line is added.
    if (partialSize > 0)
        followLine(partial, partialSize);
    partial.resize(0);
    partialSize = 0;
}

QByteArray LogFollower::datagramFor(const Event &event) const
{
    if (event.line.kind != LogLine::Refusal)
        return event.line.datagram();
    // From an empty peg, else onto a narrower disk: both are refused by
    // the move rule itself, whatever becomes of a move that names one peg
    // twice.
    const BoardModel &board = result.tally.board();
    // Every pair of pegs is tried for the first result before any is tried for the second. With
    // all disks on peg 0 the answer is a move from peg 1 to peg 0. The board is the current one,
    // so ask before following further lines.
    for (const BoardModel::MoveResult wanted :
         { BoardModel::SourceEmpty, BoardModel::OntoNarrower }) {
        for (int source = 0; source < Protocol::PegCount; ++source) {
            for (int destination = 0; destination < Protocol::PegCount; ++destination) {
                if (source != destination && board.tryMove(source, destination) == wanted)
                    return Command::move(source, destination);
            }
        }
    }
    return Command::move(0, 0);
}
