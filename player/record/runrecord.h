// SPDX-License-Identifier: MIT
#ifndef RUNRECORD_H
#define RUNRECORD_H

#include <QByteArray>
#include <QString>
#include <QStringList>

class RecordFields;

// What one run of a solver with one count of disks found, from the
// sandbox's facts to the verdict on them: the one value that a run's
// line, the JUnit case, the JSON object and Gradescope's test read. Each
// fact is filled where it is measured (the namespace's process, towers-play
// reading the run's pipes, the judge of the log) and crosses a process
// only as toBytes() and fromBytes(), which list the fields once.
class RunRecord
{
public:
    enum Outcome {
        Exited,       // the solver ended by itself: `code` is its status
        Signalled,    // the solver was killed: `code` is the signal
        TimedOut,     // the solver was still running at the timeout
        Stopped,      // the solver was stopped (job control): `code` is the signal
        Interrupted,  // Ctrl-C or a signal to end
        NoNamespace,  // no network namespace could be made: `message`
        WindowFailed, // the window did not start listening: `message`
    };

    enum Standing {
        Passed,
        Failed,      // the solver's fault
        WindowFault, // the window failed or ended: no verdict on the solver
        NotRun,      // no run could be had (no namespace), or interrupted
    };

    // What the namespace's own UDP counters say of the run, IPv4 and IPv6
    // apart, the run's own probes not counted.
    struct Datagrams {
        qint64 received = 0;  // reached a socket (the window's: it is the only one)
        qint64 queueFull = 0; // dropped: the receiving socket's queue was full
        qint64 noPort = 0;    // sent over IPv4 to a port no one listens on
        qint64 received6 = 0; // reached a socket over IPv6 (none listens)
        qint64 noPort6 = 0;   // sent over IPv6 to a port no one listens on
        bool known = false;   // false where the counters could not be read
    };

    // How the window ended, when it ended before the run ended it.
    struct WindowEnd {
        bool ended = false;
        bool signalled = false; // `code` a signal, else an exit status
        int code = 0;
    };

    // The first move the window refused, by its bytes: the log says only
    // that one was. `restarts` and `command` place it as the log does:
    // restarts before it, and commands since the last of them.
    struct Refusal {
        bool known = false;
        qint64 restarts = 0;
        qint64 command = 0;
        QByteArray datagram;
    };

    // The run's copy of the solver's datagrams to the window, as played.
    struct Tapped {
        qint64 seen = 0;
        qint64 offPegs = 0;  // moves naming a peg outside 0-2
        int highestPeg = -1; // the highest peg such a move named
        bool known = false;  // false where not every copy could be had
    };

    // The bounds the run set on its solver (Bounds' limits).
    struct Limits {
        qint64 processes = 0;
        qint64 memoryBytes = 0;
        qint64 diskBytes = 0;
        qint64 openFiles = 0;
    };

    int disks = 0;
    bool run = true;    // false: not run, `summary` says why
    bool tried = false; // a run was started (false for one failed before it, or lost)

    // The sandbox's facts.
    Outcome outcome = WindowFailed;
    int code = 0;
    QString message;
    double seconds = 0; // from the solver's start to its end
    WindowEnd window;
    Datagrams datagrams;
    Refusal firstRefusal;
    Tapped tapped;
    // Processes the solver left behind that the run ended.
    int leftBehind = 0;
    // The most memory the solver (or one of its processes) held, in bytes;
    // below 0: unknown.
    qint64 peakMemory = -1;
    // The first bytes the window wrote, for a window that failed to
    // start; the log itself went to the run's reader.
    QByteArray windowError;
    // The solver's output: a bounded head and tail of it, byte for byte,
    // with what was cut between them said.
    QByteArray output;
    // What the solver wrote filled its box's space: writes were refused.
    bool diskFull = false;
    // The bound that stopped the solver, a Bounds::Kind (None where none did).
    int stoppedBy = 0;
    Limits bounds;

    // The judge's, from the window's log.
    Standing standing = NotRun;
    bool interrupted = false;
    qint64 moves = 0; // since the latest restart
    qint64 refusals = 0;
    QString summary; // the run's line, without its count of disks
    QStringList details;

    // A count that was not run, and why.
    static RunRecord notRun(int disks, const QString &reason);
    // A run failed before it could be had (the solver is missing): the
    // solver's fault, as a failed run is.
    static RunRecord failed(int disks, const QString &summary);
    // A run whose process ended without telling of it.
    static RunRecord lost(int disks);

    bool passed() const { return run && standing == Passed; }
    bool timedOut() const { return run && outcome == TimedOut; }
    // No run can be had here (no namespace, no window): the machine's
    // fault, not the solver's.
    bool machineFault() const;
    // The counts are a run's: it was had, and not cut short.
    bool measured() const;
    // The solver's datagrams that reached no socket; below 0: unknown.
    qint64 dropped() const;

    // Its one written form, a line of JSON with its line end, and back.
    // A form with a field missing, unknown or of the wrong type is refused,
    // with `error` naming the field: a record is never half read.
    QByteArray toBytes() const;
    static bool fromBytes(const QByteArray &bytes, RunRecord *record, QString *error);

private:
    void list(RecordFields &fields);
};

#endif // RUNRECORD_H
