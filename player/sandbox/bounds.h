// SPDX-License-Identifier: MIT
#ifndef BOUNDS_H
#define BOUNDS_H

#include <QString>

// What a run allows its solver, all it starts counted together, and which
// of those bounds stopped it, as the kernel tells.
struct Bounds {
    enum Kind {
        None,      // no bound stopped the solver
        Processes, // --processes
        Memory,    // --memory
        Disk,      // --disk: what it may write
        OpenFiles, // --files
    };

    int processes = 256;
    qint64 memoryBytes = qint64(1) << 30;
    qint64 diskBytes = qint64(64) << 20;
    int openFiles = 1024;

    // "the solver was ended: it used more than 1 GiB of memory (--memory)"
    QString stopText(Kind kind) const;
};

#endif // BOUNDS_H
