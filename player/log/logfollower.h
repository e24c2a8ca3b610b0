// SPDX-License-Identifier: MIT
#ifndef LOGFOLLOWER_H
#define LOGFOLLOWER_H

#include <QByteArray>

#include "logline.h"
#include "verdict.h"

// Follows a window's log line by line as it comes, from a file, a pipe or
// a live run, and keeps only what its verdict needs: the board, the
// counts, and the first refusals. A log saved with another system's line
// ends reads as the same log; a line with a NUL byte is none the window
// wrote.
class LogFollower
{
public:
    // What one line was, for those who report it as it comes.
    struct Event {
        LogLine line;
        qint64 number = 0;
        // A move the board as followed does not allow; after a restart the
        // board is followed anew from a window's start (startedAgain).
        bool stray = false;
        bool startedAgain = false;
        // This move solved the board.
        bool solved = false;
    };

    // The longest line kept whole when it is fed in pieces; a longer one
    // is no line of the window's.
    static constexpr int KeptBytes = 256;

    // Follows the next line: its first bytes and its whole length, without
    // its line end.
    Event followLine(const QByteArray &head, qint64 size);
    // Follows pieces of a log as they come, split into lines here.
    void feed(const char *data, qint64 size);
    // The log ended: a last line without its line end is taken.
    void end();

    const Verdict &verdict() const { return result; }

    // The line as the window's log reads it: a carriage return at its end
    // is a line end's, and a line with a NUL byte is not the window's.
    static LogLine parse(const QByteArray &head, qint64 size);
    // The datagram that makes a window write the line of `event` again on
    // the board as it stands; empty when none does. For a refusal, a move
    // the rules refuse on this board.
    QByteArray datagramFor(const Event &event) const;

private:
    void followMove(Event *event);

    Verdict result;
    QByteArray partial; // a line fed in pieces, so far
    qint64 partialSize = 0;
};

#endif // LOGFOLLOWER_H
