// SPDX-License-Identifier: MIT
#ifndef COMMANDCHECK_H
#define COMMANDCHECK_H

#include <QByteArray>
#include <QStringList>

#include "tally.h"

// Takes a stream of commands, one per line, the way the window will take
// them: asks the decoder what the window does with each line, plays it on
// the model of the board and says, before anything is sent, what the
// window will drop or refuse and why.
class CommandCheck
{
public:
    // What the check has to say about one line: problems are what the
    // window will do otherwise than the line says; notes are what the
    // check itself cannot know. A line of the window's log where the
    // stream's first command should be says that the stream is a log.
    struct Findings {
        QStringList problems;
        QStringList notes;
        bool logLine = false;
    };

    // Checks the next line of the stream: its first bytes (at least the
    // ten the window reads) and its whole length, without its line end.
    Findings checkLine(const QByteArray &head, qint64 size, qint64 lineNumber);
    // Whether a line so far was a command the window acts on in any way.
    bool hasCommand() const { return commandSeen; }

    // How many moves were carried out, how many refused, and whether the
    // board is solved and in how many moves.
    QString summary() const;
    // The final board as text: the three pegs and their disks.
    QString picture() const;

private:
    Tally tally;
    bool commandSeen = false;
    bool toldOfStartingBoard = false;
};

#endif // COMMANDCHECK_H
