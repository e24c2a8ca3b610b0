// SPDX-License-Identifier: MIT
#include <QTest>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
#include <QTextCodec>
#endif

#include "command.h"
#include "logline.h"
#include "protocol.h"

// Turns datagrams into log lines and parses those lines back, checking that the kind, count, pegs,
// text and original bytes survive. The round trip goes from datagram to command, to line in the
// local encoding, to parsed line, to datagram, and ends by producing the same line again. A second
// table feeds in lines directly: foreign messages and near misses that must be classed as other,
// and the tail ends of lines split by a line feed.
Q_DECLARE_METATYPE(LogLine::Kind)

// The window's log lines read back: what the window writes for a datagram
// comes back as the command it carried out, and lines it never writes are
// not taken for its own.
class TestLogLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void roundTrip_data();
    void roundTrip();
    void parse_data();
    void parse();
};

// The window writes its log in the local encoding. Qt 6 takes that to be
// UTF-8 on every Unix system; Qt 5 asks the locale, so it is told.
void TestLogLine::initTestCase()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Sets the codec that toLocal8Bit() uses. Under the "C" locale Qt 5 could otherwise not write
    // characters past ASCII, and texts with high bytes would not come back.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
#endif
}

void TestLogLine::roundTrip_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("moveResult"); // the move rule's answer: 1 moved, 0 refused
    // In the columns from here on, a value that the kind does not have is expected as 0 for the
    // count and -1 for a peg.
    QTest::addColumn<LogLine::Kind>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("destination");

    const LogLine::Kind restart = LogLine::Restart;
    const LogLine::Kind move = LogLine::Move;
    const QByteArray nul(1, '\0');

    QTest::newRow("restart, 1 disk") << QByteArray("RE1") << 1 << restart << 1 << -1 << -1;
    QTest::newRow("restart, 100 disks") << QByteArray("RE100") << 1 << restart << 100 << -1 << -1;
    // The parsed count is the one carried out, 100, while the text still says RE250. Sending that
    // text again leads to the same clamped count.
    QTest::newRow("restart clamped to 100") << QByteArray("RE250") << 1 << restart << 100 << -1
                                            << -1;
    QTest::newRow("restart clamped to 1") << QByteArray("RE-4") << 1 << restart << 1 << -1 << -1;
    // The text holds no number, so the 7 can come only from the words at the end of the line.
    QTest::newRow("restart without a number") << QByteArray("RE") << 1 << restart << 7 << -1 << -1;
    QTest::newRow("restart, white space and junk") << QByteArray("RE \t+12x") << 1 << restart << 12
                                                   << -1 << -1;
    QTest::newRow("move") << QByteArray("MV02") << 1 << move << 0 << 0 << 2;
    QTest::newRow("move with more text") << QByteArray("MV21 please") << 1 << move << 0 << 2 << 1;
    // A refusal line does not name the move it refused, so neither pegs nor text can be recovered
    // from it.
    QTest::newRow("refusal") << QByteArray("MV20") << 0 << LogLine::Refusal << 0 << -1 << -1;
    QTest::newRow("refusal of a move with text") << QByteArray("MV11\xff") << 0 << LogLine::Refusal
                                                 << 0 << -1 << -1;
    QTest::newRow("ten bytes") << QByteArray("MV12abcdef") << 1 << move << 0 << 1 << 2;
    // The first ten bytes are RE00000004, so the count is 4, and the datagram recovered later is
    // those ten bytes and not the eleven sent.
    QTest::newRow("ten bytes of a longer restart") << QByteArray("RE000000042") << 1 << restart
                                                   << 4 << -1 << -1;
    // Each of the six high bytes becomes one character from U+0080 to U+00FF, and two bytes once
    // the line is in UTF-8.
    QTest::newRow("bytes 0x80 to 0xff")
            << QByteArray("MV01\x80\xa0\xc3\xff\xe9\x9f") << 1 << move << 0 << 0 << 1;
    QTest::newRow("no-break space before a count") << QByteArray("RE\xa0" "5") << 1 << restart
                                                   << 7 << -1 << -1;
    // The line feed is inside the line handed to the parser, which must not take it for the end.
    QTest::newRow("line feed inside the text") << QByteArray("MV10\nab") << 1 << move << 0 << 1
                                               << 0;
    QTest::newRow("line feed before the count") << QByteArray("RE\n3") << 1 << restart << 3 << -1
                                                << -1;
    QTest::newRow("NUL ends the text") << QByteArray("MV01") + nul + "xyz" << 1 << move << 0 << 0
                                       << 1;
    QTest::newRow("NUL inside the count") << QByteArray("RE4") + nul + "9" << 1 << restart << 4
                                          << -1 << -1;

    // Texts that hold the window's own words: only the words at the end
    // of the line are the window's.
    QTest::newRow("restart that looks like a restart line")
            << QByteArray("RE5 Restart") << 1 << restart << 5 << -1 << -1;
    // The line reads "RE Restart Restart the game with 7 Disk(s) ". A search for the first
    // "Restart" would cut the text short.
    QTest::newRow("restart whose text holds the restart words")
            << QByteArray("RE Restart") << 1 << restart << 7 << -1 << -1;
    QTest::newRow("restart whose text ends like a restart line")
            << QByteArray("RE9 Disk(s") << 1 << restart << 9 << -1 << -1;
    QTest::newRow("restart whose text looks like a move line")
            << QByteArray("RE3 to 1 ") << 1 << restart << 3 << -1 << -1;
    QTest::newRow("move that looks like a move line") << QByteArray("MV01 Move ") << 1 << move
                                                      << 0 << 0 << 1;
    // The line reads "MV12 to 0  Move a disk from 1 to 2 ". The pegs have to come from the last
    // words, not from the "to 0" in the text.
    QTest::newRow("move whose text ends like a move line") << QByteArray("MV12 to 0 ") << 1 << move
                                                           << 0 << 1 << 2;
    QTest::newRow("move whose text names a refusal") << QByteArray("MV20Error ") << 1 << move << 0
                                                     << 2 << 0;
}

void TestLogLine::roundTrip()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, moveResult);
    QFETCH(LogLine::Kind, kind);
    QFETCH(int, count);
    QFETCH(int, source);
    QFETCH(int, destination);

    const Command command = Command::decode(datagram);
    // Encoded the way the window writes its log, so the parser is given bytes and not characters.
    const QByteArray line = command.logLine(moveResult).toLocal8Bit();
    const LogLine read = LogLine::parse(line);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.count, count);
    QCOMPARE(read.source, source);
    QCOMPARE(read.destination, destination);
    QCOMPARE(read.line, line);
    // There is no text to compare or send again, so a refusal ends here with an empty datagram.
    if (kind == LogLine::Refusal) {
        QCOMPARE(read.datagram(), QByteArray());
        return;
    }
    // The text as it was received, up to its first NUL and within the
    // bytes the window reads, is what is written and what is sent again.
    const QByteArray text(command.text().data(), int(command.text().size()));
    // The text stays in the local encoding, while datagram() undoes it. For a received byte 0xff
    // the text holds 0xc3 0xbf and the datagram 0xff again.
    QCOMPARE(read.text, QString::fromLatin1(text).toLocal8Bit());
    QCOMPARE(read.datagram(), text);
    // Closes the circle: the recovered datagram, decoded afresh and given the same move result,
    // has to write the identical line.
    QCOMPARE(Command::decode(read.datagram()).logLine(moveResult).toLocal8Bit(), line);
}

void TestLogLine::parse_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<LogLine::Kind>("kind");
    QTest::addColumn<QByteArray>("text");

    const LogLine::Kind other = LogLine::Other;

    QTest::newRow("empty line") << QByteArray() << other << QByteArray();
    QTest::newRow("toolkit warning")
            << QByteArray("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-x'")
            << other << QByteArray();
    // The window's own lines end in a space as well, so that alone must not be enough to claim a
    // line.
    QTest::newRow("toolkit warning ending in a space")
            << QByteArray("qt.qpa.xcb: could not connect to display ") << other << QByteArray();
    // Carried-out counts run from 1 to 100, so a line stating 0, or 101 as in the next row, cannot
    // be the window's.
    QTest::newRow("count 0") << QByteArray("RE0 Restart the game with 0 Disk(s) ") << other
                             << QByteArray();
    QTest::newRow("count 101") << QByteArray("RE101 Restart the game with 101 Disk(s) ") << other
                               << QByteArray();
    // The window writes its counts as plain numbers without leading zeros, so "05" gives the line
    // away even though its value is in range.
    QTest::newRow("count with a leading zero")
            << QByteArray("RE05 Restart the game with 05 Disk(s) ") << other << QByteArray();
    // 4294967301 is 2^32 + 5. Kept in 32 bits it would wrap round to 5, agree with the text and
    // pass for a real line.
    QTest::newRow("count of many digits")
            << QByteArray("RE5 Restart the game with 4294967301 Disk(s) ") << other << QByteArray();
    QTest::newRow("negative count") << QByteArray("RE-5 Restart the game with -5 Disk(s) ")
                                    << other << QByteArray();
    // Two spaces stand where the count belongs. A missing number is no match and does not fall
    // back to 7.
    QTest::newRow("no count") << QByteArray("RE Restart the game with  Disk(s) ") << other
                              << QByteArray();
    QTest::newRow("restart without its last space")
            << QByteArray("RE5 Restart the game with 5 Disk(s)") << other << QByteArray();
    QTest::newRow("source peg 3") << QByteArray("MV31 Move a disk from 3 to 1 ") << other
                                  << QByteArray();
    QTest::newRow("destination peg 3") << QByteArray("MV13 Move a disk from 1 to 3 ") << other
                                       << QByteArray();
    // A peg is a single digit in the window's lines, so "00" is turned down although it has the
    // value 0.
    QTest::newRow("peg of two digits") << QByteArray("MV01 Move a disk from 00 to 1 ") << other
                                       << QByteArray();
    QTest::newRow("move without its last space")
            << QByteArray("MV01 Move a disk from 0 to 1") << other << QByteArray();
    QTest::newRow("refusal without its space") << QByteArray("Error while moving") << other
                                               << QByteArray();
    // A refusal has to be the whole line, unlike restart and move lines, which carry the
    // datagram's text in front.
    QTest::newRow("refusal after text") << QByteArray("MV01 Error while moving ") << other
                                        << QByteArray();
    QTest::newRow("words in another case")
            << QByteArray("RE5 restart the game with 5 disk(s) ") << other << QByteArray();

    // A datagram text with a line feed splits its line in two: the second
    // part is still the window's words for the command it carried out.
    QTest::newRow("move line after a line feed in its text")
            << QByteArray("ab Move a disk from 1 to 0 ") << LogLine::Move << QByteArray("ab");
    // The split fell just before the window's words, so the line begins with their leading space
    // and its text is empty.
    QTest::newRow("restart line after a line feed in its text")
            << QByteArray(" Restart the game with 3 Disk(s) ") << LogLine::Restart << QByteArray();
}

void TestLogLine::parse()
{
    QFETCH(QByteArray, line);
    QFETCH(LogLine::Kind, kind);
    QFETCH(QByteArray, text);

    const LogLine read = LogLine::parse(line);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.text, text);
    QCOMPARE(read.line, line);
    // No datagram writes a line that is not the window's, nor the part of
    // a line that was split.
    QCOMPARE(read.datagram(), QByteArray());
}

QTEST_APPLESS_MAIN(TestLogLine)
#include "tst_logline.moc"
