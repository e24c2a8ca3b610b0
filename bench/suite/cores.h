// SPDX-License-Identifier: MIT
#ifndef CORES_H
#define CORES_H

#include <QString>
#include <QStringList>

// The two processor cores the throughput figures are measured on: one for
// the sender (the suite itself), one for the program that answers it, so
// that neither waits for the other's core and the scheduler cannot move
// them about. bench/run.sh chooses them and keeps everything else, the X
// server among it, off both.
class Cores
{
public:
    // The cores the suite's arguments name after the results file, the
    // calling thread bound to the sender's; none when they are not given,
    // are not core numbers, or the kernel refuses.
    static Cores fromArguments(const QStringList &arguments);

    int sender = -1;
    int subject = -1;

    // What the results say about where the programs ran.
    QString description() const;
};

// Binds the calling thread to one core; false when the kernel refuses.
bool pinThreadTo(int core);

#endif // CORES_H
