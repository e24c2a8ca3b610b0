// SPDX-License-Identifier: MIT
#ifndef CORES_H
#define CORES_H

#include <QString>

// The two processor cores the throughput figures are measured on: one for
// the sender (the suite itself), one for the program that answers it, so
// that neither waits for the other's core and the scheduler cannot move
// them about. bench/run.sh keeps everything else, the X server among it,
// off both.
class Cores
{
public:
    // The last two online cores, when there are at least three (the rest
    // are left to the rest of the machine); none otherwise.
    static Cores choose();

    // Binds the calling thread to the sender's core; false when there is
    // none or the kernel refuses.
    bool pinSender() const;

    int sender = -1;
    int subject = -1;

    // What the results say about where the programs ran.
    QString description() const;
};

// Binds the calling thread to one core, or undoes that with -1 (every
// online core); false when the kernel refuses.
bool pinThreadTo(int core);

#endif // CORES_H
