// SPDX-License-Identifier: MIT
#include "jsonreport.h"

#include "reportfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace {

// A value as JSON writes it: written in an array of one, whose brackets
// are then left off, for QJsonObject would sort the keys around it.
QByteArray text(const QJsonValue &value)
{
    // QJsonDocument takes an array or an object as its root, not a bare value. For true the
    // compact text is [true], and dropping the first and last byte leaves true.
    const QByteArray array = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An object whose keys stay in the order they are added.
class OrderedObject
{
public:
    OrderedObject &add(const char *key, const QJsonValue &value)
    {
        return addText(key, text(value));
    }
    // Takes a value that is JSON already and adds it as it stands, without quoting or escaping.
    // That lets add() below nest the array of runs with each run's keys still in order.
    OrderedObject &addText(const char *key, const QByteArray &value)
    {
        // Empty bytes mean that no key was added yet, so the first key opens the brace and later
        // ones put a comma before them.
        bytes += (bytes.isEmpty() ? "{" : ",") + text(QLatin1String(key)) + ':' + value;
        return *this;
    }
    QByteArray done() const { return bytes.isEmpty() ? QByteArray("{}") : bytes + '}'; }

private:
    QByteArray bytes;
};

// 2^n - 1, exact where a JSON reader keeps it so.
QJsonValue minimumOf(int disks)
{
    // The shift is exact in a double up to here: 5 disks give 32 - 1 = 31.
    if (disks < 53)
        return QJsonValue(double((qint64(1) << disks) - 1));
    return QJsonValue(std::ldexp(1.0, disks));
}

} // namespace

QByteArray JsonReport::runObject(const RunRecord &run)
{
    const bool measured = run.measured();
    // Null for a count that is unknown, either because the run was not measured or because the
    // value is below 0; a real 0 stays 0.
    const auto fact = [measured](qint64 value) {
        return measured && value >= 0 ? QJsonValue(double(value)) : QJsonValue();
    };
    return OrderedObject()
            .add("disks", run.disks)
            .add("run", run.run)
            .add("passed", run.passed())
            .add("interrupted", run.interrupted)
            .add("moves", fact(run.moves))
            .add("minimum", minimumOf(run.disks))
            .add("refusals", fact(run.refusals))
            .add("dropped", fact(run.dropped()))
            .add("leftBehind", fact(run.leftBehind))
            .add("peakMemory", fact(run.peakMemory))
            .add("seconds", measured ? QJsonValue(run.seconds) : QJsonValue())
            .add("reason", run.passed() ? QJsonValue() : QJsonValue(run.summary))
            .done();
}

// Appends one finished line to those of earlier solvers. One run that did not pass makes the
// solver's passed false; with no runs the array is [] and passed stays true.
void JsonReport::add(const QString &solver, const QString &name, const QList<RunRecord> &runs)
{
    QByteArray array = "[";
    bool passed = true;
    for (const RunRecord &run : runs) {
        // The array starts as a lone bracket, so a size above 1 means a run is in it and a comma
        // is due.
        array += (array.size() > 1 ? "," : "") + runObject(run);
        passed = passed && run.passed();
    }
    array += ']';
    lines += OrderedObject()
                     .add("solver", solver)
                     .add("name", name)
                     .add("passed", passed)
                     .addText("runs", array)
                     .done()
            + '\n';
}

bool JsonReport::write(const QString &path) const
{
    return ReportFile::write(path, lines);
}
