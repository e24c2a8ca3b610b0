// SPDX-License-Identifier: MIT
#ifndef BOUNDS_H
#define BOUNDS_H

#include <QString>

// What a run allows its solver, all it starts counted together, and which
// of those bounds stopped it, as the kernel tells.
//
// The bounds are the kernel's resource limits, set on the solver just
// before its program starts and inherited by all it starts: a fork past
// the processes, an allocation past the memory, an open past the files
// fails in the solver with the kernel's error, and a write past the disk
// bound ends it with SIGXFSZ. Only the last is a fact the kernel tells
// anyone but the solver, so it alone is said as the bound that stopped a
// run; of the others the run says how the solver ended.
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

    // Sets the bounds on the calling process, which is about to run the
    // solver's program; no core is dumped either. System calls alone: it
    // runs in a vfork child. A bound above what the process may already
    // have is left at that. False, with errno set, if the kernel refused.
    bool applyToSolver() const;

    // The bound a solver that ended by `signal` went past, if the signal
    // says one.
    static Kind stoppedBy(int signal);

    // "1G", "512M", "64MiB", "100k" or a count of bytes: the units are
    // powers of 1024. False where the text is none of these or names no
    // byte at all.
    static bool parseSize(const QString &text, qint64 *bytes);
    // "1 GiB", "64 MiB", "1000 bytes": the largest unit that says it
    // exactly.
    static QString sizeText(qint64 bytes);
};

#endif // BOUNDS_H
