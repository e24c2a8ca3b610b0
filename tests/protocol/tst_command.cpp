// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <clocale>
#include <cstdlib>

#include "command.h"
#include "protocol.h"

// Decodes datagrams from a table and checks the kind of command, the number of bytes that decided
// it, whether it ends a receive pass and the log line it yields. Two smaller tests cover refused
// moves and unusual sizes, and the last feeds the encoders' output back into the decoder. A global
// table repeats all of this for each locale: the locale directory is set up once, then each data
// row switches the process to its locale beforehand and back to "C" afterwards.
Q_DECLARE_METATYPE(Command::Kind)

// Decoding datagrams, and the lines the carried-out commands write.
class TestCommand : public QObject
{
    Q_OBJECT

private slots:
    // Rows added here form Qt Test's global table: every test function runs once for each of them,
    // on top of its own rows.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void refusedMoveLine();
    void failedRead();
    void encode_data();
    void encode();

private:
    // Absolute path of the directory that holds the compiled locales. It is set once in
    // initTestCase() and read by init() before each row.
    QString localeDir;
};

// Every case runs in the "C" locale and again under locales whose
// character classes and encodings differ from it: the window runs under
// the user's locale, and its decoding must not change with it.
void TestCommand::initTestCase_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("source"); // localedef -i SOURCE -f CHARSET
    QTest::addColumn<QByteArray>("charset");
    // The empty source tells init() that there is nothing to compile, as the "C" locale is built
    // into the C library.
    QTest::newRow("C") << QByteArray("C") << QByteArray() << QByteArray();
    QTest::newRow("Turkish") << QByteArray("tr_TR.UTF-8") << QByteArray("tr_TR")
                             << QByteArray("UTF-8");
    // A single-byte charset, in which bytes from 0xa0 up are characters of their own, such as
    // 0xa0, the no-break space.
    QTest::newRow("Latin-1") << QByteArray("de_DE.ISO-8859-1") << QByteArray("de_DE")
                             << QByteArray("ISO-8859-1");
    // A multibyte charset in which two high bytes make one character, so a decoder working in
    // locale characters would count differently from one working in bytes.
    QTest::newRow("EUC-JP") << QByteArray("ja_JP.EUC-JP") << QByteArray("ja_JP")
                            << QByteArray("EUC-JP");
}

// The locales are made once, beside the test in the build tree, from the
// sources of Debian's package locales; the machine's own are not touched.
void TestCommand::initTestCase()
{
    // The test has no application object to ask for its directory, so the path comes from the link
    // that Linux keeps to the running program.
    localeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()
            + QStringLiteral("/locales");
    // Also succeeds when the directory is already there from an earlier run.
    QDir().mkpath(localeDir);
    // The C library searches LOCPATH for compiled locales, so it has to be set before the first
    // setlocale() call that names one of them.
    qputenv("LOCPATH", QFile::encodeName(localeDir));
}

// Runs before each data row, not once per locale, so compiled locales are kept on disk and looked
// up before localedef is started.
void TestCommand::init()
{
    QFETCH_GLOBAL(QByteArray, locale);
    QFETCH_GLOBAL(QByteArray, source);
    QFETCH_GLOBAL(QByteArray, charset);
    if (!source.isEmpty()) {
        const QString path = localeDir + QLatin1Char('/') + QString::fromLatin1(locale);
        // LC_CTYPE is one of the files a compiled locale consists of, so its presence stands for
        // the whole. The output path contains a slash, which makes localedef write a directory
        // there instead of adding to the system's archive. Its exit status is not looked at: the
        // setlocale() call below decides whether the locale is usable.
        if (!QFileInfo::exists(path + QStringLiteral("/LC_CTYPE")))
            QProcess::execute(QStringLiteral("localedef"),
                              { QStringLiteral("-i"), QString::fromLatin1(source),
                                QStringLiteral("-f"), QString::fromLatin1(charset), path });
    }
    // A null return means the locale could not be set. The row is then skipped, since running it
    // under the previous locale would prove nothing about this one.
    if (!setlocale(LC_ALL, locale.constData()))
        QSKIP("this locale could not be made: localedef and the locale sources (Debian's "
              "package locales) are needed");
}

void TestCommand::cleanup()
{
    // Puts the process back in a known locale, so that nothing done between rows depends on the
    // row before.
    setlocale(LC_ALL, "C");
}

void TestCommand::decode_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<Command::Kind>("kind");
    // Number of leading bytes that determined the command: 0 for no command, 2 for the letters
    // alone, more when digits after them were used.
    QTest::addColumn<int>("actedOn");
    // True for restarts and bad moves, false for well-formed moves and for datagrams that are no
    // command.
    QTest::addColumn<bool>("endsPass");
    QTest::addColumn<QString>("line"); // a move's line when it is accepted

    const Command::Kind none = Command::None;
    const Command::Kind restart = Command::Restart;
    const Command::Kind move = Command::Move;
    const Command::Kind badMove = Command::BadMove;
    // Built with an explicit length, because a QByteArray made from the literal "\0" would be
    // empty.
    const QByteArray nul(1, '\0');

    // This group has no valid pair of command letters at the start. Nothing is acted on, no line
    // is written and the pass goes on.
    QTest::newRow("empty") << QByteArray() << none << 0 << false << QString();
    QTest::newRow("R alone") << QByteArray("R") << none << 0 << false << QString();
    QTest::newRow("M alone") << QByteArray("M") << none << 0 << false << QString();
    QTest::newRow("R, not E") << QByteArray("RX5") << none << 0 << false << QString();
    QTest::newRow("M, not V") << QByteArray("MW01") << none << 0 << false << QString();
    QTest::newRow("lower case") << QByteArray("re5") << none << 0 << false << QString();
    QTest::newRow("lower case move") << QByteArray("mv01") << none << 0 << false << QString();
    // The letters must be the first bytes: a valid command behind a NUL is not searched for.
    QTest::newRow("NUL first") << nul + "RE5" << none << 0 << false << QString();

    // Two letters and one digit make three bytes acted on. The line repeats the received text and
    // then states the count in use.
    QTest::newRow("restart") << QByteArray("RE7") << restart << 3 << true
                             << "RE7 Restart the game with 7 Disk(s) ";
    // Counts below 1 become 1. The text in the line keeps what was sent, so only the words after
    // it show the clamped value.
    QTest::newRow("count 0") << QByteArray("RE0") << restart << 3 << true
                             << "RE0 Restart the game with 1 Disk(s) ";
    QTest::newRow("negative count") << QByteArray("RE-5") << restart << 4 << true
                                    << "RE-5 Restart the game with 1 Disk(s) ";
    QTest::newRow("count 250") << QByteArray("RE250") << restart << 5 << true
                               << "RE250 Restart the game with 100 Disk(s) ";
    // The upper limit itself passes unchanged, while 101 in the next row is brought back to 100.
    QTest::newRow("count 100") << QByteArray("RE100") << restart << 5 << true
                               << "RE100 Restart the game with 100 Disk(s) ";
    QTest::newRow("count 101") << QByteArray("RE101") << restart << 5 << true
                               << "RE101 Restart the game with 100 Disk(s) ";
    // Eight digits after the letters fill the ten bytes exactly, the longest number a datagram can
    // carry.
    QTest::newRow("eight digits") << QByteArray("RE99999999") << restart << 10 << true
                                  << "RE99999999 Restart the game with 100 Disk(s) ";
    QTest::newRow("leading spaces") << QByteArray("RE  12") << restart << 6 << true
                                    << "RE  12 Restart the game with 12 Disk(s) ";
    QTest::newRow("plus sign") << QByteArray("RE+12") << restart << 5 << true
                               << "RE+12 Restart the game with 12 Disk(s) ";
    QTest::newRow("trailing junk") << QByteArray("RE12x") << restart << 4 << true
                                   << "RE12x Restart the game with 12 Disk(s) ";
    // The tab, the line feed and the digit all count: 2 + 2 + 1 = 5 bytes acted on. The line feed
    // also stays in the log line.
    QTest::newRow("tab and line feed before the digits")
            << QByteArray("RE\t\n3") << restart << 5 << true
            << "RE\t\n3 Restart the game with 3 Disk(s) ";
    // Digits must follow the sign directly. Here the scan finds no number, so the count falls back
    // to 7 and neither sign nor space is acted on.
    QTest::newRow("space between sign and digits")
            << QByteArray("RE- 5") << restart << 2 << true << "RE- 5 Restart the game with 7 Disk(s) ";
    QTest::newRow("no number") << QByteArray("RE") << restart << 2 << true
                               << "RE Restart the game with 7 Disk(s) ";
    QTest::newRow("sign only") << QByteArray("RE+") << restart << 2 << true
                               << "RE+ Restart the game with 7 Disk(s) ";
    QTest::newRow("text only") << QByteArray("RE x") << restart << 2 << true
                               << "RE x Restart the game with 7 Disk(s) ";
    // Counts that other number parsers read differently: "%d" skips any
    // C white space, takes one sign and decimal digits, and stops there.
    QTest::newRow("vertical tab, form feed, carriage return before the count")
            << QByteArray("RE\v\f\r9") << restart << 6 << true
            << "RE\v\f\r9 Restart the game with 9 Disk(s) ";
    // Leading zeros do not switch to octal: 0012 is 12, where an octal reading would give 10.
    QTest::newRow("leading zeros") << QByteArray("RE0012") << restart << 6 << true
                                   << "RE0012 Restart the game with 12 Disk(s) ";
    QTest::newRow("decimal point") << QByteArray("RE12.9") << restart << 4 << true
                                   << "RE12.9 Restart the game with 12 Disk(s) ";
    QTest::newRow("decimal comma") << QByteArray("RE12,9") << restart << 4 << true
                                   << "RE12,9 Restart the game with 12 Disk(s) ";
    // A parser that knows prefixes would read 16. Here the scan ends at the x with the value 0,
    // which is raised to 1, and three bytes are acted on.
    QTest::newRow("hex prefix: the 0 before the x") << QByteArray("RE0x10") << restart << 3 << true
                                                    << "RE0x10 Restart the game with 1 Disk(s) ";
    // Read as floating point this would be 100. The scan stops at the e and keeps 1.
    QTest::newRow("exponent") << QByteArray("RE1e2") << restart << 3 << true
                              << "RE1e2 Restart the game with 1 Disk(s) ";
    QTest::newRow("doubled minus") << QByteArray("RE--5") << restart << 2 << true
                                   << "RE--5 Restart the game with 7 Disk(s) ";
    QTest::newRow("plus then minus") << QByteArray("RE+-5") << restart << 2 << true
                                     << "RE+-5 Restart the game with 7 Disk(s) ";
    // None of these high bytes is a digit to the scan, whatever the locale makes of them. The
    // expected text goes through fromLatin1() because a plain literal in a QString column is read
    // as UTF-8, which would join the three bytes into one character.
    QTest::newRow("full-width digit, UTF-8") << QByteArray("RE\xef\xbc\x95") << restart << 2 << true
                                             << QString::fromLatin1("RE\xef\xbc\x95 Restart the game with 7 Disk(s) ");
    QTest::newRow("full-width digit, EUC-JP") << QByteArray("RE\xa3\xb5") << restart << 2 << true
                                              << QString::fromLatin1("RE\xa3\xb5 Restart the game with 7 Disk(s) ");
    QTest::newRow("Arabic-Indic digit") << QByteArray("RE\xd9\xa5") << restart << 2 << true
                                        << QString::fromLatin1("RE\xd9\xa5 Restart the game with 7 Disk(s) ");
    // The literal is split because a hex escape takes every hex digit after it: "\xa05" would be
    // one oversized escape and not two bytes.
    QTest::newRow("no-break space, Latin-1") << QByteArray("RE\xa0" "5") << restart << 2 << true
                                             << QString::fromLatin1("RE\xa0" "5 Restart the game with 7 Disk(s) ");
    QTest::newRow("no-break space, UTF-8") << QByteArray("RE\xc2\xa0" "5") << restart << 2 << true
                                           << QString::fromLatin1("RE\xc2\xa0" "5 Restart the game with 7 Disk(s) ");
    // In EUC-JP the two bytes 0xa1 form a wide space. They are not skipped as white space, so the
    // 5 behind them is not reached.
    QTest::newRow("ideographic space, EUC-JP") << QByteArray("RE\xa1\xa1" "5") << restart << 2 << true
                                               << QString::fromLatin1("RE\xa1\xa1" "5 Restart the game with 7 Disk(s) ");
    // The cut leaves eight zeros, so the count is 0 and is raised to 1; the 5 in the eleventh byte
    // has no effect.
    QTest::newRow("eleven bytes, cut to ten") << QByteArray("RE000000005") << restart << 10 << true
                                              << "RE00000000 Restart the game with 1 Disk(s) ";
    QTest::newRow("NUL ends the count") << QByteArray("RE1") + nul + "2" << restart << 3 << true
                                        << "RE1 Restart the game with 1 Disk(s) ";
    QTest::newRow("NUL before the count") << QByteArray("RE") + nul + "5" << restart << 2 << true
                                          << "RE Restart the game with 7 Disk(s) ";
    // What the scan took: white space and sign count only with a number.
    QTest::newRow("spaces, plus sign, digit, junk: all but the junk acted on")
            << QByteArray("RE  +5x") << restart << 6 << true
            << "RE  +5x Restart the game with 5 Disk(s) ";
    // The sign is part of the number that was read, so it counts: 2 + 1 + 1 = 4 bytes, although
    // the count ends up as 1.
    QTest::newRow("minus sign acted on though the count is clamped") << QByteArray("RE-3") << restart << 4 << true
                                                       << "RE-3 Restart the game with 1 Disk(s) ";
    QTest::newRow("white space alone: nothing of it acted on")
            << QByteArray("RE   ") << restart << 2 << true << "RE    Restart the game with 7 Disk(s) ";
    QTest::newRow("NUL inside the count: the scan stops at it")
            << QByteArray("RE 4") + nul + "56" << restart << 4 << true
            << "RE 4 Restart the game with 4 Disk(s) ";
    QTest::newRow("sign, then NUL") << QByteArray("RE-") + nul + "5" << restart << 2 << true
                                    << "RE- Restart the game with 7 Disk(s) ";
    QTest::newRow("ten bytes: every digit acted on") << QByteArray("RE00000042") << restart << 10
                                                     << true
                                                     << "RE00000042 Restart the game with 42 Disk(s) ";
    // The cut changes the value: the ten bytes kept end in 4, so the count is 4 and not 42.
    QTest::newRow("eleven bytes: the eleventh not received")
            << QByteArray("RE000000042") << restart << 10 << true
            << "RE00000004 Restart the game with 4 Disk(s) ";

    QTest::newRow("move") << QByteArray("MV02") << move << 4 << false
                          << "MV02 Move a disk from 0 to 2 ";
    // Decoding checks only that both digits name a peg. Refusing a move onto the same peg is left
    // to the board, whose answer reaches logLine() as its argument.
    QTest::newRow("move onto its own peg") << QByteArray("MV11") << move << 4 << false
                                           << "MV11 Move a disk from 1 to 1 ";
    QTest::newRow("move, then more words: four bytes acted on")
            << QByteArray("MV01 extra") << move << 4 << false << "MV01 extra Move a disk from 0 to 1 ";
    QTest::newRow("longer move") << QByteArray("MV21 please") << move << 4 << false
                                 << "MV21 pleas Move a disk from 2 to 1 ";
    QTest::newRow("exactly ten bytes") << QByteArray("MV12abcdef") << move << 4 << false
                                       << "MV12abcdef Move a disk from 1 to 2 ";
    QTest::newRow("line feed at the end") << QByteArray("MV02\n") << move << 4 << false
                                          << "MV02\n Move a disk from 0 to 2 ";
    QTest::newRow("NUL after the digits") << QByteArray("MV10") + nul + "xyz" << move << 4 << false
                                          << "MV10 Move a disk from 1 to 0 ";
    // Each byte becomes the character with the same number: 0xe9 turns into U+00E9, which is
    // written here as UTF-8.
    QTest::newRow("Latin-1 byte") << QByteArray("MV01\xe9") << move << 4 << false
                                  << QString::fromUtf8("MV01\xc3\xa9 Move a disk from 0 to 1 ");
    QTest::newRow("control byte") << QByteArray("MV01\x7f\x01") << move << 4 << false
                                  << "MV01\x7f\x01 Move a disk from 0 to 1 ";

    QTest::newRow("two-byte EUC-JP character: one character a byte")
            << QByteArray("MV12\xa4\xa2") << move << 4 << false
            << QString::fromLatin1("MV12\xa4\xa2 Move a disk from 1 to 2 ");
    QTest::newRow("dotted capital I in UTF-8: one character a byte")
            << QByteArray("MV01\xc4\xb0") << move << 4 << false
            << QString::fromLatin1("MV01\xc4\xb0 Move a disk from 0 to 1 ");
    // 4 + 65503 = 65507 bytes, the most a UDP datagram can carry over IPv4: 65535 less 20 bytes of
    // IP header and 8 of UDP header.
    QTest::newRow("largest datagram: ten bytes read of 65507")
            << QByteArray("MV12") + QByteArray(65503, '7') << move << 4 << false
            << "MV12777777 Move a disk from 1 to 2 ";
    // The ten bytes kept read as 50000000, which is lowered to 100.
    QTest::newRow("largest restart: ten bytes read of 65507")
            << QByteArray("RE5") + QByteArray(65504, '0') << restart << 10 << true
            << "RE50000000 Restart the game with 100 Disk(s) ";

    // The bytes on either side of the peg digits.
    QTest::newRow("source /") << QByteArray("MV/1") << badMove << 2 << true << QString();
    // The source digit was good and the destination was not, so three bytes are acted on; a bad
    // source stops at two.
    QTest::newRow("destination /") << QByteArray("MV0/") << badMove << 3 << true << QString();
    QTest::newRow("source 3") << QByteArray("MV31") << badMove << 2 << true << QString();
    QTest::newRow("destination 3") << QByteArray("MV03") << badMove << 3 << true << QString();
    QTest::newRow("source a letter") << QByteArray("MVa1") << badMove << 2 << true << QString();
    QTest::newRow("destination missing") << QByteArray("MV0") << badMove << 3 << true << QString();
    QTest::newRow("both missing") << QByteArray("MV") << badMove << 2 << true << QString();
    QTest::newRow("NUL as source") << QByteArray("MV") + nul + "1" << badMove << 2 << true << QString();
    // The source is judged first, so a missing destination makes no difference here.
    QTest::newRow("source 3, nothing after") << QByteArray("MV3") << badMove << 2 << true << QString();
    QTest::newRow("NUL as destination") << QByteArray("MV0") + nul << badMove << 3 << true
                                        << QString();
    // The byte right after the source has to be the destination. The valid digits behind the x are
    // not tried in its place.
    QTest::newRow("bad destination, good bytes after it") << QByteArray("MV0x12") << badMove << 3
                                                          << true << QString();
}

void TestCommand::decode()
{
    QFETCH(QByteArray, datagram);
    QFETCH(Command::Kind, kind);
    QFETCH(int, actedOn);
    QFETCH(bool, endsPass);
    QFETCH(QString, line);

    const Command command = Command::decode(datagram.constData(), datagram.size());
    QCOMPARE(command.kind, kind);
    QCOMPARE(command.actedOn, actedOn);
    QCOMPARE(command.endsPass(), endsPass);
    // The argument 1 stands for a move that was carried out. Restarts give their usual line with
    // it, and the kinds without a line give an empty string.
    QCOMPARE(command.logLine(1), line);
    // The pegs are compared for moves alone, where bytes 2 and 3 are known to exist and to be
    // digits.
    if (kind == Command::Move) {
        QCOMPARE(command.source, datagram[2] - '0');
        QCOMPARE(command.destination, datagram[3] - '0');
        QCOMPARE(command.logLine(0), QStringLiteral("Error while moving "));
    }
}

void TestCommand::refusedMoveLine()
{
    // The refusal stands alone: no datagram text in front of it.
    const Command command = Command::decode("MV20 abc", 8);
    QCOMPARE(command.logLine(0), QStringLiteral("Error while moving "));
}

void TestCommand::failedRead()
{
    // The buffer holds a valid restart, so a decoder that ignored the negative size would report
    // one.
    const char buffer[Protocol::ReceiveSize] = { 'R', 'E', '5' };
    const Command failed = Command::decode(buffer, -1);
    QCOMPARE(failed.kind, Command::None);
    QCOMPARE(failed.actedOn, 0);
    QCOMPARE(failed.endsPass(), false);
    QCOMPARE(QString(failed.text()), QString());
    // A size past the receive area is cut to it.
    const Command cut = Command::decode("RE12345678", 4096);
    // 12345678 is lowered to 100, with all ten bytes acted on.
    QCOMPARE(cut.count, 100);
    QCOMPARE(cut.actedOn, Protocol::ReceiveSize);
    QCOMPARE(QString(cut.text()), QStringLiteral("RE12345678"));
}

void TestCommand::encode_data()
{
    // The encoders run while the table is being filled, so this column holds their real output and
    // the next one the bytes expected.
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("line");

    QTest::newRow("restart, 1") << Command::restart(1) << QByteArray("RE1")
                                << "RE1 Restart the game with 1 Disk(s) ";
    QTest::newRow("restart, 100") << Command::restart(100) << QByteArray("RE100")
                                  << "RE100 Restart the game with 100 Disk(s) ";
    QTest::newRow("move 0 to 2") << Command::move(0, 2) << QByteArray("MV02")
                                 << "MV02 Move a disk from 0 to 2 ";
    QTest::newRow("move 2 to 1") << Command::move(2, 1) << QByteArray("MV21")
                                 << "MV21 Move a disk from 2 to 1 ";
}

void TestCommand::encode()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QByteArray, expected);
    QFETCH(QString, line);

    // What a sender makes is what the window reads back.
    QCOMPARE(datagram, expected);
    // Called without an argument, logLine() gives the line of an accepted move.
    QCOMPARE(Command::decode(datagram.constData(), datagram.size()).logLine(), line);
}

QTEST_APPLESS_MAIN(TestCommand)
#include "tst_command.moc"
