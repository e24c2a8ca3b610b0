// SPDX-License-Identifier: MIT
#ifndef COMMANDCHECK_H
#define COMMANDCHECK_H

#include <QByteArray>
#include <QStringList>

#include <cstdio>
#include <functional>

#include "boardmodel.h"

// Reads a stream of commands, one per line, the way the window will take
// them: plays each on the model of the board and says, before anything is
// sent, what the window will drop or refuse and why.
class CommandCheck
{
public:
    // Hands each line of the stream (without its line end) with its number
    // to `take` as soon as it is read, skipping blank lines and lines that
    // start with '#'; stops early when `take` returns false. Returns false
    // when reading failed, with errno set; `lines` is the number of lines
    // read until then.
    using LineHandler = std::function<bool(const QByteArray &line, int lineNumber)>;
    static bool readStream(FILE *input, const LineHandler &take, int *lines = nullptr);

    // What the check has to say about one line: problems are what the
    // window will do otherwise than the line says; notes are what the
    // check itself cannot know.
    struct Findings {
        QStringList problems;
        QStringList notes;
    };

    // Takes the next line of the stream (without its line end) and plays
    // it on the model.
    Findings take(const QByteArray &line, int lineNumber);

    // How many moves were carried out, how many refused, and whether the
    // board is solved and in how many moves.
    QString summary() const;
    // The final board as text: the three pegs and their disks.
    QString picture() const;

    // A line as it can be shown on a terminal: quoted, with every byte
    // that is not printable ASCII written as \xHH, and no longer than a
    // line of text: what is cut off is said, not shown.
    static QString quoted(const QByteArray &bytes);

    // Why a stream could not be read, naming it and the line it got to.
    static QString readError(const QString &name, int lines, int error);

private:
    BoardModel model;
    int movesCarriedOut = 0;
    int movesRefused = 0;
    int movesSinceRestart = 0;
    bool restarted = false;
    bool toldOfStartingBoard = false;
};

#endif // COMMANDCHECK_H
