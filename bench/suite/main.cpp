// SPDX-License-Identifier: MIT
// The benchmark suite: the real window beside a bare receiver and beside a
// minimal toolkit program, measured side by side in one run, alternating
// the programs; medians quoted.
//
//   bench_suite RESULTS.md [SENDER_CORE PROGRAM_CORE]

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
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
#include "ipv4address.h"
#include "procfs.h"
#include "protocol.h"
#include "programenvironment.h"
#include "subject.h"
#include "xwindowprobe.h"

namespace {

const int Repetitions = 5;
// The throughput rows alternate their programs this many rounds.
const int RateRepetitions = 7;
const int InFlight = 128;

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
    int count;
};

// All six peg pairs in turn: accepted and refused moves mixed.
const QList<QByteArray> SixPairs{ Command::move(0, 1), Command::move(0, 2), Command::move(1, 2),
                                  Command::move(1, 0), Command::move(2, 0), Command::move(2, 1) };
const QByteArray SmallRestart = Command::restart(Protocol::StartingDisks);
const QByteArray LargeRestart = Command::restart(Protocol::MaxDisks);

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
        while (sent < traffic.count && sent - (subject.lines() - base) < InFlight) {
            const QByteArray &datagram = traffic.cycle[int(sent % traffic.cycle.size())];
            subject.send(datagram);
            ++sent;
        }
        subject.readLines(1);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    rate.complete = subject.lines() - base == traffic.count;
    rate.perSecond = (subject.lines() - base) / seconds;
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
    for (int i = 0; i < 500 && !attached; ++i) {
        QFile status(QStringLiteral("/proc/%1/status").arg(subject.processId()));
        if (status.open(QIODevice::ReadOnly))
            attached = !status.readAll().contains("TracerPid:\t0\n");
        if (!attached)
            QThread::msleep(10);
    }
    QThread::msleep(200); // the other threads are attached after the first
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
    strace.waitForFinished(10000);
    QFile file(summary);
    if (!attached || !complete || !file.open(QIODevice::ReadOnly))
        return -1;
    // "% time  seconds  usecs/call  calls  [errors]  total"
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total")
            return fields[3].toDouble() / count;
    }
    return -1;
}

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
    start.residentKiB = subject.residentKiB();
    if (large) {
        subject.send(LargeRestart);
        subject.waitForLines(subject.lines() + 1);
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
    subject.waitForQuiet();
    const qint64 before = subject.cpuNanoseconds();
    for (int i = 0; i < moves; ++i) {
        QElapsedTimer pace;
        pace.start();
        subject.send(SixPairs[i % SixPairs.size()]);
        if (!subject.waitForLines(subject.lines() + 1, 1000))
            return -1;
        const qint64 left = 2000000 - pace.nsecsElapsed();
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left / 1000));
    }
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
    while (clock.elapsed() < 2000)
        subject.readLines(10);
    probe.close(window);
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
    sockaddr_in address = ipv4Address(INADDR_LOOPBACK, 0);
    socklen_t length = sizeof address;
    int held = -1;
    if (bind(receiver, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length) == 0
        && ::connect(sender, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
        const QByteArray move = Command::move(0, 1);
        for (int i = 0; i < 4 * Hanoi::MaxDatagramsPerPass; ++i)
            ::send(sender, move.constData(), size_t(move.size()), MSG_DONTWAIT);
        char data[Protocol::ReceiveSize];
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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    micro.setProcessEnvironment(environment);
    micro.start(program, { QStringLiteral("-csv"), QStringLiteral("-minimumvalue"),
                           QStringLiteral("2000") });
    micro.waitForFinished(300000);
    QMap<QString, double> perCall;
    for (const QByteArray &line : micro.readAll().split('\n')) {
        // "function","tag","WalltimeMilliseconds",value,total,iterations
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() < 6 || !fields[2].contains("Walltime"))
            continue;
        const QString function = QString::fromUtf8(fields[0]).remove(QLatin1Char('"'));
        const QString tag = QString::fromUtf8(fields[1]).remove(QLatin1Char('"'));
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
        const double small = perCall.value(QStringLiteral("move/7 disks"));
        if (small > 0)
            moveRatios << perCall.value(QStringLiteral("move/100 disks")) / small;
    }
    *fullPassMicroseconds = median(runs.value(QStringLiteral("fullPass/")));
    QString table = QStringLiteral("| operation | case | time per call |\n|---|---|---|\n");
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        const QString function = it.key().section(QLatin1Char('/'), 0, 0);
        const QString tag = it.key().section(QLatin1Char('/'), 1);
        table += QStringLiteral("| %1 | %2 | %3 µs |\n")
                         .arg(function, tag.isEmpty() ? QStringLiteral("-") : tag)
                         .arg(median(it.value()), 0, 'f', 3);
    }
    table += QStringLiteral("\nA move at 100 disks costs %1 times one at 7 disks, the median "
                            "of the ratios of %2 runs (target: at most 1.3).\n")
                     .arg(median(moveRatios), 0, 'f', 2)
                     .arg(Repetitions);
    return table;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString towers = ProgramEnvironment::program();
    const QString baseline = QStringLiteral(BASELINE_PROGRAM);
    const QString toolkitLog = QStringLiteral(TOOLKIT_LOG_PROGRAM);
    const QString minimal = QStringLiteral(MINIMAL_PROGRAM);
    QTextStream out(stdout);
    // The suite is the sender: it keeps a core of its own, as does every
    // program it measures.
    const Cores cores = Cores::fromArguments(app.arguments());

    QString report;
    QTextStream md(&report);
    md << "# Benchmark results\n\n" << machineLine() << "\n\n";
    md << "Every figure is the median of " << Repetitions
       << " runs unless it says otherwise, the programs alternating; traffic on 127.0.0.1.\n\n";

    // Throughput against the bare receiver, and against the same receiver
    // with its lines through the toolkit's debug output.
    const QList<Traffic> traffics{
        { QStringLiteral("moves at 7 disks"), SmallRestart, SixPairs, 150000 },
        { QStringLiteral("moves at 100 disks"), LargeRestart, SixPairs, 150000 },
        { QStringLiteral("restarts at 100 disks"), LargeRestart, { LargeRestart }, 2000 },
    };
    QString floorTable;
    QTextStream floor(&floorTable);
    md << "## The window against the bare receiver, at most " << InFlight
       << " commands in flight\n\n";
    md << "Where the programs ran: " << cores.description() << ". Each row: " << RateRepetitions
       << " rounds, the window, the bare receiver and the bare receiver with the toolkit's log "
          "taking turns; the medians.\n\n";
    md << "CPU time is the program's own (all its threads, from /proc/PID/task/*/schedstat) "
          "over the run, divided by the datagrams it answered; the median, and in brackets the "
          "range of the rounds. System calls are counted in a run of their own, by "
          "`strace -f -c` attached to all the program's threads.\n\n";
    md << "| traffic | commands/s towers | baseline | ratio | CPU/datagram towers | baseline | "
          "ratio | system calls/datagram towers | baseline | datagrams lost |\n";
    md << "|---|---|---|---|---|---|---|---|---|---|\n";
    floor << "| traffic | CPU/datagram baseline | baseline with the toolkit's log | ratio | "
             "towers | towers against the baseline with the toolkit's log |\n";
    floor << "|---|---|---|---|---|---|\n";
    for (const Traffic &traffic : traffics) {
        QList<double> program, bare, programCpu, bareCpu, loggingCpu;
        qint64 drops = 0;
        bool complete = true;
        for (int i = 0; i < RateRepetitions; ++i) {
            const Rate a = measureRate(towers, traffic, cores.subject);
            const Rate b = measureRate(baseline, traffic, cores.subject);
            const Rate c = measureRate(toolkitLog, traffic, cores.subject);
            program << a.perSecond;
            bare << b.perSecond;
            programCpu << a.cpuMicrosecondsPerDatagram;
            bareCpu << b.cpuMicrosecondsPerDatagram;
            loggingCpu << c.cpuMicrosecondsPerDatagram;
            drops += a.drops + b.drops + c.drops;
            complete = complete && a.complete && b.complete && c.complete;
        }
        const int counted = qMin(traffic.count, 5000);
        md << "| " << traffic.name << " | " << qRound(median(program)) << " | "
           << qRound(median(bare)) << " | "
           << QString::number(median(program) / median(bare), 'f', 3) << " | "
           << microsecondsWithRange(programCpu) << " | " << microsecondsWithRange(bareCpu)
           << " | " << QString::number(median(programCpu) / median(bareCpu), 'f', 2) << " | "
           << QString::number(systemCallsPerDatagram(towers, traffic, counted, cores.subject), 'f', 2) << " | "
           << QString::number(systemCallsPerDatagram(baseline, traffic, counted, cores.subject), 'f', 2) << " | "
           << (drops == 0 && complete ? QStringLiteral("none") : QStringLiteral("%1 dropped%2").arg(drops).arg(complete ? QString() : QStringLiteral(", runs incomplete")))
           << " |\n";
        floor << "| " << traffic.name << " | " << microsecondsWithRange(bareCpu) << " | "
              << microsecondsWithRange(loggingCpu) << " | "
              << QString::number(median(loggingCpu) / median(bareCpu), 'f', 2) << " | "
              << microsecondsWithRange(programCpu) << " | "
              << QString::number(median(programCpu) / median(loggingCpu), 'f', 2) << " |\n";
        out << "done: " << traffic.name << "\n";
        out.flush();
    }
    md << "\nTargets: CPU per datagram at most 1.4 times the baseline's at 7 disks and 1.6 "
          "times at 100; commands per second at least 0.95 times; nothing lost.\n";
    md << "\n## What the log costs\n\n"
          "The window writes every line through the toolkit's debug output (a debug stream, "
          "then the default output's formatting, conversion and `fprintf`). The bare receiver "
          "built with its lines handed over the same way, and nothing else changed, shows what "
          "that costs on its own: the same two system calls a datagram, no event loop, no board "
          "items, no painting. The last column is what the rest of the window costs on top.\n\n"
       << floorTable;

    // Start-up and memory against the minimal toolkit program.
    QList<double> ready, readyMinimal, resident, residentLarge, residentMinimal;
    for (int i = 0; i < Repetitions; ++i) {
        const Start a = measureStart(towers, true, cores.subject);
        const Start b = measureStart(minimal, false, cores.subject);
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
    md << "| resident memory after start | " << qRound(median(resident) / 1024.0 * 10) / 10.0
       << " MiB | " << qRound(median(residentMinimal) / 1024.0 * 10) / 10.0 << " MiB | "
       << QString::number(median(resident) / median(residentMinimal), 'f', 2) << " |\n";
    md << "| resident memory after a 100-disk restart | "
       << qRound(median(residentLarge) / 1024.0 * 10) / 10.0 << " MiB | "
       << qRound(median(residentMinimal) / 1024.0 * 10) / 10.0 << " MiB | "
       << QString::number(median(residentLarge) / median(residentMinimal), 'f', 2) << " |\n";
    out << "done: start-up\n";
    out.flush();

    // CPU time per painted move.
    QList<double> paced7, paced100;
    for (int i = 0; i < Repetitions; ++i) {
        paced7 << pacedMicrosecondsPerMove(towers, SmallRestart, 500, cores.subject);
        paced100 << pacedMicrosecondsPerMove(towers, LargeRestart, 500, cores.subject);
    }
    md << "\n## CPU time per painted move (one move every 2 ms, each waited for)\n\n";
    md << "| board | CPU time per move |\n|---|---|\n";
    md << "| 7 disks | " << qRound(median(paced7)) << " µs |\n";
    md << "| 100 disks | " << qRound(median(paced100)) << " µs |\n";
    md << "\nA painted move at 100 disks costs "
       << QString::number(median(paced100) / median(paced7), 'f', 2)
       << " times one at 7 disks: every move repaints the whole view, and every item is an "
          "antialiased rectangle, so the paint grows with the number of disks "
          "(see bench/README.md).\n";
    out << "done: paced moves\n";
    out.flush();

    // Closing while a sender never stops.
    QList<double> closes;
    for (int i = 0; i < Repetitions; ++i)
        closes << closeUnderFloodMs(towers, cores.subject);
    md << "\n## Closing under a sustained flood\n\n";
    md << "From WM_DELETE_WINDOW to the end of the process, two seconds into a flood of moves "
          "and junk from one local sender that never rests: "
       << median(closes) << " ms (runs: ";
    for (int i = 0; i < closes.size(); ++i)
        md << (i ? ", " : "") << closes[i];
    md << " ms).\n";
    out << "done: close under flood\n";
    out.flush();

    double fullPass = 0;
    const QString micro = microFigures(QStringLiteral(MICRO_PROGRAM), &fullPass);
    QFile rmem(QStringLiteral("/proc/sys/net/core/rmem_default"));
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

    out << "\n" << report;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(report.toUtf8());
    }
    return 0;
}
