// SPDX-License-Identifier: MIT
#ifndef CALLGRINDPROFILE_H
#define CALLGRINDPROFILE_H

#include <QHash>
#include <QString>

// What valgrind's callgrind wrote about one run: the instructions of the
// whole run and, for every function that was called, its calls and the
// instructions spent inside it and in everything it called. Read from a
// profile written with --compress-strings=no, so that every line names
// its function in full.
class CallgrindProfile
{
public:
    struct Function {
        qint64 calls = 0;
        qint64 instructions = 0; // inclusive, over all its calls
    };

    // False when the file cannot be read or holds no total.
    bool load(const QString &path);

    qint64 total() const { return totalInstructions; }
    // By the function's name as callgrind writes it, e.g.
    // "Hanoi::DrawGame()"; zero calls for one that was never called.
    Function function(const QString &name) const { return functions.value(name); }

private:
    qint64 totalInstructions = -1;
    QHash<QString, Function> functions;
};

#endif // CALLGRINDPROFILE_H
