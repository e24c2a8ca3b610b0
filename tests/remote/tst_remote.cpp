// SPDX-License-Identifier: MIT
#include <QFileInfo>
#include <QHostAddress>
#include <QTest>
#include <QUdpSocket>

#include "boardpicture.h"
#include "datagramsender.h"
#include "loglines.h"
#include "protocol.h"
#include "towersprocess.h"

using Datagrams = QList<QByteArray>;

// The real program on a real X server, played over real datagrams, its
// standard error compared byte for byte: what only the path from the
// socket to standard error adds to the decoder's own cases (order,
// framing in the ten-byte receive area, encodings, passes that end with
// datagrams still waiting).
class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exchange_data();
    void exchange();
    void burstThenSingleCommands();
    void solveThreeDisks();
    void portHeldUnshared();

private:
    // Replaces the window with one in this locale, generated into the
    // build tree.
    bool restartInLocale(const QByteArray &locale);
    // Sends a restart that marks the end and waits for its line, so that
    // everything before it has been carried out.
    bool finish();

    std::unique_ptr<TowersProcess> towers;
    DatagramSender sender;
};

namespace {

const QByteArray FinalDatagram("RE7end");
const QByteArray FinalLine = LogLines::restart(FinalDatagram, 7);

QByteArray moveLine(const QByteArray &datagram, int source, int destination)
{
    return LogLines::move(datagram, source, destination);
}

QByteArray restartLine(const QByteArray &datagram, int count)
{
    return LogLines::restart(datagram, count);
}

const QByteArray Refusal = LogLines::refusal();

// Qt 6.8 (not 6.4) says at start-up, as a warning of its own, that it
// has switched a locale whose encoding is not UTF-8 to C.UTF-8; the
// program's lines follow it unchanged. Drops that notice, and only it.
QByteArray withoutToolkitLocaleNotice(const QByteArray &errors)
{
    static const QByteArray First("Detected locale \"");
    static const QByteArray Last("See the locale(1) manual\nfor more information.\n");
    if (!errors.startsWith(First))
        return errors;
    const int end = errors.indexOf(Last);
    return end < 0 ? errors : errors.mid(end + Last.size());
}

} // namespace

void TestRemote::init()
{
    towers = std::make_unique<TowersProcess>();
    QVERIFY2(towers->startWindow(), towers->failure());
}

void TestRemote::cleanup()
{
    if (towers && towers->isRunning()) {
        const int before = towers->standardError().size();
        QVERIFY(towers->closeWindow());
        // Shutdown itself writes nothing: no warning, no sanitizer report.
        QCOMPARE(towers->standardError().mid(before), QByteArray());
        QCOMPARE(towers->exitCode(), 0);
    }
    towers.reset();
}

bool TestRemote::restartInLocale(const QByteArray &locale)
{
    cleanup();
    towers = std::make_unique<TowersProcess>();
    towers->environment().insert(QStringLiteral("LOCPATH"), QStringLiteral(TEST_LOCALES));
    towers->environment().insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    if (towers->startWindow())
        return true;
    qWarning("%s", towers->failure());
    return false;
}

bool TestRemote::finish()
{
    return sender.send(FinalDatagram) && towers->waitForEnding(FinalLine);
}

void TestRemote::exchange_data()
{
    QTest::addColumn<Datagrams>("datagrams");
    QTest::addColumn<QByteArray>("expected");
    // The window's locale (LC_ALL; the default is C.UTF-8) and where the
    // datagrams go.
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("destination");
    const QString IPv4 = QStringLiteral("127.0.0.1");
    using Locale = QByteArray;

    const QByteArray nul(1, '\0');

    QTest::newRow("a move, then a refused one")
            << Datagrams{ "MV02", "MV02" } << moveLine("MV02", 0, 2) + Refusal
            << Locale() << IPv4;
    QTest::newRow("from an empty peg, onto its own peg")
            << Datagrams{ "MV12", "MV00" } << Refusal + Refusal
            << Locale() << IPv4;
    QTest::newRow("empty datagrams and junk dropped without a word")
            << Datagrams{ "", "R", "", "hello", "MV01" } << moveLine("MV01", 0, 1)
            << Locale() << IPv4;
    QTest::newRow("bad peg digits end nothing but their pass")
            << Datagrams{ "MV3", "MV03", "MV0", "MV", "MV02" } << moveLine("MV02", 0, 2)
            << Locale() << IPv4;
    QTest::newRow("restarts end their pass, the rest follows in order")
            << Datagrams{ "RE0", "RE250", "MV01", "RE" }
            << restartLine("RE0", 1) + restartLine("RE250", 100) + moveLine("MV01", 0, 1)
                    + restartLine("RE", 7)
            << Locale() << IPv4;
    QTest::newRow("eleven bytes cut to ten")
            << Datagrams{ "RE000000005", "MV01abcdefgh" }
            << restartLine("RE00000000", 1) + moveLine("MV01abcdef", 0, 1)
            << Locale() << IPv4;
    QTest::newRow("a shorter datagram after a longer one")
            << Datagrams{ "RE50", "RE7", "MV01", "MV", "MV10" }
            << restartLine("RE50", 50) + restartLine("RE7", 7) + moveLine("MV01", 0, 1)
                    + moveLine("MV10", 1, 0)
            << Locale() << IPv4;
    QTest::newRow("line feed and NUL")
            << Datagrams{ "MV02\n", "RE1" + nul + "2", "MV01" + nul + "99" }
            << moveLine("MV02\n", 0, 2) + restartLine("RE1", 1) + moveLine("MV01", 0, 1)
            << Locale() << IPv4;
    QTest::newRow("exactly ten bytes") << Datagrams{ "MV0123456789" }
                                       << moveLine("MV01234567", 0, 1)
            << Locale() << IPv4;
    QTest::newRow("Latin-1 and control bytes")
            << Datagrams{ "MV01\xe9\x01" } << moveLine("MV01\xc3\xa9\x01", 0, 1)
            << Locale() << IPv4;
    QTest::newRow("a burst with restarts in the middle")
            << Datagrams{ "RE3", "MV02", "MV01", "RE4", "junk", "MV01", "RE2", "MV02", "MV01",
                          "MV21" }
            << restartLine("RE3", 3) + moveLine("MV02", 0, 2) + moveLine("MV01", 0, 1)
                    + restartLine("RE4", 4) + moveLine("MV01", 0, 1) + restartLine("RE2", 2)
                    + moveLine("MV02", 0, 2) + moveLine("MV01", 0, 1) + moveLine("MV21", 2, 1)
            << Locale() << IPv4;
    // Each byte is one Latin-1 character whatever the locale, and the line
    // is written in UTF-8; case is ASCII's (no Turkish dotted capitals).
    QTest::newRow("Turkish locale: ASCII case, UTF-8 bytes taken one by one")
            << Datagrams{ "re5", "mv01", "RE3\xc4\xb1", "MV01\xc4\xb0" }
            << restartLine("RE3\xc3\x84\xc2\xb1", 3) + moveLine("MV01\xc3\x84\xc2\xb0", 0, 1)
            << Locale("tr_TR.UTF-8") << IPv4;
    QTest::newRow("Latin-1 locale: a byte of 0xe9 is é, written in UTF-8")
            << Datagrams{ "MV01\xe9", "RE2\xff" }
            << moveLine("MV01\xc3\xa9", 0, 1) + restartLine("RE2\xc3\xbf", 2)
            << Locale("de_DE.ISO-8859-1") << IPv4;
    QTest::newRow("EUC-JP locale: a two-byte character is two Latin-1 characters")
            << Datagrams{ "MV01\xa4\xa2", "RE4\xb0\xa1" }
            << moveLine("MV01\xc2\xa4\xc2\xa2", 0, 1) + restartLine("RE4\xc2\xb0\xc2\xa1", 4)
            << Locale("ja_JP.EUC-JP") << IPv4;
    // The largest datagram IPv4 carries: ten bytes read, the rest dropped
    // with it, never read as a datagram of its own.
    QTest::newRow("the largest datagram, 65507 bytes")
            << Datagrams{ "MV01" + QByteArray("RE9 ").repeated(16376).left(65507 - 4), "MV12" }
            << moveLine("MV01RE9 RE", 0, 1) + moveLine("MV12", 1, 2) << Locale() << IPv4;
    // The window binds IPv4 only: what goes to ::1 never reaches it.
    QTest::newRow("to the IPv6 loopback: not carried out")
            << Datagrams{ "RE3", "MV01" } << QByteArray() << Locale()
            << QStringLiteral("::1");
}

void TestRemote::exchange()
{
    QFETCH(Datagrams, datagrams);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, locale);
    QFETCH(QString, destination);

    if (!locale.isEmpty()) {
        if (!QFileInfo::exists(QStringLiteral(TEST_LOCALES "/") + QString::fromLatin1(locale)))
            QSKIP("the locale was not generated into the build tree (localedef and the "
                  "locales package's sources are needed)");
        QVERIFY(restartInLocale(locale));
    }
    for (const QByteArray &datagram : datagrams)
        QVERIFY(sender.send(datagram, QHostAddress(destination)));
    QVERIFY(finish());
    QCOMPARE(withoutToolkitLocaleNotice(towers->standardError()), expected + FinalLine);
}

void TestRemote::burstThenSingleCommands()
{
    // Passes that end early leave datagrams waiting: they must all still
    // come through, and the socket must keep reporting afterwards.
    Datagrams burst;
    QByteArray expected;
    for (int round = 0; round < 20; ++round) {
        burst << "RE3" << "MV02" << "MV3" << "MV01" << "RE3" << "MV02";
        expected += restartLine("RE3", 3) + moveLine("MV02", 0, 2) + moveLine("MV01", 0, 1)
                + restartLine("RE3", 3) + moveLine("MV02", 0, 2);
    }
    QVERIFY(sender.send(burst));
    QVERIFY(towers->waitForEnding(expected));
    QCOMPARE(towers->standardError(), expected);

    const Datagrams singles{ "MV01", "MV21", "RE5", "MV02", "MV" };
    const QList<QByteArray> lines{ moveLine("MV01", 0, 1), moveLine("MV21", 2, 1),
                                   restartLine("RE5", 5), moveLine("MV02", 0, 2) };
    for (int i = 0; i < singles.size(); ++i) {
        QVERIFY(sender.send(singles[i]));
        if (i < lines.size()) {
            expected += lines[i];
            QVERIFY2(towers->waitForEnding(expected), singles[i].constData());
        }
    }
    QVERIFY(finish());
    QCOMPARE(towers->standardError(), expected + FinalLine);
}

void TestRemote::solveThreeDisks()
{
    const Datagrams moves{ "MV02", "MV01", "MV21", "MV02", "MV10", "MV12", "MV02" };
    QByteArray expected = restartLine("RE3", 3);
    QVERIFY(sender.send("RE3"));
    for (const QByteArray &move : moves) {
        QVERIFY(sender.send(move));
        expected += moveLine(move, move[2] - '0', move[3] - '0');
    }
    QVERIFY(towers->waitForEnding(expected));
    QCOMPARE(towers->standardError(), expected);

    // The last layout pass is on screen once the window has repainted.
    QList<int> widths;
    QTRY_VERIFY_WITH_TIMEOUT((widths = BoardPicture(towers->grab()).diskWidths(2)).size() == 3,
                             5000);
    const BoardPicture picture(towers->grab());
    QVERIFY(picture.disks(0).isEmpty());
    QVERIFY(picture.disks(1).isEmpty());
    const QList<double> sizes{ 140, 140 - 110.0 / 3, 140 - 220.0 / 3 };
    for (int i = 0; i < 3; ++i)
        QVERIFY2(widths[i] <= sizes[i] && widths[i] >= sizes[i] - 3,
                 qPrintable(QString::number(widths[i])));
    for (const BoardPicture::Disk &disk : picture.disks(2))
        QVERIFY(qAbs(disk.height - 42) <= 1);
}

void TestRemote::portHeldUnshared()
{
    towers.reset(); // this test starts its own copy, after the port is taken

    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, Protocol::Port,
                        QUdpSocket::DontShareAddress));
    towers = std::make_unique<TowersProcess>();
    QVERIFY2(towers->startWindow(), towers->failure());
    QCOMPARE(BoardPicture(towers->grab()).disks(0).size(), 7);

    // The command reaches the holder, never the window.
    QVERIFY(sender.send("RE3"));
    QTRY_VERIFY(holder.hasPendingDatagrams());
    QByteArray received(16, '\0');
    received.resize(int(holder.readDatagram(received.data(), received.size())));
    QCOMPARE(received, QByteArray("RE3"));
    QTest::qWait(200);
    QCOMPARE(BoardPicture(towers->grab()).disks(0).size(), 7);
    QVERIFY(towers->closeWindow());
    QCOMPARE(towers->standardError(), QByteArray());
    QCOMPARE(towers->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
