// SPDX-License-Identifier: MIT
#include <QTest>

#include <QTemporaryFile>

#include "boardmodel.h"
#include "command.h"
#include "linereader.h"
#include "logfollower.h"
#include "verdict.h"

// A window's log followed line by line, and what it comes to: the same
// verdict however the log arrives (at once, a byte at a time, or read
// line by line from a file), and the words every command says it in.
class TestLogFollower : public QObject
{
    Q_OBJECT

private slots:
    // One table serves three tests. Qt Test finds a test's data by its name plus _data, so the two
    // other _data slots forward here, and a row added to follow_data() is run all three ways.
    void follow_data();
    void follow();
    void followInPieces_data() { follow_data(); }
    void followInPieces();
    void followFromFile_data() { follow_data(); }
    void followFromFile();
    void summaries_data();
    void summaries();
    void refusals_data();
    void refusals();
    void refusalAgain();
};

namespace {

// A log as the window writes it: "RE2" and "MV01" its lines for these
// datagrams, "!MV01" its line for that move refused, anything else a line
// of its own; each line ended by `end`.
QByteArray windowLog(const QList<QByteArray> &items, const QByteArray &end = "\n")
{
    // The prefix alone decides: an item starting with RE or MV is decoded as a datagram, so a junk
    // item must start with something else.
    QByteArray log;
    for (const QByteArray &item : items) {
        if (item.startsWith("RE") || item.startsWith("MV"))
            log += Command::decode(item).logLine(1).toLatin1();
        else if (item.startsWith('!'))
            log += Command::decode(item.mid(1)).logLine(0).toLatin1();
        else
            log += item;
        // The end follows the last item too. A row that wants an unfinished last line passes an
        // empty `end` and joins two logs.
        log += end;
    }
    return log;
}

// The verdict's counts in one list, to be compared at once:
// lines, moves, refused, junk, restarts, stray moves, disks.
QList<qint64> counts(const Verdict &verdict)
{
    // The rows match these by position, so a count added or moved here changes each expected list.
    // In each row lines = moves + refused + junk + restarts. Stray moves are already among the
    // moves, and moves add up over the whole log, not just the last game.
    return { verdict.lines,   verdict.tally.moves(), verdict.tally.refusals(),
             verdict.junk,    verdict.restarts,      verdict.strayMoves,
             verdict.disks() };
}

// QFETCH reads the row of the test now running, so the helper needs no arguments for it. A failed
// QCOMPARE returns only from this helper, not from the test, so callers make it their last
// statement.
void compareVerdict(const Verdict &verdict)
{
    QFETCH(QList<qint64>, expected);
    QFETCH(bool, solved);
    QFETCH(bool, passed);
    QCOMPARE(counts(verdict), expected);
    QCOMPARE(verdict.isSolved(), solved);
    QCOMPARE(verdict.passed(), passed);
}

} // namespace

void TestLogFollower::follow_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<qint64>>("expected"); // as counts() lists them
    QTest::addColumn<bool>("solved");
    QTest::addColumn<bool>("passed");

    // Four lines are one restart and three moves, and two disks need 2^2 - 1 = 3 moves.
    QTest::newRow("solved in the minimum")
            << windowLog({ "RE2", "MV01", "MV02", "MV12" })
            << QList<qint64>{ 4, 3, 0, 0, 1, 0, 2 } << true << true;
    // The one disk goes 0 to 1 to 2 while the two refusals leave the board alone: solved is true,
    // yet passed is false.
    QTest::newRow("refusals fail a board solved the long way")
            << windowLog({ "RE1", "!MV12", "MV01", "!MV00", "MV12" })
            << QList<qint64>{ 5, 2, 2, 0, 1, 0, 1 } << true << false;
    QTest::newRow("not solved") << windowLog({ "RE3", "MV02" })
                                << QList<qint64>{ 2, 1, 0, 0, 1, 0, 3 } << false << false;
    QTest::newRow("junk among the window's lines is counted, and passes")
            << windowLog({ "qt.qpa.xcb: could not connect to display", "RE1", "MV02" })
            << QList<qint64>{ 3, 1, 0, 1, 1, 0, 1 } << true << true;
    QTest::newRow("nothing but junk: the board a window starts with")
            << windowLog({ "qt.qpa.xcb: could not connect to display" })
            << QList<qint64>{ 1, 0, 0, 1, 0, 0, 7 } << false << false;
    QTest::newRow("an empty log") << QByteArray() << QList<qint64>{ 0, 0, 0, 0, 0, 0, 7 }
                                  << false << false;
    // Written out by hand, because windowLog() would put the trailing space in. Both lines become
    // junk, so even the restart is not followed and the board keeps its 7 disks.
    QTest::newRow("lines without their trailing space are not the window's")
            << QByteArray("RE1 Restart the game with 1 Disk(s)\nMV02 Move a disk from 0 to 2\n")
            << QList<qint64>{ 2, 0, 0, 2, 0, 0, 7 } << false << false;
    // The carriage return has to go before the line is compared, while the space ahead of it has
    // to stay.
    QTest::newRow("another system's line ends read as the same log")
            << windowLog({ "RE1", "MV02" }, "\r\n") << QList<qint64>{ 2, 1, 0, 0, 1, 0, 1 }
            << true << true;
    QTest::newRow("a last line without its line end is a line")
            << windowLog({ "RE1" }) + windowLog({ "MV02" }, "")
            << QList<qint64>{ 2, 1, 0, 0, 1, 0, 1 } << true << true;
    // The first 12 bytes are "MV02 Move a ", so the restart counts, the cut line is junk and the
    // disk stays where it was.
    QTest::newRow("a log cut inside its last line: that line is not the window's")
            << windowLog({ "RE1" }) + windowLog({ "MV02" }, "").left(12)
            << QList<qint64>{ 2, 0, 0, 1, 1, 0, 1 } << false << false;
    // The length 4 is given because a C string would end at the NUL. The line keeps its length and
    // differs in one byte only.
    QTest::newRow("a NUL byte: not a line the window wrote")
            << windowLog({ "RE1" }) + windowLog({ "MV02" }).replace("disk", QByteArray("di\0k", 4))
            << QList<qint64>{ 2, 0, 0, 1, 1, 0, 1 } << false << false;
    // The long line has to count once, as one junk line, and its tail must not spill into the MV02
    // line after it: 3 lines are a restart, a junk line and a move.
    QTest::newRow("a line longer than any of the window's is not the window's")
            << windowLog({ "RE1", QByteArray(10 * LogFollower::KeptBytes, 'x'), "MV02" })
            << QList<qint64>{ 3, 1, 0, 1, 1, 0, 1 } << true << true;
    // Both games' moves are added up, 1 + 1 = 2, but the disks and the solved state are those of
    // the RE2 game, although the first game was solved.
    QTest::newRow("restarts: the last game is the one judged")
            << windowLog({ "RE1", "MV02", "RE2", "MV01" })
            << QList<qint64>{ 4, 2, 0, 0, 2, 0, 2 } << false << false;
    // The second game takes 2 moves where 1 would do and still passes: a pass does not need the
    // minimum.
    QTest::newRow("a restart after a solved game: solved again")
            << windowLog({ "RE1", "MV02", "RE1", "MV01", "MV12" })
            << QList<qint64>{ 5, 3, 0, 0, 2, 0, 1 } << true << true;
    QTest::newRow("no restart: the board a window starts with")
            << windowLog({ "MV02", "MV01" }) << QList<qint64>{ 2, 2, 0, 0, 0, 0, 7 } << false
            << false;
    // MV02 solves the one-disk board, so MV01 finds peg 0 empty and is stray. From there a new
    // board of 7 disks is followed, on which MV01 and MV02 are both allowed.
    QTest::newRow("a second window's log after the first one's")
            << windowLog({ "RE1", "MV02", "MV01", "MV02" })
            << QList<qint64>{ 4, 3, 0, 0, 1, 1, 7 } << false << false;
    // Peg 1 is empty on the starting board, so MV12 is stray. The restart does not wipe that out:
    // the count stays 1 and the solved board fails.
    QTest::newRow("a move the board does not allow fails a board solved after it")
            << windowLog({ "MV12", "RE1", "MV02" }) << QList<qint64>{ 3, 2, 0, 0, 1, 1, 1 }
            << true << false;
}

void TestLogFollower::follow()
{
    QFETCH(QByteArray, log);

    LogFollower follower;
    // The size is passed along, so a NUL inside the log does not end it. end() then has to follow,
    // or a last line without its line end would not be counted.
    follower.feed(log.constData(), log.size());
    follower.end();
    compareVerdict(follower.verdict());
}

// A pipe or a live run hands a log over in pieces, cut anywhere.
void TestLogFollower::followInPieces()
{
    QFETCH(QByteArray, log);

    LogFollower follower;
    // Each place a log can be cut is tried, between "\r" and "\n" too. An empty log skips the
    // loop, and end() alone must not make a line of nothing.
    for (const char byte : log)
        follower.feed(&byte, 1);
    follower.end();
    compareVerdict(follower.verdict());
}

// watch and replay read a file line by line, each line kept up to its
// first bytes and its whole length counted.
void TestLogFollower::followFromFile()
{
    QFETCH(QByteArray, log);

    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(log), qint64(log.size()));
    // The reader works on the descriptor, past QTemporaryFile's own buffer: the bytes must be
    // flushed to the file and the position set back to 0, or it would find nothing to read.
    QVERIFY(file.flush());
    QVERIFY(file.seek(0));
    LineReader reader(int(file.handle()), LogFollower::KeptBytes);
    LogFollower follower;
    LineReader::Result result = LineReader::End;
    // Each line takes at least one byte, so a log of n bytes has at most n lines and call n + 1
    // must give End. A reader that never ends leaves `result` at Line and fails the comparison
    // below instead of hanging the test.
    for (int lines = 0; lines <= log.size() && (result = reader.next()) == LineReader::Line;
         ++lines)
        follower.followLine(reader.head(), reader.size());
    QCOMPARE(result, LineReader::End);
    compareVerdict(follower.verdict());
}

void TestLogFollower::summaries_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("summary");    // check's and play's
    QTest::addColumn<QString>("logSummary"); // watch's

    QTest::newRow("solved in the minimum")
            << windowLog({ "RE2", "MV01", "MV02", "MV12" })
            << "3 moves carried out, 0 refused; the board is solved, in the minimum 3 moves"
            << "4 lines, 3 moves carried out, 0 refused; the board of 2 disks is solved, in 3 "
               "moves (the minimum is 3)";
    QTest::newRow("solved the long way")
            << windowLog({ "RE1", "!MV12", "MV01", "!MV00", "MV12" })
            << "2 moves carried out, 2 refused; the board is solved, in 2 moves (the minimum is "
               "1)"
            << "5 lines, 2 moves carried out, 2 refused; the board of 1 disk is solved, in 2 "
               "moves (the minimum is 1)";
    // Counts of one take the singular, "1 move" and "1 line", while zero takes the plural, as in
    // "0 moves" in the rows below.
    QTest::newRow("one of each")
            << windowLog({ "RE3", "MV02", "!MV02" })
            << "1 move carried out, 1 refused; the board is not solved"
            << "3 lines, 1 move carried out, 1 refused; the board of 3 disks is not solved";
    // With no line of the window's, logSummary() changes its wording and says where the 7 disks
    // come from; summary() stays the same.
    QTest::newRow("nothing but junk")
            << windowLog({ "qt.qpa.xcb: could not connect to display" })
            << "0 moves carried out, 0 refused; the board is not solved"
            << "1 line, none of them the window's: nothing was carried out, and the board of 7 "
               "disks a window starts with is not solved";
    QTest::newRow("an empty log")
            << QByteArray() << "0 moves carried out, 0 refused; the board is not solved"
            << "an empty log: nothing was carried out, and the board of 7 disks a window starts "
               "with is not solved";
    // A restart is something the window did: the log is not silent.
    QTest::newRow("a restart alone")
            << windowLog({ "RE1" }) << "0 moves carried out, 0 refused; the board is not solved"
            << "1 line, 0 moves carried out, 0 refused; the board of 1 disk is not solved";
}

void TestLogFollower::summaries()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, summary);
    QFETCH(QString, logSummary);

    LogFollower follower;
    follower.feed(log.constData(), log.size());
    follower.end();
    QCOMPARE(follower.verdict().summary(), summary);
    QCOMPARE(follower.verdict().logSummary(), logSummary);
}

void TestLogFollower::refusals_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<qint64>>("lines");    // of each refusal kept
    QTest::addColumn<QList<qint64>>("commands"); // its place since its restart, from 1
    QTest::addColumn<QList<bool>>("afterRestart");

    QTest::newRow("counted from the restart, refusals among the commands")
            << windowLog({ "RE1", "!MV12", "MV01", "!MV00", "MV12" }) << QList<qint64>{ 2, 4 }
            << QList<qint64>{ 1, 3 } << QList<bool>{ true, true };
    // Before a restart the count runs from the start of the log, so !MV00 is command 2. RE2 starts
    // it again, and !MV12 is command 1.
    QTest::newRow("before any restart, and after one")
            << windowLog({ "MV01", "!MV00", "RE2", "!MV12" }) << QList<qint64>{ 2, 4 }
            << QList<qint64>{ 2, 1 } << QList<bool>{ false, true };
    // Five refusals more than are kept, so the later ones must neither be added nor push out the
    // first.
    QList<QByteArray> many{ "RE1" };
    for (int i = 0; i < Verdict::KeptRefusals + 5; ++i)
        many << "!MV12";
    QList<qint64> kept;
    QList<qint64> before;
    QList<bool> after;
    for (int i = 0; i < Verdict::KeptRefusals; ++i) {
        kept << i + 2;
        before << i + 1;
        after << true;
    }
    QTest::newRow("only the first ones kept") << windowLog(many) << kept << before << after;
}

void TestLogFollower::refusals()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<qint64>, lines);
    QFETCH(QList<qint64>, commands);
    QFETCH(QList<bool>, afterRestart);

    LogFollower follower;
    follower.feed(log.constData(), log.size());
    follower.end();
    QList<qint64> foundLines;
    QList<qint64> foundCommands;
    QList<bool> foundAfterRestart;
    for (const Verdict::Refusal &refusal : follower.verdict().refusals) {
        foundLines << refusal.line;
        foundCommands << refusal.command;
        foundAfterRestart << refusal.afterRestart;
    }
    // Comparing whole lists checks how many refusals were kept as well as what each one says.
    QCOMPARE(foundLines, lines);
    QCOMPARE(foundCommands, commands);
    QCOMPARE(foundAfterRestart, afterRestart);
}

// replay sends a refusal again as a move the rules refuse on the board
// as it stands, whatever the board: an empty peg, else a narrower disk.
void TestLogFollower::refusalAgain()
{
    const QByteArray refused = windowLog({ "!MV01" });
    // The three boards differ in what can be refused: pegs 1 and 2 empty, then a disk on each peg,
    // where only a wider disk put on a narrower one will do, then all disks on peg 2.
    for (const QList<QByteArray> &game :
         { QList<QByteArray>{ "RE1" }, QList<QByteArray>{ "RE3", "MV02", "MV01" },
           QList<QByteArray>{ "RE2", "MV01", "MV02", "MV12" } }) {
        LogFollower follower;
        const QByteArray before = windowLog(game);
        follower.feed(before.constData(), before.size());
        // A board of the test's own, so that trying the move below does not touch the follower's.
        BoardModel board = follower.verdict().tally.board();
        // followLine() takes a line without its line end, hence the last byte cut off here and
        // from the size.
        const LogFollower::Event event =
                follower.followLine(refused.chopped(1), refused.size() - 1);
        QCOMPARE(event.line.kind, LogLine::Refusal);
        const Command command = Command::decode(follower.datagramFor(event));
        QCOMPARE(command.kind, Command::Move);
        // Whatever the reason for the refusal, the move must not be carried out. There are no data
        // rows here, so the message names the game that failed.
        QVERIFY2(board.move(command.source, command.destination) != BoardModel::Moved,
                 qPrintable(game.join(' ')));
    }
}

// The guiless main creates a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestLogFollower)
#include "tst_logfollower.moc"
