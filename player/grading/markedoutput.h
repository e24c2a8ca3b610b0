// SPDX-License-Identifier: MIT
#ifndef MARKEDOUTPUT_H
#define MARKEDOUTPUT_H

#include <QByteArray>
#include <QtGlobal>

// A solver's output shown as it comes, each line after "  | " as
// Messages::showOutputTail marks a run's kept output, so that nothing the
// solver prints reads as towers-play's own line. At most `lines` lines of
// a run are shown; the rest is counted.
class MarkedOutput
{
public:
    static const int ShownLines = 1000;
    // Longer lines are shown in pieces of this size.
    static const int LongestLine = 4096;

    explicit MarkedOutput(int lines = ShownLines) : most(lines) {}

    void add(const char *data, qint64 size);
    // The end of a run: its last line, if it had no line end, and what was
    // not shown said. Ready for the next run.
    void end();
    // Whether lines of the run just ended were left out.
    bool cut() const { return hidden > 0; }

private:
    void show(const QByteArray &line);

    const int most;
    QByteArray partial;
    int shown = 0;
    qint64 hidden = 0;
};

#endif // MARKEDOUTPUT_H
