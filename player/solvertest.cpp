// SPDX-License-Identifier: MIT
#include "solvertest.h"

#include "exitstatus.h"
#include "interruption.h"
#include "protocol.h"
#include "standardsolution.h"
#include "watch.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A report that is a file of its own is replaced whole, so that a CI
// server never reads half of one. Anything else the path names (a pipe,
// a terminal, /dev/stdout) is written into as it is: replacing it would
// put a plain file where the device or pipe was.
bool writeReport(const QString &path, const QByteArray &bytes, QString *error)
{
    // A path that does not exist yet counts as a file to be made, so it takes the replacing way
    // too. isFile() follows symbolic links, so a link to a pipe or a device goes the other way.
    const QFileInfo target(path);
    if (!target.exists() || target.isFile()) {
        // QSaveFile writes to a temporary file and puts it in the place of the target at commit().
        // If a step before that fails, the temporary is dropped and an earlier report at this path
        // stays as it was.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return true;
        *error = file.errorString();
        return false;
    }
    QFile file(path);
    // flush() belongs to the condition because QFile buffers: without it a failing device would
    // show its error at the close, after success had been returned.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush())
        return true;
    *error = file.errorString();
    return false;
}

// The kept output of a solver that writes without end is cut here.
const qint64 KeptOutputBytes = 1 << 20;

QString disksText(int disks)
{
    return Tally::countText(disks, "disk", "disks");
}

QString secondsText(double seconds)
{
    // One decimal, for the printed line: 12.34 gives "12.3 s". The JUnit report formats its own
    // times, with three.
    return QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
}

// XML 1.0 holds no control character but tab and line ends: the solver's
// output, any bytes at all, loses the others.
QString forXml(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar character : text) {
        const ushort code = character.unicode();
        // From 0x20 up the test lets through all but 0xfffe and 0xffff, which XML forbids as well;
        // below 0x20 tab, line feed and carriage return pass. Escaping of < and & is left to
        // QXmlStreamWriter.
        if (code >= 0x20 ? code < 0xfffe : code == '\t' || code == '\n' || code == '\r')
            result += character;
    }
    return result;
}

// Reads back what the solver wrote through the file's descriptor. A null `file` means that output
// is not kept, and gives an empty array.
QByteArray keptOutput(QTemporaryFile *file)
{
    if (!file)
        return QByteArray();
    file->seek(0);
    QByteArray output = file->read(KeptOutputBytes);
    // Bytes left after the read mean that the output was longer than the limit. One of exactly
    // 1048576 bytes is at its end here and gets no mark.
    if (!file->atEnd())
        output += "\n[... cut at 1 MiB]\n";
    return output;
}

// The log handed to watch as a file of its own.
int logFile(const QByteArray &log)
{
    // An anonymous file in memory: it has no path to clean up and goes when its last descriptor is
    // closed. The caller owns the returned descriptor; -1 means that no complete copy could be
    // made.
    const int file = int(memfd_create("towers-log", MFD_CLOEXEC));
    if (file < 0)
        return -1;
    // write() may take fewer bytes than offered, so the loop goes on from where the last call
    // stopped. An empty log skips it and gives an empty file.
    qint64 done = 0;
    while (done < log.size()) {
        const ssize_t written = write(file, log.constData() + done, size_t(log.size() - done));
        if (written <= 0) {
            close(file);
            return -1;
        }
        done += written;
    }
    // The writes left the offset at the end, where a reader of this same descriptor would find
    // nothing.
    lseek(file, 0, SEEK_SET);
    return file;
}

} // namespace

SolverTest::SolverTest(const Options &options)
    : options(options)
{
}

// Splits at commas, then each part at its dash. Order and duplicates are kept, so "3,3" asks for
// two runs. On failure `disks` may already hold the counts of earlier parts: callers must go by
// the return value.
bool SolverTest::parseDisks(const QString &text, QList<int> *disks, QString *error)
{
    const auto count = [](const QString &part, int *value) {
        bool ok = false;
        *value = part.toInt(&ok);
        return ok && *value >= Protocol::MinDisks && *value <= Protocol::MaxDisks;
    };
    disks->clear();
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const QStringList ends = part.split(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        // A part without a dash is a range of one: "5" gives first = last = 5. "8-1" fails on last
        // < first, "1-2-3" on its three ends, and an empty part or "-3" because an empty string is
        // no number.
        if (ends.size() > 2 || !count(ends.first(), &first)
            || !count(ends.size() == 2 ? ends.last() : ends.first(), &last) || last < first) {
            *error = QStringLiteral("'%1' is not a number of disks (%2 to %3), a range A-B or a "
                                    "list A,B,C of them")
                             .arg(text)
                             .arg(Protocol::MinDisks)
                             .arg(Protocol::MaxDisks);
            return false;
        }
        // Both ends are included: "1-3" appends 1, 2 and 3. The bounds were checked above, so
        // MaxDisks limits the length of one range.
        for (int disks_ = first; disks_ <= last; ++disks_)
            disks->append(disks_);
    }
    return true;
}

// Builds the sandbox's orders for one run. An `outputFile` of -1 stands for output that is not
// kept; otherwise the descriptor stays owned by the caller's temporary file, which has to outlive
// the run.
Sandbox::Setup SolverTest::setupFor(int disks, int outputFile) const
{
    Sandbox::Setup setup;
    setup.window = options.window;
    setup.show = options.show;
    setup.disks = disks;
    setup.timeoutMs = options.timeoutMs;
    setup.outputFile = outputFile;
    // Taken by value because replace() changes the array in place, and the options must keep their
    // {} for the next count. With 3 disks, "--disks={}" becomes "--disks=3".
    for (QByteArray argument : options.command)
        setup.solver << argument.replace("{}", QByteArray::number(disks));
    return setup;
}

// Runs the counts in the order given. A failed solver does not stop the series, but a missing
// namespace or a failing window does: it returns at once, with neither the closing summary nor a
// JUnit report.
int SolverTest::run()
{
    QList<Verdict> verdicts;
    int passed = 0;
    int status = ExitStatus::Done;
    for (const int disks : options.disks) {
        // A new file for each count, removed at the end of the loop's turn. What is to be kept has
        // to be copied into the verdict before that.
        QTemporaryFile output;
        if (options.keepOutput && !output.open()) {
            fprintf(stderr, "towers-play: cannot keep the solver's output: %s\n",
                    qPrintable(output.errorString()));
            return ExitStatus::Failed;
        }
        const Sandbox::Result result =
                Sandbox::run(setupFor(disks, options.keepOutput ? output.handle() : -1));
        // Tested before the other outcomes, and with the request itself as well: an interruption
        // may arrive while the run ends in some other way, and such a run must not be graded.
        // `verdicts` therefore holds completed runs alone.
        if (result.outcome == Sandbox::Interrupted || Interruption::requested()) {
            QString line = QStringLiteral("interrupted in the run of %1 disks").arg(disks);
            if (!verdicts.isEmpty())
                line += QStringLiteral("; %1 of %2 before it passed")
                                .arg(passed)
                                .arg(Tally::countText(verdicts.size(), "run", "runs"));
            fprintf(stderr, "towers-play: %s\n", qPrintable(line));
            status = ExitStatus::Interrupted;
            break;
        }
        if (result.outcome == Sandbox::NoNamespace) {
            fprintf(stderr,
                    "towers-play: %s; without one the solver would reach the machine's own port "
                    "%d: run as root, or allow user namespaces (sysctl "
                    "kernel.unprivileged_userns_clone=1 where it exists, "
                    "user.max_user_namespaces above 0)\n",
                    qPrintable(result.message), Protocol::Port);
            return ExitStatus::Failed;
        }
        if (result.outcome == Sandbox::WindowFailed) {
            fprintf(stderr, "towers-play: %s: %s\n", qPrintable(options.window),
                    qPrintable(result.message));
            // Written by length and not as a string, since the log is raw bytes and need not end
            // in a NUL.
            fwrite(result.log.constData(), 1, size_t(result.log.size()), stderr);
            return ExitStatus::Failed;
        }
        Verdict verdict = judge(disks, result);
        verdict.output = keptOutput(options.keepOutput ? &output : nullptr);
        print(verdict);
        if (verdict.passed)
            ++passed;
        else
            status = ExitStatus::Failed;
        // Once a run has failed, later passes leave `status` at Failed; an interruption is what
        // can still replace it.
        verdicts << verdict;
    }

    if (status != ExitStatus::Interrupted)
        printf("towers-play: %d of %s passed\n", passed,
               qPrintable(Tally::countText(verdicts.size(), "run", "runs")));
    // Also reached after an interruption, so the report then covers the runs that were completed.
    // A report that cannot be written turns even a series of passes into a failure.
    if (!options.junit.isEmpty() && !writeJunit(verdicts))
        return ExitStatus::Failed;
    return status;
}

// Collects every reason against the run in `reasons` and passes it if there is none. How the
// solver ended and what the log shows are judged separately: a solved board does not excuse an
// exit status of 1.
SolverTest::Verdict SolverTest::judge(int disks, const Sandbox::Result &result) const
{
    Verdict verdict;
    verdict.disks = disks;
    verdict.seconds = result.seconds;

    QStringList reasons;
    // The order matters: `code` is read as a signal number after Signalled and as an exit status
    // in the last case. After a timeout it is not looked at, as the time limit is already the
    // reason.
    if (result.outcome == Sandbox::TimedOut)
        reasons << QStringLiteral("the solver did not end within %1 s and was ended")
                           .arg(options.timeoutMs / 1000.0);
    else if (result.outcome == Sandbox::Signalled)
        reasons << QStringLiteral("the solver was killed by signal %1 (%2)")
                           .arg(result.code)
                           .arg(QString::fromLocal8Bit(strsignal(result.code)));
    else if (result.code != 0)
        reasons << QStringLiteral("the solver exited with status %1").arg(result.code);

    // Watch prints as it reads; here its findings are wanted and not its text, so that goes to
    // /dev/null.
    FILE *nowhere = fopen("/dev/null", "w");
    Watch watch(nowhere, false);
    const int log = logFile(result.log);
    if (log >= 0 && nowhere)
        watch.run(log, QStringLiteral("the window's log"));
    if (nowhere)
        fclose(nowhere);
    if (log >= 0)
        close(log);

    // A reference into `watch`, which must live as long as the tally is used below.
    const Tally &tally = watch.result();
    // Counted from the latest restart, so that moves made before it do not weigh against the
    // minimum. With 3 disks, 4 moves, a restart and 7 moves are a solution in 7.
    const qint64 moves = tally.movesSinceRestart();
    const QString minimum = QString::number(StandardSolution::moveCount(disks), 'f', 0);
    // With an empty log the board is still the one a tally starts with, and reasons drawn from it
    // would say nothing about the solver. This one reason replaces them.
    if (!tally.hasRestarted() && tally.moves() == 0 && tally.refusals() == 0) {
        reasons << QStringLiteral("the window logged nothing: no restart, no move, no refusal "
                                  "(what it cannot read it drops without a line, so junk "
                                  "would not show)");
    } else {
        if (tally.board().disks() != disks)
            reasons << QStringLiteral("the board has %1, not the %2 asked for")
                               .arg(disksText(tally.board().disks()))
                               .arg(disks);
        if (!tally.isSolved())
            reasons << QStringLiteral("not solved after %1")
                               .arg(Tally::movesText(double(moves)));
        // Counts the refusals of the whole log: one before the latest restart fails the run too.
        if (tally.refusals() > 0)
            reasons << QStringLiteral("%1 refused").arg(tally.refusals());
        // Asked of solved boards alone, since an unsolved one has its reason already. With 3 disks
        // and `minimum` set, 7 moves pass and 8 do not.
        if (tally.isSolved() && options.minimum
            && double(moves) > StandardSolution::moveCount(tally.board().disks()))
            reasons << QStringLiteral("solved in %1, more than the minimum %2")
                               .arg(Tally::movesText(double(moves)), minimum);
        // The last resort, for a log that Watch rejects although nothing above found fault with
        // it. When another reason stands, this one is left out.
        if (reasons.isEmpty() && !watch.passed())
            reasons << QStringLiteral("the log holds moves that its board does not allow "
                                      "(towers-play watch says where)");
    }
    // Details explain and do not decide: they are added whatever the reasons are, and `passed`
    // does not depend on them.
    for (const Watch::Refusal &refusal : watch.refusalsSeen())
        verdict.details << QStringLiteral("refused: command %1 after the restart, line %2 of "
                                          "the window's log: \"%3\"")
                                   .arg(refusal.command)
                                   .arg(refusal.line)
                                   .arg(QString(Protocol::LogWords::Refusal).trimmed());
    const QString hint = watch.lossHint();
    if (!hint.isEmpty())
        verdict.details << hint;

    verdict.passed = reasons.isEmpty();
    if (verdict.passed)
        verdict.summary = QStringLiteral("passed: solved in %1 (the minimum is %2)")
                                  .arg(Tally::movesText(double(moves)), minimum);
    else
        verdict.summary = QStringLiteral("failed: ") + reasons.join(QLatin1String("; "));
    return verdict;
}

void SolverTest::print(const Verdict &verdict) const
{
    printf("%s: %s, %s\n", qPrintable(disksText(verdict.disks)), qPrintable(verdict.summary),
           qPrintable(secondsText(verdict.seconds)));
    for (const QString &detail : verdict.details)
        printf("  %s\n", qPrintable(detail));
    // Kept for no report, the output of a failed run is what explains it.
    if (!verdict.passed && options.junit.isEmpty() && !verdict.output.isEmpty()) {
        // A copy, as the verdict is const. Its last line end goes first, or split() would give an
        // empty line after it: "a\n" splits into "a" and "".
        QByteArray output = verdict.output;
        if (output.endsWith('\n'))
            output.chop(1);
        for (const QByteArray &line : output.split('\n'))
            printf("  | %s\n", line.constData());
    }
    // Into a pipe or a file stdout is buffered in blocks; flushing shows each run's lines when it
    // ends, and ahead of what a later run writes to stderr.
    fflush(stdout);
}

// Builds the whole document in memory and hands it to writeReport() in one piece, so that the
// target is not opened before the report is complete.
bool SolverTest::writeJunit(const QList<Verdict> &verdicts) const
{
    QStringList words;
    for (const QByteArray &argument : options.command)
        words << QString::fromLocal8Bit(argument);
    // Arguments are arbitrary bytes from the command line, so the name is filtered before it is
    // used as an attribute. {} stays in it, which gives all test cases the same classname.
    const QString solver = forXml(words.join(QLatin1Char(' ')));
    int failures = 0;
    double seconds = 0;
    for (const Verdict &verdict : verdicts) {
        failures += verdict.passed ? 0 : 1;
        seconds += verdict.seconds;
    }
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("towers-play test ") + solver);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(verdicts.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
    for (const Verdict &verdict : verdicts) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), solver);
        xml.writeAttribute(QStringLiteral("name"), disksText(verdict.disks));
        xml.writeAttribute(QStringLiteral("time"), QString::number(verdict.seconds, 'f', 3));
        if (!verdict.passed) {
            // The summary becomes the message, and the details, one to a line, the element's text.
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), forXml(verdict.summary));
            xml.writeCharacters(forXml(verdict.details.join(QLatin1Char('\n'))));
            xml.writeEndElement();
        }
        if (options.keepOutput) {
            xml.writeStartElement(QStringLiteral("system-out"));
            // fromUtf8() turns invalid bytes into U+FFFD, which forXml() keeps. The element is
            // written for passed runs too, unlike the output that print() shows.
            xml.writeCharacters(forXml(QString::fromUtf8(verdict.output)));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    // Closes the testsuite and testsuites elements, still open here.
    xml.writeEndDocument();
    QString error;
    if (!writeReport(options.junit, document.data(), &error)) {
        fprintf(stderr, "towers-play: cannot write %s: %s\n", qPrintable(options.junit),
                qPrintable(error));
        return false;
    }
    return true;
}
