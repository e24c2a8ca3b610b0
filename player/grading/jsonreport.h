// SPDX-License-Identifier: MIT
#ifndef JSONREPORT_H
#define JSONREPORT_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// A report of one JSON object per line (JSON Lines), as a gradebook or a
// spreadsheet takes it without parsing English. Written where it is asked
// for as the JUnit report is: a file replaced whole, or written into when
// it is standard output, a pipe or a device.
class JsonReport
{
public:
    void add(const QJsonObject &object);
    // Writes the report to `path`; false, having said why, when it fails.
    bool write(const QString &path) const;

private:
    QByteArray lines;
};

#endif // JSONREPORT_H
