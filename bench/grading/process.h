// SPDX-License-Identifier: MIT
#ifndef PROCESS_H
#define PROCESS_H

#include <string>
#include <vector>

// One program run to its end, measured from outside: the wall time from
// its fork to its reaping, the CPU time of it and of every process it
// waited for (wait4's rusage: the whole tree of a run that reaps its
// own), its status, and what it wrote on standard output and error.
struct Measurement {
    double wallMs = 0;
    double cpuMs = 0;
    int status = 0;     // the exit status, or 128 + the signal
    long peakKiB = -1;  // with Process::PeakMemory, else -1
    std::string output;
};

class Process
{
public:
    enum Watch {
        Plain,
        // The process's own peak resident memory (VmHWM), read as it
        // exits: it is traced for its own exit alone, its children are not,
        // so the figure is the process's and no child's. wait4's ru_maxrss
        // would be the largest of the whole tree, the window's.
        PeakMemory,
    };

    static Measurement run(const std::vector<std::string> &arguments, Watch watch = Plain);
};

#endif // PROCESS_H
