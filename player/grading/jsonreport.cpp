// SPDX-License-Identifier: MIT
#include "jsonreport.h"

#include "reportfile.h"

#include <QJsonDocument>

void JsonReport::add(const QJsonObject &object)
{
    lines += QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool JsonReport::write(const QString &path) const
{
    return ReportFile::write(path, lines);
}
