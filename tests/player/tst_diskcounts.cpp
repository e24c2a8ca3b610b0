// SPDX-License-Identifier: MIT
#include <QTest>

#include "diskcounts.h"

// The counts of disks test and grade run a solver with, as --disks gives
// them: each count within the window's range, a range from low to high,
// lists of both, and anything else refused in one message that names it.
class TestDiskCounts : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestDiskCounts::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("disks"); // empty: refused

    QTest::newRow("one count") << "3" << QList<int>{ 3 };
    QTest::newRow("the fewest disks") << "1" << QList<int>{ 1 };
    QTest::newRow("the most disks") << "100" << QList<int>{ 100 };
    QTest::newRow("a range, both ends in it") << "2-5" << QList<int>{ 2, 3, 4, 5 };
    QTest::newRow("a range of one count") << "4-4" << QList<int>{ 4 };
    // The order of the list counts, not only its contents: QCOMPARE sets the two lists side by
    // side item by item, so 3, 5, 10 would fail here.
    QTest::newRow("a list in the order given") << "10,3,5" << QList<int>{ 10, 3, 5 };
    QTest::newRow("a list of counts and ranges") << "1,3-4,9" << QList<int>{ 1, 3, 4, 9 };
    QTest::newRow("a count given twice is run twice") << "2,2" << QList<int>{ 2, 2 };
    QTest::newRow("white space around a count") << " 3 , 4" << QList<int>{ 3, 4 };

    QTest::newRow("no disks") << "0" << QList<int>();
    QTest::newRow("more than the window takes") << "101" << QList<int>();
    QTest::newRow("a range beyond the window's") << "99-101" << QList<int>();
    QTest::newRow("a range from high to low") << "5-3" << QList<int>();
    QTest::newRow("a range without its end") << "3-" << QList<int>();
    // The minus sign also joins the ends of a range, so this text has an end after the sign and
    // none before it. It must be refused, not read as a range up to 3.
    QTest::newRow("a negative count") << "-3" << QList<int>();
    QTest::newRow("a range of three ends") << "1-2-3" << QList<int>();
    QTest::newRow("an empty list item") << "3,,4" << QList<int>();
    QTest::newRow("a list ending in a comma") << "3," << QList<int>();
    QTest::newRow("nothing") << "" << QList<int>();
    QTest::newRow("a word") << "three" << QList<int>();
    QTest::newRow("a fraction") << "2.5" << QList<int>();
}

void TestDiskCounts::parse()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, disks);

    // The list starts with a count that no row expects. A parser that appended to the caller's
    // list instead of replacing its contents would give 42, 3 for the text "3" and fail.
    QList<int> parsed{ 42 };
    QString error;
    const bool ok = DiskCounts::parse(text, &parsed, &error);
    // The expected list decides the expected result as well, so a row for an accepted text needs
    // at least one count.
    QCOMPARE(ok, !disks.isEmpty());
    if (ok) {
        QCOMPARE(parsed, disks);
        QVERIFY(error.isEmpty());
    } else {
        // The message must quote the whole text, not the item at fault: for "3,,4" it begins with
        // '3,,4'. What a refusal leaves in parsed is not checked.
        QCOMPARE(error,
                 QStringLiteral("'%1' is not a number of disks (1 to 100), a range A-B or a list "
                                "A,B,C of them")
                         .arg(text));
    }
}

QTEST_GUILESS_MAIN(TestDiskCounts)
#include "tst_diskcounts.moc"
