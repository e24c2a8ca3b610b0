// SPDX-License-Identifier: MIT
// The soak: the real window under a steady, high rate of mixed traffic for
// a bounded time, its resident memory, open files and CPU time sampled at
// a fixed interval. Every line the window writes is checked, in order and
// byte for byte, against what the senders' model of the board says it must
// write, and at the end the picture of the board is checked against the
// model too. Traffic goes to 127.0.0.1 only.
//
//   bench_soak --minutes 60 --csv soak.csv --summary soak.md

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPair>
#include <QTextStream>
#include <QThread>

#include <deque>
#include <random>

#include "boardmodel.h"
#include "boardpicture.h"
#include "command.h"
#include "procfs.h"
#include "programenvironment.h"
#include "protocol.h"
#include "subject.h"
#include "xwindowprobe.h"

namespace {

// Datagrams are sent in batches, each ending with a move that writes a
// line, so that the window's answer to the batch's last datagram tells
// the whole batch has been read. At most this many batches are left
// unanswered: well under what the kernel's default receive buffer holds.
const int BatchSize = 50;
const int BatchesInFlight = 2;

struct Sample {
    double seconds;
    qint64 residentKiB;
    qint64 anonymousKiB;
    int openFiles;
    qint64 heapKiB;         // the size of the program's brk heap
    qint64 heapResidentKiB; // how much of it is resident
    double cpuSeconds;
    qint64 datagrams;
    qint64 lines;
};

qint64 statusField(qint64 pid, const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The [heap] mapping's size and resident part, from smaps.
QPair<qint64, qint64> heap(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return { -1, -1 };
    qint64 size = -1;
    bool inHeap = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':'))
            inHeap = fields.last() == "[heap]";
        else if (inHeap && fields.value(0) == "Size:")
            size = fields.value(1).toLongLong();
        else if (inHeap && fields.value(0) == "Rss:")
            return { size, fields.value(1).toLongLong() };
    }
    return { -1, -1 };
}

int openFiles(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
}

// The mix: mostly moves, accepted and refused, with moves that carry more
// bytes, moves with a bad peg digit (they end a pass), junk of any bytes
// and length (NUL, line ends and bytes above 0x7f among them), near
// misses, and now and then a restart of some form, to any size.
class Traffic
{
public:
    QByteArray next()
    {
        const int kind = int(random() % 1000);
        if (kind < 600)
            return Command::move(peg(), peg());
        if (kind < 650)
            return Command::move(peg(), peg()) + bytes(1 + int(random() % 10));
        if (kind < 700) {
            static const QByteArray bad[] = { "MV3", "MV/1", "MV0", "MV", "MV13",
                                              QByteArray("MV2\0", 4) };
            return bad[random() % 6];
        }
        if (kind < 850)
            return bytes(int(random() % 17));
        if (kind < 870) {
            static const QByteArray near[] = { "R", "M", "re5", "mv01", "ME01", "RV02" };
            return near[random() % 6];
        }
        if (kind < 873)
            return restart();
        return Command::move(peg(), peg());
    }

    QByteArray acknowledged() { return Command::move(peg(), peg()); }

private:
    int peg() { return int(random() % Protocol::PegCount); }

    QByteArray bytes(int size)
    {
        QByteArray data(size, '\0');
        for (char &byte : data)
            byte = char(random() % 256);
        return data;
    }

    QByteArray restart()
    {
        switch (random() % 8) {
        case 0:
            return "RE" + bytes(int(random() % 9));
        case 1:
            return "RE +" + QByteArray::number(int(random() % 100));
        case 2:
            return "RE" + QByteArray::number(int(random() % 400) - 100);
        case 3:
            return "RE00000000" + QByteArray::number(int(random() % 10));
        case 4:
            return "RE";
        default:
            return Command::restart(1 + int(random() % Protocol::MaxDisks));
        }
    }

    std::mt19937 random{ 45454 };
};

// Checks what the window writes against what it must write, as it comes.
class Stream
{
public:
    void expect(const QByteArray &bytes) { expected += bytes; expectedTotal += bytes.size(); }

    // Compares what arrived so far; false at the first difference.
    bool check()
    {
        if (log && received.size() > logged)
            log->write(received.constData() + logged, received.size() - logged);
        logged = received.size();
        const int common = int(qMin(received.size(), expected.size()));
        if (memcmp(received.constData(), expected.constData(), size_t(common)) != 0
            || received.size() > expected.size()) {
            if (failure.isEmpty())
                failure = QStringLiteral("at byte %1: expected \"%2\", got \"%3\"")
                                  .arg(verifiedTotal)
                                  .arg(QString::fromLatin1(expected.left(60).toPercentEncoding(" ")),
                                       QString::fromLatin1(received.left(60).toPercentEncoding(" ")));
            return false;
        }
        received.remove(0, common);
        expected.remove(0, common);
        logged -= common;
        verifiedTotal += common;
        return true;
    }

    QByteArray received;
    QByteArray expected;
    qint64 expectedTotal = 0;
    qint64 verifiedTotal = 0;
    QString failure;
    QFile *log = nullptr;

private:
    int logged = 0; // bytes of received already in the log
};

// The board in the picture against the model: the height of each stack,
// and where the disks are tall enough to count, their number.
QString boardDifference(const BoardPicture &picture, const BoardModel &model)
{
    if (!picture.hasPlate())
        return QStringLiteral("no board in the picture");
    const int diskHeight = 130 / model.disks();
    for (int peg = 0; peg < Protocol::PegCount; ++peg) {
        const int disks = int(model.peg(peg).size());
        const int height = picture.stackHeight(peg);
        if (qAbs(height - disks * diskHeight) > 2)
            return QStringLiteral("peg %1: a stack %2 high, %3 disks of %4 expected")
                    .arg(peg).arg(height).arg(disks).arg(diskHeight);
        if (diskHeight >= 4 && picture.disks(peg).size() != disks)
            return QStringLiteral("peg %1: %2 disks seen, %3 expected")
                    .arg(peg).arg(picture.disks(peg).size()).arg(disks);
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The window under a long, steady stream."));
    parser.addHelpOption();
    const QCommandLineOption minutesOption(QStringLiteral("minutes"),
                                           QStringLiteral("How long the stream lasts."),
                                           QStringLiteral("minutes"), QStringLiteral("60"));
    const QCommandLineOption rateOption(QStringLiteral("rate"),
                                        QStringLiteral("Datagrams a second."),
                                        QStringLiteral("rate"), QStringLiteral("6000"));
    const QCommandLineOption sampleOption(QStringLiteral("sample"),
                                          QStringLiteral("Seconds between samples."),
                                          QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption csvOption(QStringLiteral("csv"), QStringLiteral("Samples to."),
                                       QStringLiteral("file"));
    const QCommandLineOption summaryOption(QStringLiteral("summary"),
                                           QStringLiteral("Summary to."), QStringLiteral("file"));
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QStringLiteral("The window's standard error, as it came, to."),
                                       QStringLiteral("file"));
    const QCommandLineOption countOption(
            QStringLiteral("datagrams"),
            QStringLiteral("Stop after this many datagrams, for a stream of a fixed length."),
            QStringLiteral("count"), QStringLiteral("0"));
    parser.addOptions({ minutesOption, rateOption, sampleOption, csvOption, summaryOption,
                        logOption, countOption });
    parser.process(app);

    const double minutes = parser.value(minutesOption).toDouble();
    const double rate = parser.value(rateOption).toDouble();
    const double sampleSeconds = parser.value(sampleOption).toDouble();
    const qint64 maxDatagrams = parser.value(countOption).toLongLong();
    if (!(minutes > 0 && minutes <= 24 * 60 && rate > 0 && sampleSeconds > 0)) {
        fprintf(stderr, "bench_soak: minutes must lie in (0, 1440], rate and sample above 0\n");
        return 2;
    }
    QTextStream out(stdout);

    Subject window(ProgramEnvironment::program());
    if (!window.start() || window.waitUntilReady() < 0) {
        fprintf(stderr, "bench_soak: the window did not start\n");
        return 1;
    }
    // waitUntilReady's probes were restarts to the starting board; a slow
    // start (under a memory profiler, say) may still answer a late one.
    window.waitForQuiet(2000);
    BoardModel model;
    Stream stream;
    window.captureOutput(&stream.received);
    QFile log(parser.value(logOption));
    if (parser.isSet(logOption) && log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        stream.log = &log;

    Traffic traffic;
    std::deque<qint64> batchEnds;
    QList<Sample> samples;
    const qint64 dropsBefore = ProcFs::udpReceiveBufferErrors();
    qint64 datagrams = 0;
    qint64 lines = 0;
    bool failed = false;

    const auto sample = [&](double seconds) {
        const qint64 pid = window.processId();
        const QPair<qint64, qint64> brkHeap = heap(pid);
        samples.append(Sample{ seconds, ProcFs::residentKiB(pid), statusField(pid, "RssAnon"),
                               openFiles(pid), brkHeap.first, brkHeap.second,
                               window.cpuNanoseconds() / 1e9, datagrams, lines });
        const Sample &last = samples.last();
        out << QStringLiteral("%1 s: %2 KiB resident (%3 anonymous, heap %4 of %5), %6 open "
                              "files, %7 s CPU, %8 datagrams\n")
                       .arg(last.seconds, 0, 'f', 0).arg(last.residentKiB).arg(last.anonymousKiB)
                       .arg(last.heapResidentKiB).arg(last.heapKiB)
                       .arg(last.openFiles).arg(last.cpuSeconds, 0, 'f', 1).arg(last.datagrams);
        out.flush();
    };
    const auto sendOne = [&](const QByteArray &datagram) {
        window.send(datagram);
        ++datagrams;
        const Command command = Command::decode(datagram);
        int result = 1;
        if (command.kind == Command::Restart)
            model.restart(command.count);
        else if (command.kind == Command::Move)
            result = model.move(command.source, command.destination) == BoardModel::Moved;
        if (command.kind == Command::Restart || command.kind == Command::Move) {
            stream.expect(command.logLine(result).toLocal8Bit() + '\n');
            ++lines;
        }
    };

    QElapsedTimer clock;
    clock.start();
    const qint64 endNs = qint64(minutes * 60e9);
    const qint64 batchNs = qint64(BatchSize / rate * 1e9);
    const qint64 sampleNs = qint64(sampleSeconds * 1e9);
    qint64 nextBatch = 0;
    qint64 nextSample = 0;
    while (!failed && clock.nsecsElapsed() < endNs
           && (maxDatagrams <= 0 || datagrams < maxDatagrams)) {
        const qint64 now = clock.nsecsElapsed();
        if (now >= nextSample) {
            sample(now / 1e9);
            nextSample += sampleNs;
        }
        while (!batchEnds.empty() && batchEnds.front() <= stream.verifiedTotal)
            batchEnds.pop_front();
        if (now >= nextBatch && batchEnds.size() < size_t(BatchesInFlight)) {
            for (int i = 0; i < BatchSize - 1; ++i)
                sendOne(traffic.next());
            sendOne(traffic.acknowledged());
            batchEnds.push_back(stream.expectedTotal);
            // Steady: a late batch is not made up for by a burst.
            nextBatch = qMax(nextBatch + batchNs, now);
        }
        window.readLines(1);
        failed = !stream.check();
    }

    // Everything sent is answered, and nothing more.
    QElapsedTimer drain;
    drain.start();
    while (!failed && stream.verifiedTotal < stream.expectedTotal && drain.elapsed() < 60000) {
        window.readLines(10);
        failed = !stream.check();
    }
    window.waitForQuiet(500);
    failed = !stream.check() || failed;
    const bool complete = stream.verifiedTotal == stream.expectedTotal;
    sample(clock.nsecsElapsed() / 1e9);
    const qint64 drops = ProcFs::udpReceiveBufferErrors() - dropsBefore;

    // The board as shown, once painted.
    XWindowProbe probe;
    const quint32 id = probe.findWindow(window.processId());
    QString boardCheck = QStringLiteral("window not found");
    for (int i = 0; id && i < 50; ++i) {
        boardCheck = boardDifference(BoardPicture(probe.grab(id)), model);
        if (boardCheck.isEmpty())
            break;
        QThread::msleep(40);
    }

    if (parser.isSet(csvOption)) {
        QFile csv(parser.value(csvOption));
        if (csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream table(&csv);
            table << "seconds,resident_kib,anonymous_kib,heap_kib,heap_resident_kib,open_files,"
                     "cpu_seconds,datagrams,lines\n";
            for (const Sample &s : samples)
                table << QString::number(s.seconds, 'f', 1) << ',' << s.residentKiB << ','
                      << s.anonymousKiB << ',' << s.heapKiB << ',' << s.heapResidentKiB << ','
                      << s.openFiles << ','
                      << QString::number(s.cpuSeconds, 'f', 2) << ',' << s.datagrams << ','
                      << s.lines << '\n';
        }
    }

    // Growth after the first ten minutes (or the first sixth of a short run).
    const Sample &last = samples.last();
    const double settle = qMin(600.0, last.seconds / 6);
    const Sample *settled = &samples.first();
    for (const Sample &s : samples) {
        if (s.seconds <= settle + 1)
            settled = &s;
    }
    const double span = (last.seconds - settled->seconds) / 60;
    const double cpuShare = last.cpuSeconds - samples.first().cpuSeconds;
    int maxFiles = 0;
    for (const Sample &s : samples)
        maxFiles = qMax(maxFiles, s.openFiles);

    QString summary;
    QTextStream md(&summary);
    md << "| figure | value |\n|---|---|\n";
    md << "| duration | " << QString::number(last.seconds / 60, 'f', 1) << " min |\n";
    md << "| datagrams sent | " << datagrams << " (" << lines << " of them commands) |\n";
    md << "| rate | " << qRound64(datagrams / last.seconds) << " datagrams/s (asked: "
       << rate << ") |\n";
    md << "| window CPU | " << QString::number(100 * cpuShare / last.seconds, 'f', 1)
       << " % of one core |\n";
    md << "| resident memory, first sample / at " << qRound(settled->seconds / 60)
       << " min / end | " << samples.first().residentKiB << " / " << settled->residentKiB
       << " / " << last.residentKiB << " KiB |\n";
    md << "| growth after " << qRound(settled->seconds / 60) << " min | "
       << (last.residentKiB - settled->residentKiB) << " KiB resident, "
       << (last.anonymousKiB - settled->anonymousKiB) << " KiB anonymous ("
       << QString::number(span > 0 ? (last.residentKiB - settled->residentKiB) / span : 0, 'f', 2)
       << " KiB/min) |\n";
    md << "| brk heap at " << qRound(settled->seconds / 60) << " min / end: size, resident | "
       << settled->heapKiB << ", " << settled->heapResidentKiB << " / " << last.heapKiB << ", "
       << last.heapResidentKiB << " KiB |\n";
    md << "| open files, first / most / end | " << samples.first().openFiles << " / " << maxFiles
       << " / " << last.openFiles << " |\n";
    md << "| datagrams lost (RcvbufErrors) | " << drops << " |\n";
    md << "| every line as the model says | "
       << (failed ? stream.failure : complete ? QStringLiteral("yes") : QStringLiteral("lines missing"))
       << " |\n";
    md << "| final board as the model says | "
       << (boardCheck.isEmpty() ? QStringLiteral("yes") : boardCheck) << " |\n";
    out << "\n" << summary;
    out.flush();
    if (parser.isSet(summaryOption)) {
        QFile file(parser.value(summaryOption));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(summary.toUtf8());
    }
    return failed || !complete || drops != 0 || !boardCheck.isEmpty() ? 1 : 0;
}
