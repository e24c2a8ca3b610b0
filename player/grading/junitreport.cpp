// SPDX-License-Identifier: MIT
#include "junitreport.h"

#include "messages.h"
#include "reportfile.h"

#include <QBuffer>
#include <QSysInfo>
#include <QXmlStreamWriter>


namespace {

// XML 1.0 holds no control character but tab and line ends: the solver's
// output, any bytes at all, loses the others.
QString forXml(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar character : text) {
        const ushort code = character.unicode();
        // Tests UTF-16 units. From 0x20 up all are kept but 0xfffe and 0xffff, so the surrogate
        // pairs of characters past the first plane survive; below 0x20 only tab, line feed and
        // carriage return do. An escape byte 0x1b is dropped and the rest of its sequence stays as
        // text.
        if (code >= 0x20 ? code < 0xfffe : code == '\t' || code == '\n' || code == '\r')
            result += character;
    }
    return result;
}

QString disksText(int disks)
{
    return Messages::count(disks, "disk", "disks");
}

// The attributes the totals make, on a suite and on the whole report.
template <typename Writer, typename Totals>
void writeTotals(Writer &xml, const Totals &totals)
{
    // Must run straight after writeStartElement, before any child or text, for attributes belong
    // to the open start tag. The type of the totals is a template parameter because
    // JunitReport::Totals is private and a free function cannot name it.
    xml.writeAttribute(QStringLiteral("tests"), QString::number(totals.tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(totals.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(totals.errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(totals.skipped));
    // Fixed notation with three decimals: 1.5 is written as 1.500, and no value comes out with an
    // exponent.
    xml.writeAttribute(QStringLiteral("time"), QString::number(totals.seconds, 'f', 3));
}

// Writes one testcase. `solver` must have been through forXml() already, as document() sees to;
// the run's own texts are filtered here.
void writeCase(QXmlStreamWriter &xml, const QString &solver, const RunRecord &run,
               bool keptOutput)
{
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("classname"), solver);
    xml.writeAttribute(QStringLiteral("name"), disksText(run.disks));
    xml.writeAttribute(QStringLiteral("time"), QString::number(run.seconds, 'f', 3));
    // The choice of skipped, failure or error must agree with Totals::add, or the totals would not
    // match the elements below them.
    if (!run.run) {
        xml.writeStartElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), forXml(run.summary));
        xml.writeEndElement();
    } else if (!run.passed()) {
        const bool failure = run.standing == RunRecord::Failed;
        xml.writeStartElement(failure ? QStringLiteral("failure") : QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), forXml(run.summary));
        xml.writeCharacters(forXml(run.details.join(QLatin1Char('\n'))));
        xml.writeEndElement();
    }
    // A run that was not made has no output to show, even when output is kept.
    if (keptOutput && run.run) {
        xml.writeStartElement(QStringLiteral("system-out"));
        // Its whole size: Qt 5 would stop at the first NUL byte.
        xml.writeCharacters(forXml(QString::fromUtf8(run.output.constData(),
                                                     int(run.output.size()))));
        xml.writeEndElement();
    }
    // A failed run says so among its details; a passing one here.
    if (run.passed() && run.leftBehind > 0) {
        xml.writeTextElement(QStringLiteral("system-err"),
                             QStringLiteral("%1 the solver left behind ended with the run")
                                     .arg(Messages::count(run.leftBehind, "process",
                                                          "processes")));
    }
    xml.writeEndElement();
}

} // namespace

// A run counts once in tests and in at most one of the other counts. Not run comes first: its
// standing is then ignored, so it is skipped and not an error as well. A passed run adds to tests
// and time alone.
void JunitReport::Totals::add(const RunRecord &run)
{
    ++tests;
    skipped += run.run ? 0 : 1;
    failures += run.run && run.standing == RunRecord::Failed ? 1 : 0;
    errors += run.run && (run.standing == RunRecord::WindowFault
                          || run.standing == RunRecord::NotRun) ? 1 : 0;
    seconds += run.seconds;
}

void JunitReport::Totals::add(const Totals &other)
{
    tests += other.tests;
    failures += other.failures;
    errors += other.errors;
    skipped += other.skipped;
    seconds += other.seconds;
}

// The braces fill Suite by position, so its fields must keep the order of these arguments.
void JunitReport::addSuite(const QString &name, const QString &solver,
                           const QList<RunRecord> &runs, bool keptOutput,
                           const QDateTime &started)
{
    suites.append({ name, solver, runs, keptOutput, started });
}

QByteArray JunitReport::document() const
{
    // Totals are attributes of elements that open before their cases are written, so they are
    // summed in a pass of their own first. totals holds one entry per suite, at the same index as
    // in suites.
    QList<Totals> totals;
    Totals all;
    for (const Suite &suite : suites) {
        Totals own;
        for (const RunRecord &run : suite.runs)
            own.add(run);
        totals << own;
        all.add(own);
    }
    const QString host = QSysInfo::machineHostName();
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    writeTotals(xml, all);
    for (int index = 0; index < suites.size(); ++index) {
        const Suite &suite = suites.at(index);
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), forXml(suite.name));
        writeTotals(xml, totals.at(index));
        // Given in UTC, whatever zone the start was taken in: 14:00 at two hours ahead of UTC is
        // written as 12:00 with a Z.
        xml.writeAttribute(QStringLiteral("timestamp"),
                           suite.started.toUTC().toString(Qt::ISODate));
        xml.writeAttribute(QStringLiteral("hostname"), forXml(host));
        for (const RunRecord &run : suite.runs)
            writeCase(xml, forXml(suite.solver), run, suite.keptOutput);
        xml.writeEndElement();
    }
    // Also closes the testsuites element, which is still open here.
    xml.writeEndDocument();
    return document.data();
}

bool JunitReport::write(const QString &path) const
{
    return ReportFile::write(path, document());
}
