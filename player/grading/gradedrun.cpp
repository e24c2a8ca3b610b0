// SPDX-License-Identifier: MIT
#include "gradedrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// Bytes that need not be valid text travel as base64, which is plain ASCII, so the step through
// Latin-1 changes none of them.
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// The inverse of base64(). A missing key or a value that is not a string gives an empty string
// here, and so empty bytes.
QByteArray fromBase64(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// 2^n - 1, exact where a JSON reader keeps it so.
QJsonValue minimumOf(int disks)
{
    // Below 53 the shift stays inside qint64 and a double holds the result exactly: 3 disks give
    // (1 << 3) - 1 = 7. From 53 up ldexp does the work in floating point, so a large count cannot
    // overflow the shift.
    if (disks < 53)
        return QJsonValue(double((qint64(1) << disks) - 1));
    return QJsonValue(std::ldexp(1.0, disks));
}

} // namespace

// Keeps the whole report and lifts out of it the counts the reports print, so that toLine() can
// carry them without carrying the tally or the datagram counters themselves.
GradedRun GradedRun::of(const SolverRun::Report &report)
{
    GradedRun graded;
    graded.report = report;
    const Tally &tally = report.verdict.tally;
    graded.moves = tally.movesSinceRestart();
    graded.refusals = tally.refusals();
    const Sandbox::Datagrams &datagrams = report.result.datagrams;
    // With the counters known, 2 datagrams lost to a full queue and 1 sent to a closed port make
    // 3. Without them the count is -1, not 0, for toJson() must tell "unknown" from "none".
    graded.dropped = datagrams.known
            ? datagrams.queueFull + datagrams.noPort + datagrams.noPort6
            : -1;
    // An interrupted run, or one whose namespace or window failed, has counts that say nothing of
    // the solver; toJson() then gives null for them.
    graded.measured = !report.interrupted && report.result.outcome != Sandbox::NoNamespace
            && report.result.outcome != Sandbox::WindowFailed;
    return graded;
}

// With run false, passed() and timedOut() are false whatever the report holds, and verdict() takes
// its words from reason instead of the summary.
GradedRun GradedRun::notRun(int disks, const QString &reason)
{
    GradedRun graded;
    graded.report.disks = disks;
    graded.report.standing = SolverRun::NotRun;
    graded.report.summary = reason;
    graded.run = false;
    graded.reason = reason;
    return graded;
}

// run stays true, so verdict() gives the summary. measured stays false, so toJson() writes null
// for moves, refusals and seconds rather than zeros that look like a result.
GradedRun GradedRun::failed(int disks, const QString &summary)
{
    GradedRun graded;
    graded.report.disks = disks;
    graded.report.standing = SolverRun::Failed;
    graded.report.summary = summary;
    graded.report.result.outcome = Sandbox::Exited;
    return graded;
}

GradedRun GradedRun::lost(int disks)
{
    GradedRun graded;
    graded.report.disks = disks;
    graded.report.standing = SolverRun::NotRun;
    graded.report.summary = QStringLiteral("error: the process that ran it ended without a word");
    return graded;
}

// Keys and enum numbers here must match what fromLine() reads. Counts go as doubles, the number
// type of JSON, exact up to 2^53.
QByteArray GradedRun::toLine() const
{
    const Sandbox::Result &result = report.result;
    QJsonObject object{
        { QStringLiteral("disks"), report.disks },
        { QStringLiteral("standing"), int(report.standing) },
        { QStringLiteral("interrupted"), report.interrupted },
        { QStringLiteral("summary"), report.summary },
        { QStringLiteral("details"), QJsonArray::fromStringList(report.details) },
        { QStringLiteral("seconds"), report.seconds },
        { QStringLiteral("output"), base64(report.output) },
        { QStringLiteral("outcome"), int(result.outcome) },
        { QStringLiteral("message"), result.message },
        { QStringLiteral("windowError"), base64(result.windowError) },
        { QStringLiteral("run"), run },
        { QStringLiteral("reason"), reason },
        { QStringLiteral("moves"), double(moves) },
        { QStringLiteral("refusals"), double(refusals) },
        { QStringLiteral("dropped"), double(dropped) },
        { QStringLiteral("measured"), measured },
    };
    // Compact JSON escapes line ends inside strings, so the one added here is the only one and a
    // reader can split on it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// Leaves *run alone when the line is not a JSON object. Any object overwrites it, even when the
// result is false.
bool GradedRun::fromLine(const QByteArray &line, GradedRun *run)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    GradedRun graded;
    SolverRun::Report &report = graded.report;
    report.disks = object.value(QLatin1String("disks")).toInt();
    report.standing = SolverRun::Standing(object.value(QLatin1String("standing")).toInt());
    report.interrupted = object.value(QLatin1String("interrupted")).toBool();
    report.summary = object.value(QLatin1String("summary")).toString();
    for (const QJsonValue detail : object.value(QLatin1String("details")).toArray())
        report.details << detail.toString();
    report.seconds = object.value(QLatin1String("seconds")).toDouble();
    report.output = fromBase64(object.value(QLatin1String("output")));
    report.result.outcome = Sandbox::Outcome(object.value(QLatin1String("outcome")).toInt());
    report.result.message = object.value(QLatin1String("message")).toString();
    report.result.windowError = fromBase64(object.value(QLatin1String("windowError")));
    graded.run = object.value(QLatin1String("run")).toBool();
    graded.reason = object.value(QLatin1String("reason")).toString();
    graded.moves = qint64(object.value(QLatin1String("moves")).toDouble());
    graded.refusals = qint64(object.value(QLatin1String("refusals")).toDouble());
    graded.dropped = qint64(object.value(QLatin1String("dropped")).toDouble());
    graded.measured = object.value(QLatin1String("measured")).toBool();
    *run = graded;
    // Missing keys read as 0, false or empty, so an unrelated object such as {} gets this far; its
    // 0 disks give it away.
    return report.disks > 0;
}

QJsonObject GradedRun::toJson() const
{
    // Null stands for a count that is not known: one from a run that was not measured, or a
    // negative one such as dropped at -1.
    const auto fact = [this](qint64 value) {
        return measured && value >= 0 ? QJsonValue(double(value)) : QJsonValue();
    };
    return QJsonObject{
        { QStringLiteral("disks"), report.disks },
        { QStringLiteral("run"), run },
        { QStringLiteral("passed"), passed() },
        { QStringLiteral("interrupted"), report.interrupted },
        { QStringLiteral("moves"), fact(moves) },
        { QStringLiteral("minimum"), minimumOf(report.disks) },
        { QStringLiteral("refusals"), fact(refusals) },
        { QStringLiteral("dropped"), fact(dropped) },
        { QStringLiteral("seconds"), measured ? QJsonValue(report.seconds) : QJsonValue() },
        { QStringLiteral("reason"), passed() ? QJsonValue() : QJsonValue(verdict()) },
    };
}

JunitReport::Case GradedRun::toCase() const
{
    return JunitReport::Case{ report, run, reason };
}
