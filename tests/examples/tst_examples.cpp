// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QTest>

#include "loglines.h"
#include "programenvironment.h"
#include "towersprocess.h"

// The example solvers, run as a student would run them: against the real
// window, and printed through towers-play check.
class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void againstTheWindow_data();
    void againstTheWindow();
    void throughCheck_data();
    void throughCheck();

private:
    void addExamples();
};

void TestExamples::addExamples()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("python") << "python3"
                            << QStringList{ QStringLiteral(EXAMPLES_DIR "/python/solve.py") };
    QTest::newRow("c") << QStringLiteral(C_EXAMPLE) << QStringList();
    QTest::newRow("bash") << "bash" << QStringList{ QStringLiteral(EXAMPLES_DIR "/bash/solve.sh") };
}

void TestExamples::againstTheWindow_data()
{
    addExamples();
}

void TestExamples::againstTheWindow()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    TowersProcess towers;
    QVERIFY(towers.start());
    QVERIFY(towers.waitForWindow());

    QProcess example;
    example.start(program, arguments + QStringList{ "3", "--host", "127.0.0.1" });
    QVERIFY(example.waitForFinished(30000));
    QCOMPARE(example.readAllStandardError(), QByteArray());
    QCOMPARE(example.exitCode(), 0);

    const QByteArray expected = LogLines::solution(3);
    QVERIFY(towers.waitForEnding(expected));
    QCOMPARE(towers.standardError(), expected);
    QVERIFY(towers.closeWindow());
    QCOMPARE(towers.exitCode(), 0);
}

void TestExamples::throughCheck_data()
{
    addExamples();
}

void TestExamples::throughCheck()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    QProcess example;
    QProcess check;
    example.setStandardOutputProcess(&check);
    check.start(ProgramEnvironment::player(), { "check" });
    example.start(program, arguments + QStringList{ "6", "--print" });
    QVERIFY(example.waitForFinished(30000));
    QCOMPARE(example.exitCode(), 0);
    QVERIFY(check.waitForFinished(30000));
    const QByteArray output = check.readAllStandardOutput();
    QVERIFY2(output.endsWith("64 commands; 63 moves carried out, 0 refused; the board is "
                             "solved, in the minimum 63 moves\n"),
             output.constData());
    QCOMPARE(check.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"
