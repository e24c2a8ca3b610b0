// SPDX-License-Identifier: MIT
#include "gradescopereport.h"

#include "messages.h"
#include "reportfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Turns the added runs into one test each, in the order they were added, and sums their points: 3
// runs of which 2 passed score 2. Whatever did not pass is marked failed, with its summary as the
// output.
bool GradescopeReport::write(const QString &path, double seconds) const
{
    QJsonArray tests;
    int score = 0;
    for (const RunRecord &run : runs) {
        score += run.passed() ? 1 : 0;
        tests << QJsonObject{
            { QStringLiteral("name"), Messages::count(run.disks, "disk", "disks") },
            { QStringLiteral("score"), run.passed() ? 1 : 0 },
            { QStringLiteral("max_score"), 1 },
            { QStringLiteral("status"),
              run.passed() ? QStringLiteral("passed") : QStringLiteral("failed") },
            { QStringLiteral("output"), run.summary },
        };
    }
    // The time is rounded to whole seconds, so 12.6 is written as 13.
    const QJsonObject results{
        { QStringLiteral("score"), score },
        { QStringLiteral("execution_time"), qRound(seconds) },
        { QStringLiteral("tests"), tests },
    };
    return ReportFile::write(path, QJsonDocument(results).toJson());
}
