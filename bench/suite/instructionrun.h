// SPDX-License-Identifier: MIT
#ifndef INSTRUCTIONRUN_H
#define INSTRUCTIONRUN_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "callgrindprofile.h"

// One program run under valgrind's callgrind over a fixed stream: the
// set-up datagram, answered and done with, then the counters zeroed, then
// the stream, sent in bursts of at most `burst` datagrams, each burst once
// the one before has been answered. Every datagram of the stream must be
// a command: the lines are how the run knows a burst has been read. What the profile then holds is what
// the stream cost, all the program's threads together, in user space
// (the kernel's side of the system calls is not counted). Instruction
// counts do not swing with the machine's load or clock the way CPU time
// does.
class InstructionRun
{
public:
    explicit InstructionRun(const QString &program, int core = -1);

    // False when valgrind is missing, the program never answers, or the
    // counters cannot be zeroed.
    bool run(const QByteArray &setup, const QList<QByteArray> &stream, int burst);

    const CallgrindProfile &profile() const { return counted; }

    static bool available();

private:
    bool zeroCounters(qint64 pid) const;

    QString program;
    int core;
    QTemporaryDir dir;
    CallgrindProfile counted;
};

#endif // INSTRUCTIONRUN_H
