// SPDX-License-Identifier: MIT
#include "junitreport.h"

#include "messages.h"
#include "reportfile.h"

#include <QBuffer>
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
        if (code >= 0x20 ? code < 0xfffe : code == '\t' || code == '\n' || code == '\r')
            result += character;
    }
    return result;
}

QString disksText(int disks)
{
    return Messages::count(disks, "disk", "disks");
}

} // namespace

void JunitReport::addSuite(const QString &name, const QString &solver, const QList<Case> &cases,
                           bool keptOutput)
{
    suites.append({ name, solver, cases, keptOutput });
}

QByteArray JunitReport::document() const
{
    QBuffer document;
    document.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    for (const Suite &suite : suites) {
        const QString solver = forXml(suite.solver);
        int failures = 0;
        int errors = 0;
        int skipped = 0;
        double seconds = 0;
        for (const Case &testCase : suite.cases) {
            const SolverRun::Standing standing = testCase.report.standing;
            skipped += testCase.run ? 0 : 1;
            failures += testCase.run && standing == SolverRun::Failed ? 1 : 0;
            errors += testCase.run && (standing == SolverRun::WindowFault
                                       || standing == SolverRun::NotRun) ? 1 : 0;
            seconds += testCase.report.seconds;
        }
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), forXml(suite.name));
        xml.writeAttribute(QStringLiteral("tests"), QString::number(suite.cases.size()));
        xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
        xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
        xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
        xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
        for (const Case &testCase : suite.cases) {
            const SolverRun::Report &report = testCase.report;
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("classname"), solver);
            xml.writeAttribute(QStringLiteral("name"), disksText(report.disks));
            xml.writeAttribute(QStringLiteral("time"), QString::number(report.seconds, 'f', 3));
            if (!testCase.run) {
                xml.writeStartElement(QStringLiteral("skipped"));
                xml.writeAttribute(QStringLiteral("message"), forXml(testCase.reason));
                xml.writeEndElement();
            } else if (!report.passed()) {
                const bool failure = report.standing == SolverRun::Failed;
                xml.writeStartElement(failure ? QStringLiteral("failure") : QStringLiteral("error"));
                xml.writeAttribute(QStringLiteral("message"), forXml(report.summary));
                xml.writeCharacters(forXml(report.details.join(QLatin1Char('\n'))));
                xml.writeEndElement();
            }
            if (suite.keptOutput && testCase.run) {
                xml.writeStartElement(QStringLiteral("system-out"));
                // Its whole size: Qt 5 would stop at the first NUL byte.
                const QByteArray &output = report.output;
                xml.writeCharacters(forXml(QString::fromUtf8(output.constData(),
                                                             int(output.size()))));
                xml.writeEndElement();
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return document.data();
}

bool JunitReport::write(const QString &path) const
{
    return ReportFile::write(path, document());
}
