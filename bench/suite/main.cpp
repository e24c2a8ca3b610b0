// SPDX-License-Identifier: MIT
// The benchmark suite: the real window beside the floor (the least a
// conforming window does with each command), beside a bare receiver and
// beside a minimal toolkit program, measured side by side in one run,
// alternating the programs; medians quoted, and instructions counted by
// callgrind where CPU time swings with the machine.
//
//   bench_suite RESULTS.md [SENDER_CORE PROGRAM_CORE]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

#include "command.h"
#include "cores.h"
#include "hanoi.h"
#include "instructionrun.h"
#include "ipv4address.h"
#include "procfs.h"
#include "protocol.h"
#include "programenvironment.h"
#include "subject.h"
#include "xwindowprobe.h"

namespace {

// Odd, like RateRepetitions below, so that median() lands on a true middle value: of five sorted
// runs it takes index 2, with two runs on either side.
const int Repetitions = 5;
// The throughput rows alternate their programs this many rounds.
const int RateRepetitions = 7;
// This is also the burst size of the instruction runs. It has to stay below what a program's
// receive buffer holds: a command the kernel drops is never answered, so it would keep its place
// among the unanswered ones to the end of the run, and the sending loop would wait out its 60
// seconds.
const int InFlight = 128;

// The list is taken by value because it is sorted here, while callers such as closeSection() go on
// to print their runs in the order they were taken. An even number of values gives the upper of
// the two middle ones: of four, index 2. An empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// "4.57 µs (3.54–4.61)": the median and the range of the rounds, for
// figures that depend on whether a program caught up with its sender and
// slept between datagrams.
QString microsecondsWithRange(const QList<double> &values)
{
    // For an empty list minmax_element returns the end iterator twice, so the test below has to
    // come before either one is dereferenced.
    const auto [least, most] = std::minmax_element(values.cbegin(), values.cend());
    if (least == values.cend())
        return QStringLiteral("-");
    return QStringLiteral("%1 µs (%2–%3)")
            .arg(median(values), 0, 'f', 2)
            .arg(*least, 0, 'f', 2)
            .arg(*most, 0, 'f', 2);
}

struct Traffic {
    QString name;
    QByteArray setup;         // sent first, and waited for
    QList<QByteArray> cycle;  // then sent round and round
    // The number of datagrams in one run, not of rounds through the cycle: 150000 over a cycle of
    // six is 25000 rounds. The strace runs take a smaller count of their own.
    int count;
};

// All six peg pairs in turn: accepted and refused moves mixed.
const QList<QByteArray> SixPairs{ Command::move(0, 1), Command::move(0, 2), Command::move(1, 2),
                                  Command::move(1, 0), Command::move(2, 0), Command::move(2, 1) };
const QByteArray SmallRestart = Command::restart(Protocol::StartingDisks);
const QByteArray LargeRestart = Command::restart(Protocol::MaxDisks);

// A run that never got going returns these defaults. measureRates() adds its zeros to the row like
// any other round, and the false in complete is what makes the table say that the runs were
// incomplete.
struct Rate {
    double perSecond = 0;
    double cpuMicrosecondsPerDatagram = 0;
    qint64 drops = 0;
    bool complete = false;
};

// Keeps at most InFlight commands unanswered; every command is answered
// by one line, so lines are acknowledgements.
Rate measureRate(const QString &program, const Traffic &traffic, int core)
{
    Rate rate;
    Subject subject(program, core);
    if (!subject.start() || subject.waitUntilReady() < 0)
        return rate;
    // The set-up is answered before the readings below are taken, so neither the program's start
    // nor the cost of laying out the first board enters the figures, and the moves begin on the
    // board that the traffic's name promises.
    subject.send(traffic.setup);
    if (!subject.waitForLines(subject.lines() + 1))
        return rate;
    const qint64 base = subject.lines();
    const qint64 dropsBefore = ProcFs::udpReceiveBufferErrors();
    const qint64 cpuBefore = subject.cpuNanoseconds();

    QElapsedTimer clock;
    clock.start();
    qint64 sent = 0;
    while (subject.lines() - base < traffic.count && clock.elapsed() < 60000) {
        // Sending runs ahead of the answers by InFlight at most. The first turn sends 128
        // datagrams and stops; once three lines have come in, the next turn sends three more. The
        // test against count ends the sending, and the outer loop then only collects the answers
        // still due.
        while (sent < traffic.count && sent - (subject.lines() - base) < InFlight) {
            const QByteArray &datagram = traffic.cycle[int(sent % traffic.cycle.size())];
            subject.send(datagram);
            ++sent;
        }
        subject.readLines(1);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Equality rather than "at least": a program that prints more lines than it was sent commands
    // breaks the rule that a line is an acknowledgement, so such a run is not complete either.
    rate.complete = subject.lines() - base == traffic.count;
    rate.perSecond = (subject.lines() - base) / seconds;
    // Divided by the commands answered rather than those sent, so a run cut off by the time limit
    // is averaged over work that was done. 600,000,000 ns of CPU time over 150000 answers is
    // 600,000 µs / 150000, or 4 µs a datagram.
    rate.cpuMicrosecondsPerDatagram =
            (subject.cpuNanoseconds() - cpuBefore) / 1000.0 / double(subject.lines() - base);
    rate.drops = ProcFs::udpReceiveBufferErrors() - dropsBefore;
    return rate;
}

// System calls per datagram, counted by strace (-c -f, attached to every
// thread once the program is ready, detached when the traffic has been
// answered) over a run of its own: strace slows each call down, so the
// rate of this run means nothing. -1 when strace cannot attach.
double systemCallsPerDatagram(const QString &program, const Traffic &traffic, int count, int core)
{
    Subject subject(program, core);
    if (!subject.start() || subject.waitUntilReady() < 0)
        return -1;
    subject.send(traffic.setup);
    if (!subject.waitForLines(subject.lines() + 1))
        return -1;
    // Whatever the program still does after answering the set-up should be over before strace
    // attaches, or its system calls would be shared out among the datagrams counted below.
    subject.waitForQuiet();
    QTemporaryDir dir;
    const QString summary = dir.filePath(QStringLiteral("strace"));
    QProcess strace;
    strace.start(QStringLiteral("strace"),
                 { QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-q"),
                   QStringLiteral("-o"), summary, QStringLiteral("-p"),
                   QString::number(subject.processId()) });
    if (!strace.waitForStarted())
        return -1;
    // Attached once the kernel names a tracer for the process.
    bool attached = false;
    // At most 500 looks, 10 ms apart, so about five seconds. A status file that cannot be opened
    // counts as not attached yet. When the time runs out the sending loop below is skipped, and
    // the function still goes on to stop strace before it reports the failure.
    for (int i = 0; i < 500 && !attached; ++i) {
        QFile status(QStringLiteral("/proc/%1/status").arg(subject.processId()));
        if (status.open(QIODevice::ReadOnly))
            attached = !status.readAll().contains("TracerPid:\t0\n");
        if (!attached)
            QThread::msleep(10);
    }
    QThread::msleep(200); // the other threads are attached after the first
    // Taken after the attaching, so that the traffic counted is the traffic strace has seen.
    const qint64 base = subject.lines();
    qint64 sent = 0;
    QElapsedTimer clock;
    clock.start();
    while (attached && subject.lines() - base < count && clock.elapsed() < 60000) {
        while (sent < count && sent - (subject.lines() - base) < InFlight) {
            subject.send(traffic.cycle[int(sent % traffic.cycle.size())]);
            ++sent;
        }
        subject.readLines(1);
    }
    const bool complete = subject.lines() - base == count;
    strace.terminate(); // strace detaches and writes its summary
    // The summary is complete only when strace has ended, so the file must not be opened before
    // this wait. The failures of the steps above are reported after it as well, once strace has
    // been told to let go of the program.
    strace.waitForFinished(10000);
    QFile file(summary);
    if (!attached || !complete || !file.open(QIODevice::ReadOnly))
        return -1;
    // "% time  seconds  usecs/call  calls  [errors]  total"
    for (const QByteArray &line : file.readAll().split('\n')) {
        // simplified() turns the padding between the columns into single spaces. The errors column
        // may be blank and then vanishes from the list, but it stands after the calls, so the
        // calls are field 3 with or without it. With the columns above, "100.00 0.01 2 5000 total"
        // has five fields and gives 5000 calls; over 5000 datagrams that is one call each.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total")
            return fields[3].toDouble() / count;
    }
    return -1;
}

// A field still at -1 was not measured; the last one stays so for a program started without the
// large restart.
struct Start {
    qint64 readyMs = -1;
    qint64 residentKiB = -1;
    qint64 residentAfterLargeKiB = -1;
};

Start measureStart(const QString &program, bool large, int core)
{
    Start start;
    Subject subject(program, core);
    if (!subject.start())
        return start;
    start.readyMs = subject.waitUntilReady();
    // Read before the large restart is sent: both memory figures come from the same process, and
    // this one is meant to hold only what starting up and the first board need.
    start.residentKiB = subject.residentKiB();
    if (large) {
        subject.send(LargeRestart);
        subject.waitForLines(subject.lines() + 1);
        // The answer to the restart is one line of output, and the program may still be busy with
        // what follows from it. The second reading waits for that to settle, so that the memory it
        // takes is included.
        subject.waitForQuiet();
        start.residentAfterLargeKiB = subject.residentKiB();
    }
    return start;
}

// One move every 2 ms, each waited for, so that the window paints each one.
double pacedMicrosecondsPerMove(const QString &program, const QByteArray &setup, int moves,
                                int core)
{
    Subject subject(program, core);
    if (!subject.start() || subject.waitUntilReady() < 0)
        return -1;
    subject.send(setup);
    subject.waitForLines(subject.lines() + 1);
    // Keeps the work that follows the set-up, such as painting the new board, out of the
    // difference taken from the next reading.
    subject.waitForQuiet();
    const qint64 before = subject.cpuNanoseconds();
    for (int i = 0; i < moves; ++i) {
        QElapsedTimer pace;
        pace.start();
        subject.send(SixPairs[i % SixPairs.size()]);
        if (!subject.waitForLines(subject.lines() + 1, 1000))
            return -1;
        // What is left of the 2 ms slot, in nanoseconds: a move answered after 300 µs leaves
        // 1,700,000, a sleep of 1700 µs. A move that took longer than its slot is followed at once
        // by the next, and the lost time is not made up, so moves never bunch together.
        const qint64 left = 2000000 - pace.nsecsElapsed();
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left / 1000));
    }
    // The last move has been answered but its paint may still be running. Without this wait the
    // difference would hold one paint fewer than there were moves.
    subject.waitForQuiet(50);
    return (subject.cpuNanoseconds() - before) / 1000.0 / moves;
}

// From WM_DELETE_WINDOW to the end of the process, two seconds into a
// flood that goes on for four more: the milliseconds, or -1.
qint64 closeUnderFloodMs(const QString &program, int core)
{
    Subject subject(program, core);
    if (!subject.start() || subject.waitUntilReady() < 0)
        return -1;
    XWindowProbe probe;
    quint32 window = 0;
    // The window appears some time after the process does, so it is looked for up to 500 times
    // with 10 ms between, about five seconds. The search is by process id, which keeps it from
    // finding another program's window; 0 means none was found yet.
    for (int i = 0; i < 500 && !window; ++i) {
        window = probe.findWindow(subject.processId());
        QThread::msleep(10);
    }
    if (!window)
        return -1;
    QProcess flood;
    flood.start(QStringLiteral(FLOOD_PROGRAM), { QStringLiteral("6"), QStringLiteral("12") });
    if (!flood.waitForStarted())
        return -1;
    QElapsedTimer clock;
    clock.start();
    // The two seconds are spent reading rather than asleep, so that the lines the flood causes are
    // taken in as they come instead of piling up unread.
    while (clock.elapsed() < 2000)
        subject.readLines(10);
    probe.close(window);
    // The exit is timed before the flood is killed below. Stopping the flood first would give the
    // program a quiet queue to close with, and the figure would no longer say what a sustained
    // flood does to it.
    const qint64 closeMs = subject.waitForExit(10000);
    flood.kill();
    flood.waitForFinished();
    return closeMs;
}

// How many small datagrams a socket with the kernel's default receive
// buffer holds before it drops: a plain socket on a loopback port of its
// own that reads nothing until the sender has sent more than it can hold.
int defaultBufferHolds()
{
    const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the kernel choose a free port. getsockname() then writes the chosen port back
    // into the same address, which is what the sender is connected to, so the three calls in the
    // condition have to run in this order. If one of them fails, -1 is returned.
    sockaddr_in address = ipv4Address(INADDR_LOOPBACK, 0);
    socklen_t length = sizeof address;
    int held = -1;
    if (bind(receiver, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length) == 0
        && ::connect(sender, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        // The results of the sends are ignored on purpose: the aim is to offer more than the
        // buffer holds, and datagrams that find it full are simply lost. MSG_DONTWAIT keeps the
        // sender from blocking meanwhile.
        const QByteArray move = Command::move(0, 1);
        for (int i = 0; i < 4 * Hanoi::MaxDatagramsPerPass; ++i)
            ::send(sender, move.constData(), size_t(move.size()), MSG_DONTWAIT);
        char data[Protocol::ReceiveSize];
        // Counting begins only after the last send, since every datagram taken out earlier would
        // make room for another. recv() fails once the queue is empty, which ends the loop. A
        // result equal to the number sent means that the buffer was never filled, and the true
        // figure may be higher.
        held = 0;
        while (held < 4 * Hanoi::MaxDatagramsPerPass
               && recv(receiver, data, sizeof data, MSG_DONTWAIT) >= 0)
            ++held;
    }
    close(sender);
    close(receiver);
    return held;
}

QString machineLine()
{
    QString cpu = QStringLiteral("unknown CPU");
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                // The line reads like "model name : some processor", so the name is what follows
                // the first colon. The file repeats it for each logical processor, hence the
                // break. Where there is no such line, as on some architectures, the text set above
                // stands.
                cpu = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
    // Not QThread::idealThreadCount(): the suite keeps to one core, and
    // that count is the calling thread's.
    return QStringLiteral("%1 cores, %2, Qt %3, %4, %5")
            .arg(sysconf(_SC_NPROCESSORS_ONLN))
            .arg(cpu, QString::fromLatin1(qVersion()), QSysInfo::prettyProductName(),
                 QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")));
}

// Runs the in-process benchmarks; returns microseconds per call by
// "function/tag".
QMap<QString, double> runMicro(const QString &program)
{
    QProcess micro;
    micro.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With Qt's offscreen platform the benchmarks need no display, and no X server's work mixes
    // with the operations they time. The rest of the environment is passed on as it is.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    micro.setProcessEnvironment(environment);
    micro.start(program, { QStringLiteral("-csv"), QStringLiteral("-minimumvalue"),
                           QStringLiteral("2000") });
    micro.waitForFinished(300000);
    QMap<QString, double> perCall;
    for (const QByteArray &line : micro.readAll().split('\n')) {
        // "function","tag","WalltimeMilliseconds",value,total,iterations
        const QList<QByteArray> fields = line.split(',');
        // Lines with other content, such as messages merged in from standard error, are skipped: a
        // result has at least six comma-separated fields and names the wall time in the third.
        if (fields.size() < 6 || !fields[2].contains("Walltime"))
            continue;
        const QString function = QString::fromUtf8(fields[0]).remove(QLatin1Char('"'));
        const QString tag = QString::fromUtf8(fields[1]).remove(QLatin1Char('"'));
        // The value is in milliseconds for one iteration, so times 1000 it is microseconds: 0.0005
        // for "move" with the tag "7 disks" is stored as 0.5 under "move/7 disks". A benchmark
        // without a tag keeps the slash, which is why microFigures() looks for "fullPass/".
        perCall.insert(function + QLatin1Char('/') + tag, fields[3].toDouble() * 1000);
    }
    return perCall;
}

QString microFigures(const QString &program, double *fullPassMicroseconds)
{
    QMap<QString, QList<double>> runs;
    QList<double> moveRatios;
    for (int i = 0; i < Repetitions; ++i) {
        const QMap<QString, double> perCall = runMicro(program);
        for (auto it = perCall.cbegin(); it != perCall.cend(); ++it)
            runs[it.key()].append(it.value());
        // The ratio is taken inside one run and the median over the ratios, not from two medians,
        // so a spell of load that slows a whole run affects both sides of it. A missing case reads
        // as 0, and the test below then leaves that run out instead of dividing by it.
        const double small = perCall.value(QStringLiteral("move/7 disks"));
        if (small > 0)
            moveRatios << perCall.value(QStringLiteral("move/100 disks")) / small;
    }
    *fullPassMicroseconds = median(runs.value(QStringLiteral("fullPass/")));
    QString table = QStringLiteral("| operation | case | time per call |\n|---|---|---|\n");
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        // The key is split at its first slash: the function is the section before it, and the tag
        // is everything after it, so a slash inside a tag would survive.
        const QString function = it.key().section(QLatin1Char('/'), 0, 0);
        const QString tag = it.key().section(QLatin1Char('/'), 1);
        table += QStringLiteral("| %1 | %2 | %3 µs |\n")
                         .arg(function, tag.isEmpty() ? QStringLiteral("-") : tag)
                         .arg(median(it.value()), 0, 'f', 3);
    }
    table += QStringLiteral("\nA move at 100 disks costs %1 times one at 7 disks, the median "
                            "of the ratios of %2 runs.\n")
                     .arg(median(moveRatios), 0, 'f', 2)
                     .arg(Repetitions);
    return table;
}

QString fixed(double value, int decimals)
{
    // Negative values are the mark for "no figure" throughout the suite, so they become a dash,
    // while a measured 0 is still printed as a number.
    return value < 0 ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

// "5,612": instruction counts are large and exact enough to read whole.
QString whole(double value)
{
    return value < 0 ? QStringLiteral("-") : QLocale(QLocale::English).toString(qRound64(value));
}

// The programs the receive path is compared across, in the order of the
// rows: the window first, the floor beside it.
struct Program {
    QString name;
    QString path;
};

// The rounds of one program under one traffic, gathered. The drops are summed, and complete starts
// true because each round is combined into it with "and": one incomplete round makes the row
// incomplete. systemCalls stays -1 until its separate run has given a figure.
struct RateRow {
    QList<double> perSecond;
    QList<double> cpu;
    qint64 drops = 0;
    bool complete = true;
    double systemCalls = -1;
};

// For each traffic, one row a program: every round lets each program take
// its turn, so that a change in the machine's load meets them all alike.
QList<QList<RateRow>> measureRates(const QList<Traffic> &traffics, const QList<Program> &programs,
                                   int core, QTextStream &progress)
{
    QList<QList<RateRow>> rows;
    for (const Traffic &traffic : traffics) {
        QList<RateRow> row;
        for (int i = 0; i < programs.size(); ++i)
            row << RateRow();
        for (int round = 0; round < RateRepetitions; ++round) {
            for (int i = 0; i < programs.size(); ++i) {
                const Rate rate = measureRate(programs[i].path, traffic, core);
                row[i].perSecond << rate.perSecond;
                row[i].cpu << rate.cpuMicrosecondsPerDatagram;
                row[i].drops += rate.drops;
                row[i].complete = row[i].complete && rate.complete;
            }
        }
        // Under strace each call is slow, and a count per datagram needs no long run: the 150000
        // moves are cut to 5000, while the 2000 restarts are kept as they are. These runs come
        // after all the rounds, so that they do not fall between two rounds being compared.
        const int counted = qMin(traffic.count, 5000);
        for (int i = 0; i < programs.size(); ++i)
            row[i].systemCalls = systemCallsPerDatagram(programs[i].path, traffic, counted, core);
        rows << row;
        progress << "done: " << traffic.name << "\n";
        progress.flush();
    }
    return rows;
}

QString rateTable(const QList<Traffic> &traffics, const QList<Program> &programs,
                  const QList<QList<RateRow>> &rows, int floorIndex)
{
    QString table;
    QTextStream md(&table);
    md << "| traffic | program | commands/s | CPU/datagram | CPU against the floor | "
          "system calls/datagram | datagrams lost |\n|---|---|---|---|---|---|---|\n";
    for (int t = 0; t < traffics.size(); ++t) {
        // The floor's median is the divisor for every row of this traffic: a program at 6 µs
        // beside a floor at 4 µs shows 1.50, and the floor's own row shows 1.00.
        const double floorCpu = median(rows[t][floorIndex].cpu);
        for (int i = 0; i < programs.size(); ++i) {
            // The last cell says "none" only when nothing was dropped and every round finished.
            // Rounds that timed out without a drop read "0 dropped, runs incomplete", so the two
            // kinds of trouble can be told apart.
            const RateRow &row = rows[t][i];
            md << "| " << traffics[t].name << " | " << programs[i].name << " | "
               << qRound(median(row.perSecond)) << " | " << microsecondsWithRange(row.cpu)
               << " | " << fixed(median(row.cpu) / floorCpu, 2) << " | "
               << fixed(row.systemCalls, 2) << " | "
               << (row.drops == 0 && row.complete
                           ? QStringLiteral("none")
                           : QStringLiteral("%1 dropped%2")
                                     .arg(row.drops)
                                     .arg(row.complete ? QString()
                                                       : QStringLiteral(", runs incomplete")))
               << " |\n";
        }
    }
    return table;
}

// The moves of the instruction runs: the same six pairs in turn, a fixed
// number of them, sent in bursts as large as the throughput rows let go
// unanswered.
const int CountedMoves = 12000;

// 12000 moves are exactly 2000 turns through the six pairs, so each pair weighs the same in the
// averages. In bursts of 128 they make 93 full bursts and a last one of 96.
QList<QByteArray> countedStream()
{
    QList<QByteArray> stream;
    for (int i = 0; i < CountedMoves; ++i)
        stream << SixPairs[i % SixPairs.size()];
    return stream;
}

// One board's instruction runs, a profile a program (none where the run
// failed).
struct Counted {
    QString board;
    QList<CallgrindProfile> profiles;
    qint64 datagrams = 0;
};

Counted countInstructions(const QString &board, const QByteArray &setup,
                          const QList<Program> &programs, int core)
{
    Counted counted{ board, {}, CountedMoves };
    for (const Program &program : programs) {
        // A new InstructionRun for each program, because its profile and its temporary directory
        // belong to one run.
        InstructionRun run(program.path, core);
        // A failed run adds an empty profile instead of being left out: the tables find a
        // program's profile by its place in the list of programs, so every program needs an entry.
        // The empty one has a total of -1, which is how the readers below recognise it.
        counted.profiles << (run.run(setup, countedStream(), InFlight) ? run.profile()
                                                                        : CallgrindProfile());
    }
    return counted;
}

// These names have to match what callgrind writes letter for letter, argument types included. A
// function whose signature changes is no longer found under its old name, and the tables then show
// 0 for it, the same as for a function never called, with no error to point at the cause.
const QString ReceivePass = QStringLiteral("Hanoi::processPendingDatagrams()");
const QString Paint = QStringLiteral("QWidgetRepaintManager::paintAndFlush()");
const QString RepaintRequest = QStringLiteral("QWidget::update(QRect const&)");
const QString Placing = QStringLiteral("QGraphicsItem::setTransform(QTransform const&, bool)");

// -1 where the run failed; 0 for a function the program never called.
double perDatagram(const Counted &counted, int program, const QString &function)
{
    const CallgrindProfile &profile = counted.profiles[program];
    // The total tells a failed run apart from a function that is merely absent, since both have
    // zero instructions under the name. For a good run, 120,000,000 inclusive instructions over
    // 12000 datagrams are 10,000 each.
    return profile.total() >= 0
            ? double(profile.function(function).instructions) / counted.datagrams
            : -1;
}

double totalPerDatagram(const Counted &counted, int program)
{
    const qint64 total = counted.profiles[program].total();
    return total >= 0 ? double(total) / counted.datagrams : -1;
}

// A table's head with two columns a board: "| first | left, 7 disks |
// right, 7 disks | left, 100 disks | ...", and its rule.
QString boardHeader(const QString &first, const QList<Counted> &boards, const QString &left,
                    const QString &right)
{
    QString head = QStringLiteral("| %1 |").arg(first);
    QString rule = QStringLiteral("|---|");
    for (const Counted &board : boards) {
        head += QStringLiteral(" %1, %2 | %3, %2 |").arg(left, board.board, right);
        rule += QStringLiteral("---|---|");
    }
    return head + QLatin1Char('\n') + rule + QLatin1Char('\n');
}

// Instructions a datagram beside CPU time a datagram; the window's row is
// split into its receive passes and the rest, most of it the paint.
QString instructionTable(const QList<Counted> &boards, const QList<Program> &programs,
                         const QList<QList<double>> &cpu, int floorIndex)
{
    QString table;
    QTextStream md(&table);
    md << boardHeader(QStringLiteral("program"), boards, QStringLiteral("instructions"),
                      QStringLiteral("CPU time"));
    md << "| " << programs[0].name << ", inside its receive passes |";
    for (const Counted &board : boards)
        md << " " << whole(perDatagram(board, 0, ReceivePass)) << " | - |";
    for (int i = 0; i < programs.size(); ++i) {
        md << "\n| " << programs[i].name << (i == 0 ? ", all of it, the paint among it" : "")
           << " |";
        // cpu is indexed like boards first and like programs second. main() fills it in the same
        // loop as the boards, and a change to the order of one has to be made to the other.
        for (int b = 0; b < boards.size(); ++b)
            md << " " << whole(totalPerDatagram(boards[b], i)) << " | "
               << fixed(cpu[b][i], 2) << " µs |";
    }
    // Two ratios with the same divisor, all of the floor's instructions. The first sets only the
    // window's receive passes against it, the second the whole program, painting included.
    md << "\n\nThe window's receive passes against the floor:";
    for (int b = 0; b < boards.size(); ++b)
        md << (b ? "," : "") << " **"
           << fixed(perDatagram(boards[b], 0, ReceivePass) / totalPerDatagram(boards[b], floorIndex), 2)
           << "** with " << boards[b].board;
    md << "; all of the window against the floor:";
    for (int b = 0; b < boards.size(); ++b)
        md << (b ? "," : "") << " "
           << fixed(totalPerDatagram(boards[b], 0) / totalPerDatagram(boards[b], floorIndex), 2)
           << " with " << boards[b].board;
    md << ".\n\nThe first is the figure kept: the window's own work on a command against the "
          "least the rules demand; the second moves with the number of passes, each of which "
          "paints. There is no target against the bare receiver: the 1.4 (7 disks) and 1.6 "
          "(100 disks) once asked of the window's CPU time against it are withdrawn, since the "
          "bare receiver keeps no scene, lays nothing out and asks for no repaint, and its own "
          "CPU time moves by half from round to round.\n";
    md << "\nThe floor's repaint request stops at its view, which is never shown, where the "
          "window's reaches the repaint manager of a shown window, and the window's scene "
          "does more for the moved disk once the event loop has turned between passes. "
          "Counting those two parts of the window (the next table) as the floor's, the ratio "
          "would be";
    for (int b = 0; b < boards.size(); ++b) {
        // What the window spends on the two parts beyond what the floor spends on them is added to
        // the floor's side, so both are charged alike. If the passes cost 15000, the floor 10000,
        // and the parts 900 and 1300 in the window but 100 and 500 in the floor, shown is 800 +
        // 800 and the ratio falls from 1.50 to 15000 / 11600, or 1.29.
        double shown = 0;
        for (const QString &part : { RepaintRequest, Placing })
            shown += perDatagram(boards[b], 0, part) - perDatagram(boards[b], floorIndex, part);
        md << (b ? "," : "") << " "
           << fixed(perDatagram(boards[b], 0, ReceivePass)
                            / (totalPerDatagram(boards[b], floorIndex) + shown),
                    2)
           << " with " << boards[b].board;
    }
    md << ".\n";
    return table;
}

// Where a datagram's instructions go, the window's pass beside the floor:
// each part is a function's instructions, everything it called included,
// over the stream's datagrams.
QString partsTable(const QList<Counted> &boards, int floorIndex)
{
    // A row needs two function names because the window and the floor may do the same part of the
    // work in differently named functions; where both call the same toolkit function the name is
    // given twice.
    struct Part {
        QString what;
        QString window;
        QString floor;
    };
    // The counts are inclusive, so the rows marked "… of it" are already contained in the layout
    // row above them. The column therefore must not be added up, and the last row is read from the
    // profiles separately. The names follow the same exact spelling as the constants above.
    const QList<Part> parts{
        { QStringLiteral("reading the datagram (`QUdpSocket::readDatagram`)"),
          QStringLiteral("QUdpSocket::readDatagram(char*, long long, QHostAddress*, unsigned short*)"),
          QStringLiteral("QUdpSocket::readDatagram(char*, long long, QHostAddress*, unsigned short*)") },
        { QStringLiteral("decoding it (`Command::decode`)"),
          QStringLiteral("Command::decode(char const*, long long)"),
          QStringLiteral("Command::decode(char const*, long long)") },
        { QStringLiteral("the move rule (`Hanoi::ChangePart`, `FloorBoard::move`)"),
          QStringLiteral("Hanoi::ChangePart(int, int)"), QStringLiteral("FloorBoard::move(int, int)") },
        { QStringLiteral("the layout of every disk (`Hanoi::DrawGame`, `FloorBoard::layOut`)"),
          QStringLiteral("Hanoi::DrawGame()"), QStringLiteral("FloorBoard::layOut()") },
        { QStringLiteral("… of it, reading each disk's transformation (`QGraphicsItem::transform`)"),
          QStringLiteral("QGraphicsItem::transform() const"), QStringLiteral("QGraphicsItem::transform() const") },
        { QStringLiteral("… of it, placing the moved disk (`QGraphicsItem::setTransform`)"), Placing,
          Placing },
        { QStringLiteral("… of it, the repaint request (`QWidget::update`)"), RepaintRequest,
          RepaintRequest },
        { QStringLiteral("the log line's output (`QDebug::~QDebug`)"),
          QStringLiteral("QDebug::~QDebug()"), QStringLiteral("QDebug::~QDebug()") },
    };
    QString table;
    QTextStream md(&table);
    md << boardHeader(QStringLiteral("part"), boards, QStringLiteral("towers"),
                      QStringLiteral("floor"));
    for (const Part &part : parts) {
        md << "| " << part.what << " |";
        for (const Counted &board : boards)
            md << " " << whole(perDatagram(board, 0, part.window)) << " | "
               << whole(perDatagram(board, floorIndex, part.floor)) << " |";
        md << "\n";
    }
    // The two sides take their whole from different places: the window's is its receive pass,
    // which leaves out the event loop and the paint, and the floor's is the total of the program.
    md << "| all of it |";
    for (const Counted &board : boards)
        md << " " << whole(perDatagram(board, 0, ReceivePass)) << " | "
           << whole(totalPerDatagram(board, floorIndex)) << " |";
    md << "\n";
    return table;
}

// The window's work outside its receive passes, per pass, with the pass
// length the instruction run had, beside the CPU time of a pass of one
// painted move.
QString paintTable(const QList<Counted> &boards, const QList<double> &pacedMicroseconds)
{
    QString table;
    QTextStream md(&table);
    md << "| board | receive passes | datagrams a pass | paints | instructions a paint | "
          "instructions outside the passes, a pass | CPU time a painted move, one move a pass |\n"
          "|---|---|---|---|---|---|---|\n";
    for (int b = 0; b < boards.size(); ++b) {
        const CallgrindProfile &window = boards[b].profiles[0];
        const CallgrindProfile::Function passes = window.function(ReceivePass);
        const CallgrindProfile::Function paints = window.function(Paint);
        // Guards the divisions by the number of passes: a failed run has no total, and a run
        // without a recorded pass has nothing to divide by. The paints are tested apart from this
        // further down, since passes can be recorded without any paint.
        const bool counted = window.total() >= 0 && passes.calls > 0;
        // With 12000 datagrams in 300 passes, a pass has 40.0 datagrams. If the whole run took
        // 90,000,000 instructions and the passes 60,000,000 of them, the other 30,000,000 come to
        // 100,000 a pass.
        md << "| " << boards[b].board << " | " << (counted ? whole(passes.calls) : QStringLiteral("-"))
           << " | " << (counted ? fixed(double(boards[b].datagrams) / passes.calls, 1) : QStringLiteral("-"))
           << " | " << (counted ? whole(paints.calls) : QStringLiteral("-")) << " | "
           << (paints.calls > 0 ? whole(double(paints.instructions) / paints.calls) : QStringLiteral("-"))
           << " | "
           << (counted ? whole(double(window.total() - passes.instructions) / passes.calls)
                       : QStringLiteral("-"))
           << " | " << qRound(pacedMicroseconds[b]) << " µs |\n";
    }
    return table;
}

// Start-up and memory against the minimal toolkit program.
QString startupSection(const QString &towers, const QString &minimal, int core)
{
    QString report;
    QTextStream md(&report);
    QList<double> ready, readyMinimal, resident, residentLarge, residentMinimal;
    // The two programs are started in turn, so that a busy spell or a warmer file cache is not met
    // by one of them alone.
    for (int i = 0; i < Repetitions; ++i) {
        const Start a = measureStart(towers, true, core);
        const Start b = measureStart(minimal, false, core);
        ready << a.readyMs;
        readyMinimal << b.readyMs;
        resident << a.residentKiB;
        residentLarge << a.residentAfterLargeKiB;
        residentMinimal << b.residentKiB;
    }
    md << "\n## Start-up and memory\n\n";
    md << "| figure | towers | minimal toolkit program | ratio |\n|---|---|---|---|\n";
    md << "| ready to play (start to first restart carried out) | " << median(ready)
       << " ms | " << median(readyMinimal) << " ms | "
       << QString::number(median(ready) / median(readyMinimal), 'f', 2) << " |\n";
    // Multiplying by ten before rounding and dividing by ten after keeps one decimal: 51300 KiB /
    // 1024 is 50.098, which becomes 501 and then 50.1 MiB. The ratio uses the unrounded medians.
    md << "| resident memory after start | " << qRound(median(resident) / 1024.0 * 10) / 10.0
       << " MiB | " << qRound(median(residentMinimal) / 1024.0 * 10) / 10.0 << " MiB | "
       << QString::number(median(resident) / median(residentMinimal), 'f', 2) << " |\n";
    // The minimal program is never sent the large restart, so this row compares the window's grown
    // memory with the same start-up figure as the row above.
    md << "| resident memory after a 100-disk restart | "
       << qRound(median(residentLarge) / 1024.0 * 10) / 10.0 << " MiB | "
       << qRound(median(residentMinimal) / 1024.0 * 10) / 10.0 << " MiB | "
       << QString::number(median(residentLarge) / median(residentMinimal), 'f', 2) << " |\n";
    return report;
}

// Closing while a sender never stops.
QString closeSection(const QString &towers, int core)
{
    QString report;
    QTextStream md(&report);
    QList<double> closes;
    for (int i = 0; i < Repetitions; ++i)
        closes << closeUnderFloodMs(towers, core);
    md << "\n## Closing under a sustained flood\n\n";
    md << "From WM_DELETE_WINDOW to the end of the process, two seconds into a flood of moves "
          "and junk from one local sender that never rests: "
       << median(closes) << " ms (runs: ";
    for (int i = 0; i < closes.size(); ++i)
        md << (i ? ", " : "") << closes[i];
    md << " ms).\n";
    return report;
}

// The figures the receive pass's bound rests on, and the window's own
// operations in the process.
QString passBoundSection()
{
    QString report;
    QTextStream md(&report);
    double fullPass = 0;
    // Has to run before the text below is put together, because it also fills fullPass, which the
    // table of figures quotes. Its own table is kept aside and added at the end of the section.
    const QString micro = microFigures(QStringLiteral(MICRO_PROGRAM), &fullPass);
    QFile rmem(QStringLiteral("/proc/sys/net/core/rmem_default"));
    // A question mark stands in when the kernel's setting cannot be read; the measured figure
    // beside it does not depend on it.
    const QByteArray rmemDefault = rmem.open(QIODevice::ReadOnly) ? rmem.readAll().trimmed()
                                                                  : QByteArray("?");
    md << "\n## The receive pass's bound\n\n";
    md << "A pass ends after " << int(Hanoi::MaxDatagramsPerPass)
       << " datagrams even while more wait (src/hanoi.cpp says why). The figures it rests on:\n\n";
    md << "| figure | value |\n|---|---|\n";
    md << "| small datagrams a socket with the default receive buffer holds (net.core.rmem_default "
       << rmemDefault << ") | " << defaultBufferHolds() << " |\n";
    md << "| one full pass of " << int(Hanoi::MaxDatagramsPerPass)
       << " accepted moves at 7 disks, in the process, lines to a handler that drops them "
          "(bench_board fullPass, median of 5) | "
       << QString::number(fullPass / 1000, 'f', 1) << " ms |\n";

    md << "\n## The window's operations in the process (QBENCHMARK, wall time)\n\n" << micro;
    return report;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString towers = ProgramEnvironment::program();
    const QString minimal = QStringLiteral(MINIMAL_PROGRAM);
    // The order is relied upon: the instruction and paint tables take entry 0 for the window, and
    // floorIndex has to name the floor's entry. A further program belongs at the end of the list,
    // where the tables pick it up as one more row.
    const QList<Program> programs{
        { QStringLiteral("towers"), towers },
        { QStringLiteral("floor"), QStringLiteral(FLOOR_PROGRAM) },
        { QStringLiteral("bare receiver, the toolkit's log"), QStringLiteral(TOOLKIT_LOG_PROGRAM) },
        { QStringLiteral("bare receiver"), QStringLiteral(BASELINE_PROGRAM) },
    };
    const int floorIndex = 1;
    QTextStream out(stdout);
    // The suite is the sender: it keeps a core of its own, as does every
    // program it measures.
    const Cores cores = Cores::fromArguments(app.arguments());

    // The report is collected here and put out in one piece at the end, so that the progress lines
    // written to standard output during the run do not mix with it.
    QString report;
    QTextStream md(&report);
    md << "# Benchmark results\n\n" << machineLine() << "\n\n";
    md << "Every figure is the median of " << Repetitions
       << " runs unless it says otherwise, the programs alternating; traffic on 127.0.0.1. "
          "bench/README.md says what each program is and how each figure is taken.\n";

    // The first two entries have to be the moves at the starting board and at the largest one, in
    // that order: the instruction runs below take their set-up and CPU times by these positions.
    const QList<Traffic> traffics{
        { QStringLiteral("moves at 7 disks"), SmallRestart, SixPairs, 150000 },
        { QStringLiteral("moves at 100 disks"), LargeRestart, SixPairs, 150000 },
        { QStringLiteral("restarts at 100 disks"), LargeRestart, { LargeRestart }, 2000 },
    };
    const QList<QList<RateRow>> rates = measureRates(traffics, programs, cores.subject, out);

    // The instruction runs, the two move traffics' boards.
    QList<Counted> boards;
    QList<QList<double>> cpu;
    // Index 0 is the small board and 1 the large one, for the label, the set-up and the rates
    // alike. Each turn adds one entry to boards and one to cpu, which keeps the two lists in step
    // for instructionTable(). The restart traffic has no instruction run.
    for (int t = 0; t < 2; ++t) {
        boards << countInstructions(QString::number(t ? Protocol::MaxDisks : Protocol::StartingDisks)
                                            + QStringLiteral(" disks"),
                                    traffics[t].setup, programs, cores.subject);
        QList<double> row;
        for (const RateRow &rate : rates[t])
            row << median(rate.cpu);
        cpu << row;
    }
    out << "done: instructions\n";
    out.flush();

    // A pass of one move each: the paint's CPU time per pass.
    QList<double> paced7, paced100;
    // The small and the large board alternate within each repetition, so that a change in the
    // machine's load reaches both medians and disturbs their ratio less.
    for (int i = 0; i < Repetitions; ++i) {
        paced7 << pacedMicrosecondsPerMove(towers, SmallRestart, 500, cores.subject);
        paced100 << pacedMicrosecondsPerMove(towers, LargeRestart, 500, cores.subject);
    }
    out << "done: paced moves\n";
    out.flush();

    md << "\n## Instructions a datagram: the window against the floor\n\n";
    if (!InstructionRun::available())
        md << "valgrind (with callgrind_control) is not installed here: no instruction counts.\n\n";
    md << "Counted by `valgrind --tool=callgrind` over a fixed stream: the restart that sets up "
          "the board, answered, then the counters zeroed, then "
       << whole(CountedMoves) << " moves (the six peg pairs in turn) in bursts of " << InFlight
       << ", each burst sent once the one before is answered; one run a program. User-space "
          "instructions of all the program's threads over the stream, divided by its "
          "datagrams. Beside them, the CPU time a datagram of the throughput rows below (the "
          "median of their rounds).\n\n"
       << instructionTable(boards, programs, cpu, floorIndex);
    md << "\n### Where a datagram's instructions go\n\n"
          "Each part is a function's instructions, everything it calls included, over the "
          "stream's datagrams: the window's inside its receive passes, the floor's in its loop.\n\n"
       << partsTable(boards, floorIndex);
    // The two paced medians at the end are passed in the order of boards, 7 disks before 100,
    // because paintTable() matches them by position alone.
    md << "\n### The paint, per pass\n\n"
          "What the window does outside its receive passes (the event loop's turn, the scene's "
          "bookkeeping, the paint and its flush to the X server) happens once a pass, so it is "
          "given per pass, with the pass length the instruction run had. The last column is "
          "the CPU time of a move sent every 2 ms and waited for, a pass and a paint each "
          "(the median of " << Repetitions << " runs of 500).\n\n"
       << paintTable(boards, { median(paced7), median(paced100) });
    md << "\nA painted move at 100 disks costs "
       << QString::number(median(paced100) / median(paced7), 'f', 2)
       << " times one at 7 disks: every pass repaints the whole view, and every item is an "
          "antialiased rectangle, so the paint grows with the number of disks.\n";

    md << "\n## Throughput, at most " << InFlight << " commands in flight\n\n";
    md << "Where the programs ran: " << cores.description() << ". Each traffic: "
       << RateRepetitions << " rounds, the " << programs.size()
       << " programs taking turns; the medians.\n\n";
    md << "CPU time is the program's own (all its threads, from /proc/PID/task/*/schedstat) "
          "over the run, divided by the datagrams it answered; the median, and in brackets the "
          "range of the rounds. System calls are counted in a run of their own, by "
          "`strace -f -c` attached to all the program's threads.\n\n"
       << rateTable(traffics, programs, rates, floorIndex);

    // The sections from here on measure while they are being called, so each progress line comes
    // after its section and says that the measuring is over.
    md << startupSection(towers, minimal, cores.subject);
    out << "done: start-up\n";
    out.flush();
    md << closeSection(towers, cores.subject);
    out << "done: close under flood\n";
    out.flush();
    md << passBoundSection();

    // Printed before the file is opened, so that a results path that cannot be written still
    // leaves the figures on the terminal. An existing results file is replaced, not added to.
    out << "\n" << report;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(report.toUtf8());
    }
    return 0;
}
