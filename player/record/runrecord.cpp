// SPDX-License-Identifier: MIT
#include "runrecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

// The fields of a record, each named once in RunRecord::list(): written
// by one kind, read by the other, so that the two cannot disagree.
class RecordFields
{
public:
    virtual ~RecordFields() = default;
    // Values are passed by reference even for writing, so that one list serves both directions: a
    // writer reads through the reference, a reader stores through it.
    virtual void field(const char *name, bool &value) = 0;
    virtual void field(const char *name, int &value) = 0;
    virtual void field(const char *name, qint64 &value) = 0;
    virtual void field(const char *name, double &value) = 0;
    virtual void field(const char *name, QString &value) = 0;
    virtual void field(const char *name, QStringList &value) = 0;
    virtual void field(const char *name, QByteArray &value) = 0;

    // A template cannot be virtual, so an enum travels as an int through the virtual overload.
    // Writing hands the same number back, and the assignment then changes nothing. The stored
    // numbers are the enumerators' values, so reordering an enum changes the meaning of records
    // already written.
    template <typename Enum>
    void enumField(const char *name, Enum &value)
    {
        int number = int(value);
        field(name, number);
        value = Enum(number);
    }
};

namespace {

class Writer : public RecordFields
{
public:
    QJsonObject object;

    void field(const char *name, bool &value) override { put(name, value); }
    void field(const char *name, int &value) override { put(name, value); }
    // A JSON number is kept as a double here, which holds whole numbers exactly up to 2^53, about
    // 9.007e15. The limit of 9.0e15 in Reader stays just below that.
    void field(const char *name, qint64 &value) override { put(name, double(value)); }
    void field(const char *name, double &value) override { put(name, value); }
    void field(const char *name, QString &value) override { put(name, value); }
    void field(const char *name, QStringList &value) override
    {
        put(name, QJsonArray::fromStringList(value));
    }
    void field(const char *name, QByteArray &value) override
    {
        // The bytes may be no valid text, so they go as base64, whose characters are all ASCII and
        // pass through Latin-1 unchanged.
        put(name, QString::fromLatin1(value.toBase64()));
    }

private:
    void put(const char *name, const QJsonValue &value)
    {
        object.insert(QLatin1String(name), value);
    }
};

// Reads each field the record lists, and keeps the first that is missing
// or of the wrong type; the keys it never asked for are unknown ones.
class Reader : public RecordFields
{
public:
    // Only a reference is kept, so the object must outlive the reader; a temporary would not do.
    explicit Reader(const QJsonObject &object) : object(object) {}

    QString error;
    QSet<QString> asked;

    void field(const char *name, bool &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::Bool, "true or false");
        // If the look-up failed, the value keeps what it had. The number and string overloads do
        // the same, so reading goes on through all fields and the error alone decides at the end.
        value = found.toBool(value);
    }
    void field(const char *name, int &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::Double, "a number");
        // Refuses what an int cannot hold before it is converted: 3000000000 is whole but above
        // the upper bound, and 2.5 is not whole.
        if (found.isDouble() && !whole(name, found.toDouble(), -2147483648.0, 2147483647.0))
            return;
        value = found.isDouble() ? int(found.toDouble()) : value;
    }
    void field(const char *name, qint64 &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::Double, "a number");
        if (found.isDouble() && !whole(name, found.toDouble(), -9.0e15, 9.0e15))
            return;
        value = found.isDouble() ? qint64(found.toDouble()) : value;
    }
    void field(const char *name, double &value) override
    {
        value = lookUp(name, QJsonValue::Double, "a number").toDouble(value);
    }
    void field(const char *name, QString &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::String, "a string");
        value = found.isString() ? found.toString() : value;
    }
    void field(const char *name, QStringList &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::Array, "a list of strings");
        // A failed look-up gives an empty array, so the loop does not run. Items are appended to
        // the list the record already has, which is why reading starts from a fresh record.
        for (const QJsonValue item : found.toArray()) {
            if (!item.isString())
                fail(name, "a list of strings");
            value << item.toString();
        }
    }
    void field(const char *name, QByteArray &value) override
    {
        const QJsonValue found = lookUp(name, QJsonValue::String, "base64 bytes");
        // With this option one invalid character fails the whole decoding; the default would skip
        // it and return other bytes than were written.
        const auto decoded = QByteArray::fromBase64Encoding(found.toString().toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (found.isString() && !decoded)
            fail(name, "base64 bytes");
        value = decoded ? *decoded : value;
    }

private:
    QJsonValue lookUp(const char *name, QJsonValue::Type type, const char *kind)
    {
        const QString key = QLatin1String(name);
        // Noted before the look-up can fail, so a field of the wrong type is not reported as
        // unknown too.
        asked.insert(key);
        const QJsonValue found = object.value(key);
        if (found.isUndefined()) {
            if (error.isEmpty())
                error = QStringLiteral("the field '%1' is missing").arg(key);
            return QJsonValue();
        }
        // An explicit null is present but has another type, so it gets the wrong-type message and
        // not the missing one.
        if (found.type() != type) {
            fail(name, kind);
            return QJsonValue();
        }
        return found;
    }
    bool whole(const char *name, double number, double least, double most)
    {
        // Converting to an integer and back drops any fraction: 2.5 comes back as 2 and is
        // refused, 3.0 comes back equal and passes.
        if (number == double(qint64(number)) && number >= least && number <= most)
            return true;
        fail(name, "a whole number");
        return false;
    }
    void fail(const char *name, const char *kind)
    {
        // Later errors are ignored, so the message names the first bad field in the order of
        // RunRecord::list().
        if (error.isEmpty())
            error = QStringLiteral("the field '%1' is not %2").arg(QLatin1String(name),
                                                                  QLatin1String(kind));
    }

    const QJsonObject &object;
};

} // namespace

// These names are the stored format. Each one listed is required when reading and any other key is
// refused, so adding, renaming or removing a field makes records written before unreadable. The
// order decides only which error is reported first.
void RunRecord::list(RecordFields &fields)
{
    fields.field("disks", disks);
    fields.field("run", run);
    fields.field("tried", tried);
    fields.enumField("outcome", outcome);
    fields.field("code", code);
    fields.field("message", message);
    fields.field("seconds", seconds);
    fields.field("windowEnded", window.ended);
    fields.field("windowSignalled", window.signalled);
    fields.field("windowCode", window.code);
    fields.field("countersKnown", datagrams.known);
    fields.field("received", datagrams.received);
    fields.field("queueFull", datagrams.queueFull);
    fields.field("noPort", datagrams.noPort);
    fields.field("received6", datagrams.received6);
    fields.field("noPort6", datagrams.noPort6);
    fields.field("refusalKnown", firstRefusal.known);
    fields.field("refusalRestarts", firstRefusal.restarts);
    fields.field("refusalCommand", firstRefusal.command);
    fields.field("refusalDatagram", firstRefusal.datagram);
    fields.field("tapKnown", tapped.known);
    fields.field("tapSeen", tapped.seen);
    fields.field("tapOffPegs", tapped.offPegs);
    fields.field("tapHighestPeg", tapped.highestPeg);
    fields.field("leftBehind", leftBehind);
    fields.field("peakMemory", peakMemory);
    fields.field("diskFull", diskFull);
    fields.field("windowError", windowError);
    fields.field("output", output);
    fields.field("stoppedBy", stoppedBy);
    fields.field("processLimit", bounds.processes);
    fields.field("memoryLimit", bounds.memoryBytes);
    fields.field("diskLimit", bounds.diskBytes);
    fields.field("openFilesLimit", bounds.openFiles);
    fields.enumField("standing", standing);
    fields.field("interrupted", interrupted);
    fields.field("moves", moves);
    fields.field("refusals", refusals);
    fields.field("summary", summary);
    fields.field("details", details);
}

// The list needs references it may write through, which a const record cannot give, so a copy is
// listed. Compact JSON escapes line breaks inside strings, so the record takes exactly one line,
// ended by the newline.
QByteArray RunRecord::toBytes() const
{
    Writer writer;
    RunRecord copy = *this;
    copy.list(writer);
    return QJsonDocument(writer.object).toJson(QJsonDocument::Compact) + '\n';
}

// Returns false with a reason in error, and then leaves the caller's record as it was: everything
// is read into a local record that is copied over only after all checks pass.
bool RunRecord::fromBytes(const QByteArray &bytes, RunRecord *record, QString *error)
{
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsing);
    // Covers two cases: text that does not parse, which leaves an empty document, and valid JSON
    // of another shape, such as an array, for which the parser has no error to quote.
    if (!document.isObject()) {
        *error = parsing.error != QJsonParseError::NoError
                ? QStringLiteral("not a record: %1").arg(parsing.errorString())
                : QStringLiteral("not a record: not an object");
        return false;
    }
    // Kept in a named variable because the reader holds a reference to it and the loop below walks
    // it.
    const QJsonObject object = document.object();
    RunRecord read;
    Reader reader(object);
    read.list(reader);
    // Runs only if every listed field was read without error, so a missing or mistyped field is
    // reported ahead of an unknown one.
    for (auto key = object.constBegin(); key != object.constEnd() && reader.error.isEmpty(); ++key) {
        if (!reader.asked.contains(key.key()))
            reader.error = QStringLiteral("the field '%1' is unknown").arg(key.key());
    }
    if (!reader.error.isEmpty()) {
        *error = reader.error;
        return false;
    }
    *record = read;
    return true;
}

// The reason goes into the summary; fields not set here keep their defaults. With run false, both
// machineFault() and measured() answer false.
RunRecord RunRecord::notRun(int disks, const QString &reason)
{
    RunRecord record;
    record.disks = disks;
    record.run = false;
    record.standing = NotRun;
    record.summary = reason;
    return record;
}

RunRecord RunRecord::failed(int disks, const QString &summary)
{
    RunRecord record;
    record.disks = disks;
    // Set explicitly so that machineFault() does not put this failure down to the machine.
    record.outcome = Exited;
    record.standing = Failed;
    record.summary = summary;
    return record;
}

// Stands in for a record that never arrived, so it claims nothing about the outcome and has the
// standing of a run that did not take place.
RunRecord RunRecord::lost(int disks)
{
    RunRecord record;
    record.disks = disks;
    record.standing = NotRun;
    record.summary = QStringLiteral("error: the process that ran it ended without a word");
    return record;
}

// Not the opposite of measured(): an interrupted run is neither, and so is one that was not tried
// but has an outcome other than these two.
bool RunRecord::machineFault() const
{
    return run && !interrupted && (outcome == NoNamespace || outcome == WindowFailed);
}

bool RunRecord::measured() const
{
    return run && tried && !interrupted && outcome != NoNamespace && outcome != WindowFailed;
}

// Returns -1 when the counters could not be read, so that unknown is not mistaken for none lost.
// Otherwise it adds the three causes: 2 for a full queue, 1 for no port and 0 for its IPv6
// counterpart give 3.
qint64 RunRecord::dropped() const
{
    return datagrams.known ? datagrams.queueFull + datagrams.noPort + datagrams.noPort6 : -1;
}
