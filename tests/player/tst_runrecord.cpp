// SPDX-License-Identifier: MIT
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVariant>

#include <functional>

#include "runrecord.h"

// A run's record across a process: every field comes back as it went, and
// a written form that is not a whole record is refused, naming the field,
// rather than read as zeros.
class TestRunRecord : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test, except that a slot ending in _data supplies the
    // rows for the slot it is named after. The helpers further down are plain private members, so
    // they are not run as tests.
    void roundTrip_data();
    void roundTrip();
    void everyFieldWritten();
    void refused_data();
    void refused();

private:
    // One row of the table behind these tests. The name is both the key expected in the written
    // object and the label of the round trip row; set gives the field a value, and get reads it
    // back as a QVariant so that fields of different types can share one comparison.
    struct Field {
        const char *name;
        std::function<void(RunRecord &)> set;
        std::function<QVariant(const RunRecord &)> get;
    };
    static const QList<Field> &fields();
    // A whole record, written, with `change` made to its object.
    static QByteArray edited(const std::function<void(QJsonObject &)> &change);
};

// Every test but the check of refusals itself draws on this table, directly or through edited(). A
// new field of the record needs an entry here, under the exact key it is written with.
const QList<TestRunRecord::Field> &TestRunRecord::fields()
{
    using R = RunRecord;
    // Each set must store something other than the field's default, or roundTrip() fails on its
    // first check. That is why run is set to false while the other flags are set to true. Several
    // values are chosen to expose a lossy form: 4000000000 and 2^40 - 1 do not fit a signed 32-bit
    // integer, message holds quotes, a newline and a non-ASCII letter, and details ends in an
    // empty line. The byte arrays with a zero inside pass their length, 4 or 6, since otherwise
    // they would end at that zero. Enums are cast to int to be held as plain numbers.
    static const QList<Field> all{
        { "disks", [](R &r) { r.disks = 7; }, [](const R &r) { return QVariant(r.disks); } },
        { "run", [](R &r) { r.run = false; }, [](const R &r) { return QVariant(r.run); } },
        { "tried", [](R &r) { r.tried = true; }, [](const R &r) { return QVariant(r.tried); } },
        { "outcome", [](R &r) { r.outcome = R::Stopped; },
          [](const R &r) { return QVariant(int(r.outcome)); } },
        { "code", [](R &r) { r.code = -9; }, [](const R &r) { return QVariant(r.code); } },
        { "message", [](R &r) { r.message = QStringLiteral("no \"namespace\"\n\u00e9"); },
          [](const R &r) { return QVariant(r.message); } },
        { "seconds", [](R &r) { r.seconds = 1.25e-3; },
          [](const R &r) { return QVariant(r.seconds); } },
        { "windowEnded", [](R &r) { r.window.ended = true; },
          [](const R &r) { return QVariant(r.window.ended); } },
        { "windowSignalled", [](R &r) { r.window.signalled = true; },
          [](const R &r) { return QVariant(r.window.signalled); } },
        { "windowCode", [](R &r) { r.window.code = 11; },
          [](const R &r) { return QVariant(r.window.code); } },
        { "countersKnown", [](R &r) { r.datagrams.known = true; },
          [](const R &r) { return QVariant(r.datagrams.known); } },
        { "received", [](R &r) { r.datagrams.received = 4000000000LL; },
          [](const R &r) { return QVariant(r.datagrams.received); } },
        { "queueFull", [](R &r) { r.datagrams.queueFull = 3; },
          [](const R &r) { return QVariant(r.datagrams.queueFull); } },
        { "noPort", [](R &r) { r.datagrams.noPort = 5; },
          [](const R &r) { return QVariant(r.datagrams.noPort); } },
        { "received6", [](R &r) { r.datagrams.received6 = 6; },
          [](const R &r) { return QVariant(r.datagrams.received6); } },
        { "noPort6", [](R &r) { r.datagrams.noPort6 = 8; },
          [](const R &r) { return QVariant(r.datagrams.noPort6); } },
        { "refusalKnown", [](R &r) { r.firstRefusal.known = true; },
          [](const R &r) { return QVariant(r.firstRefusal.known); } },
        { "refusalRestarts", [](R &r) { r.firstRefusal.restarts = 2; },
          [](const R &r) { return QVariant(r.firstRefusal.restarts); } },
        { "refusalCommand", [](R &r) { r.firstRefusal.command = 9; },
          [](const R &r) { return QVariant(r.firstRefusal.command); } },
        { "refusalDatagram", [](R &r) { r.firstRefusal.datagram = QByteArray("MV\x00\xff", 4); },
          [](const R &r) { return QVariant(r.firstRefusal.datagram); } },
        { "tapKnown", [](R &r) { r.tapped.known = true; },
          [](const R &r) { return QVariant(r.tapped.known); } },
        { "tapSeen", [](R &r) { r.tapped.seen = 8; },
          [](const R &r) { return QVariant(r.tapped.seen); } },
        { "tapOffPegs", [](R &r) { r.tapped.offPegs = 5; },
          [](const R &r) { return QVariant(r.tapped.offPegs); } },
        { "tapHighestPeg", [](R &r) { r.tapped.highestPeg = 3; },
          [](const R &r) { return QVariant(r.tapped.highestPeg); } },
        { "leftBehind", [](R &r) { r.leftBehind = 2; },
          [](const R &r) { return QVariant(r.leftBehind); } },
        { "peakMemory", [](R &r) { r.peakMemory = qint64(3) << 30; },
          [](const R &r) { return QVariant(r.peakMemory); } },
        { "diskFull", [](R &r) { r.diskFull = true; },
          [](const R &r) { return QVariant(r.diskFull); } },
        { "windowError", [](R &r) { r.windowError = "qt.qpa: no display\n"; },
          [](const R &r) { return QVariant(r.windowError); } },
        { "output", [](R &r) { r.output = QByteArray("a\0b\r\n\x80", 6); },
          [](const R &r) { return QVariant(r.output); } },
        { "stoppedBy", [](R &r) { r.stoppedBy = 2; },
          [](const R &r) { return QVariant(r.stoppedBy); } },
        { "processLimit", [](R &r) { r.bounds.processes = 256; },
          [](const R &r) { return QVariant(r.bounds.processes); } },
        { "memoryLimit", [](R &r) { r.bounds.memoryBytes = qint64(1) << 30; },
          [](const R &r) { return QVariant(r.bounds.memoryBytes); } },
        { "diskLimit", [](R &r) { r.bounds.diskBytes = qint64(64) << 20; },
          [](const R &r) { return QVariant(r.bounds.diskBytes); } },
        { "openFilesLimit", [](R &r) { r.bounds.openFiles = 1024; },
          [](const R &r) { return QVariant(r.bounds.openFiles); } },
        { "standing", [](R &r) { r.standing = R::WindowFault; },
          [](const R &r) { return QVariant(int(r.standing)); } },
        { "interrupted", [](R &r) { r.interrupted = true; },
          [](const R &r) { return QVariant(r.interrupted); } },
        { "moves", [](R &r) { r.moves = (qint64(1) << 40) - 1; },
          [](const R &r) { return QVariant(r.moves); } },
        { "refusals", [](R &r) { r.refusals = 12; },
          [](const R &r) { return QVariant(r.refusals); } },
        { "summary", [](R &r) { r.summary = QStringLiteral("failed: 1 refused"); },
          [](const R &r) { return QVariant(r.summary); } },
        { "details", [](R &r) { r.details = QStringList{ "refused: command 1", "" }; },
          [](const R &r) { return QVariant(r.details); } },
    };
    // The list is a function's static, built on the first call and kept until the program ends, so
    // callers may hold references to its entries.
    return all;
}

QByteArray TestRunRecord::edited(const std::function<void(QJsonObject &)> &change)
{
    RunRecord record;
    // With every setter applied, the record holds the table's values rather than defaults, for
    // example 7 in disks and 2 in leftBehind.
    for (const Field &field : fields())
        field.set(record);
    // The edit is made on the parsed object, not on the text, so the result stays well-formed JSON
    // and the change is the only thing for the reader to object to.
    QJsonObject object = QJsonDocument::fromJson(record.toBytes()).object();
    change(object);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void TestRunRecord::roundTrip_data()
{
    QTest::addColumn<int>("field");
    // Only the index travels as test data, because the entry's std::function members would
    // otherwise need to be known to Qt's meta-type system. The row label names the field in a
    // failure report.
    for (int index = 0; index < fields().size(); ++index)
        QTest::newRow(fields().at(index).name) << index;
}

void TestRunRecord::roundTrip()
{
    QFETCH(int, field);
    const Field &tried = fields().at(field);
    RunRecord record;
    tried.set(record);
    // Without this check a field that was never written could pass: it would be read back as its
    // default and match a value that was the default too.
    QVERIFY(tried.get(record) != tried.get(RunRecord()));

    RunRecord read;
    QString error;
    QVERIFY2(RunRecord::fromBytes(record.toBytes(), &read, &error), qPrintable(error));
    // Only the field under test is compared; the others hold their defaults in this row and have
    // rows of their own.
    QCOMPARE(tried.get(read), tried.get(record));
}

// A field written but not in the table above would go untested.
void TestRunRecord::everyFieldWritten()
{
    // A default record is enough here, and a stricter choice: a writer that left out fields still
    // at their defaults would fail the comparison.
    const QJsonObject object = QJsonDocument::fromJson(RunRecord().toBytes()).object();
    QStringList names;
    for (const Field &field : fields())
        names << QLatin1String(field.name);
    QStringList keys = object.keys();
    names.sort();
    keys.sort();
    // Equality works both ways: a written key with no entry fails, and so does an entry whose name
    // is not written. A name listed twice fails as well, since an object's keys are unique. Both
    // lists are sorted first because the table is not in alphabetical order.
    QCOMPARE(keys, names);
}

// Each row pairs a written form with the beginning of the error it must give. Apart from the last
// two, the rows start from a whole record and spoil one field.
void TestRunRecord::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    QTest::newRow("a missing field")
            << edited([](QJsonObject &object) { object.remove("leftBehind"); })
            << "the field 'leftBehind' is missing";
    QTest::newRow("the last field missing")
            << edited([](QJsonObject &object) { object.remove("details"); })
            << "the field 'details' is missing";
    // The real peakMemory stays in place, so nothing is missing and the extra key alone must cause
    // the refusal.
    QTest::newRow("an unknown field")
            << edited([](QJsonObject &object) { object.insert("peakMemoryKiB", 12); })
            << "the field 'peakMemoryKiB' is unknown";
    QTest::newRow("a number as a string")
            << edited([](QJsonObject &object) { object.insert("disks", "3"); })
            << "the field 'disks' is not a number";
    // JSON has a single number type, so 1.5 passes as a number and has to be caught by a separate
    // check for whole values.
    QTest::newRow("a count that is not whole")
            << edited([](QJsonObject &object) { object.insert("moves", 1.5); })
            << "the field 'moves' is not a whole number";
    QTest::newRow("a flag as a number")
            << edited([](QJsonObject &object) { object.insert("run", 1); })
            << "the field 'run' is not true or false";
    // The space and the exclamation mark lie outside the base64 alphabet, so a strict decoder must
    // refuse the text rather than skip over them.
    QTest::newRow("bytes that are not base64")
            << edited([](QJsonObject &object) { object.insert("output", "not base64!"); })
            << "the field 'output' is not base64 bytes";
    // The value is still an array, so checking the outer type is not enough; the elements have to
    // be checked too.
    QTest::newRow("a list of lines holding a number")
            << edited([](QJsonObject &object) { object.insert("details", QJsonArray{ 1 }); })
            << "the field 'details' is not a list of strings";
    // Forty bytes end long before the object's closing brace, so the text does not parse and there
    // is no field to name in the error.
    QTest::newRow("cut short") << RunRecord().toBytes().left(40) << "not a record";
    QTest::newRow("nothing") << QByteArray() << "not a record";
}

void TestRunRecord::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    RunRecord read;
    // A marker to show whether the reader touched its target. The edited forms carry 7 in disks,
    // save for the row that replaces it with a string, so a reader that filled the record as it
    // went and then failed on details would leave 7 here instead of 5.
    read.disks = 5;
    QString said;
    QVERIFY(!RunRecord::fromBytes(bytes, &read, &said));
    // Only the start is compared, which leaves the reader free to add detail after it; the full
    // text is printed on failure.
    QVERIFY2(said.startsWith(error), qPrintable(said));
    // Nothing of a refused form is taken.
    QCOMPARE(read.disks, 5);
}

// This main creates no application object, so code exercised by these tests cannot count on one or
// on a running event loop.
QTEST_APPLESS_MAIN(TestRunRecord)
#include "tst_runrecord.moc"
