// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>

#include "programenvironment.h"

// towers-play check: command streams read the way the window will take
// them, with no network at all. Exact messages and exit statuses.
class TestPlayerCheck : public QObject
{
    Q_OBJECT

private slots:
    void streams_data();
    void streams();
    void finalBoard();
    void fileArguments_data();
    void fileArguments();
    void longLines_data();
    void longLines();
    void theMinimumOfTwentyDisks();
    void aLogIsNoStream_data();
    void aLogIsNoStream();
    void logsAsSaved_data();
    void logsAsSaved();
    void endlessInputIsInterrupted_data();
    void endlessInputIsInterrupted();
    void output_data();
    void output();

private:
    // Runs check on a stream given on standard input; false if it did
    // not end.
    static bool check(QProcess &process, const QByteArray &stream,
                      const QStringList &arguments = {});
};

bool TestPlayerCheck::check(QProcess &process, const QByteArray &stream,
                            const QStringList &arguments)
{
    // The stream goes into QProcess's buffer and is passed on while waitForFinished runs, which
    // also collects the output. Neither side can therefore block the other, even with a stream of
    // several megabytes. Closing the channel is what gives check the end of its input; without it
    // the wait would run to its limit.
    process.start(ProgramEnvironment::player(), QStringList{ "check" } + arguments);
    process.write(stream);
    process.closeWriteChannel();
    // A bound against a hang only: the longest stream here, a million
    // lines, takes the sanitizer build a second or two on a core of its
    // own, and several times that on two cores shared with the fuzzer.
    return process.waitForFinished(120000);
}

namespace {

// Builds the report check gives on a line it does not understand, for rows that need many of them.
// The text is put in as it is, so it only suits printable characters; check writes others as \x
// and two digits.
QByteArray junkLine(int line, const QByteArray &text)
{
    return "line " + QByteArray::number(line) + ": \"" + text
            + "\": not a command the window understands; it drops it without a word\n";
}

} // namespace

void TestPlayerCheck::streams_data()
{
    // The board drawn between the problems and the summary is not compared here; finalBoard does
    // that once. Status 1 goes with a refused move or a line that is not clean, as the window
    // would not do what it says. A game left unsolved, or one lacking a restart at its start,
    // still gives 0.
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("problems"); // what comes before the board
    QTest::addColumn<QByteArray>("summary");  // the last line
    QTest::addColumn<int>("status");

    // Comments and blank lines are not commands: the ten lines hold RE3 and seven moves, so 8 are
    // counted. Seven is the minimum for three disks, 2^3 - 1.
    QTest::newRow("a legal game")
            << QByteArray("# three disks\nRE3\nMV02\nMV01\n\nMV21\nMV02\nMV10\nMV12\nMV02\n")
            << QByteArray()
            << QByteArray("8 commands; 7 moves carried out, 0 refused; the board is solved, "
                          "in the minimum 7 moves")
            << 0;
    QTest::newRow("solved, the long way")
            << QByteArray("RE1\nMV01\nMV12\n") << QByteArray()
            << QByteArray("3 commands; 2 moves carried out, 0 refused; the board is solved, "
                          "in 2 moves (the minimum is 1)")
            << 0;
    // After RE3 peg 1 is empty, so MV12 is refused. The first MV02 puts the smallest disk on peg
    // 2, the second would put the next larger one on top of it, and MV00 goes nowhere. That leaves
    // one move carried out and three refused.
    QTest::newRow("every kind of refusal")
            << QByteArray("RE3\nMV12\nMV02\nMV02\nMV00\n")
            << QByteArray("line 2: \"MV12\": the window will refuse it: peg 1 is empty\n"
                          "line 4: \"MV02\": the window will refuse it: the top disk of peg 0 "
                          "would land on the narrower top disk of peg 2\n"
                          "line 5: \"MV00\": the window will refuse it: source and destination "
                          "are the same peg\n")
            << QByteArray("5 commands; 1 move carried out, 3 refused; the board is not solved")
            << 1;
    QTest::newRow("junk and bad peg digits")
            << QByteArray("hello\nmv01\nMV3\nMV0\nRE\x01\xe9\nMV03\n")
            << QByteArray("line 1: \"hello\": not a command the window understands; it drops "
                          "it without a word\n"
                          "line 2: \"mv01\": not a command the window understands; it drops it "
                          "without a word\n"
                          "line 3: \"MV3\": a move with a bad peg digit (pegs are 0, 1 and 2); "
                          "the window drops it without a word\n"
                          "line 4: \"MV0\": a move with a bad peg digit (pegs are 0, 1 and 2); "
                          "the window drops it without a word\n"
                          "line 5: \"RE\\x01\\xe9\": text after the command: the window restarts "
                          "with 7 disks and ignores the rest\n"
                          "line 6: \"MV03\": a move with a bad peg digit (pegs are 0, 1 and 2); "
                          "the window drops it without a word\n")
            << QByteArray("6 commands; 0 moves carried out, 0 refused; the board is not solved")
            << 1;
    // The line has 11 bytes, one more than is read, and the one cut off is the 5. The report shows
    // what is left, since the restart asked for is not the one that arrives.
    QTest::newRow("longer than the window reads")
            << QByteArray("RE000000005\n")
            << QByteArray("line 1: \"RE000000005\": longer than the 10 bytes the window reads; "
                          "it reads \"RE00000000\"\n")
            << QByteArray("1 command; 0 moves carried out, 0 refused; the board is not solved")
            << 1;
    // A line is quoted up to a readable length, however long it is.
    QTest::newRow("a line of 2 MB")
            << QByteArray("RE1\nMV02" + QByteArray(2 << 20, 'x') + "\n")
            << QByteArray("line 2: \"MV02xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"... "
                          "(2097156 bytes): text after the command: the window carries out \"MV02\" and ignores "
                          "the rest\n")
            << QByteArray("2 commands; 1 move carried out, 0 refused; the board is solved, "
                          "in the minimum 1 move")
            << 1;
    QTest::newRow("text after the command")
            << QByteArray("RE2\nMV01 MV02\nRE 12x\n")
            << QByteArray("line 2: \"MV01 MV02\": text after the command: the window carries "
                          "out \"MV01\" and ignores the rest\n"
                          "line 3: \"RE 12x\": text after the command: the window restarts "
                          "with 12 disks and ignores the rest\n")
            << QByteArray("3 commands; 1 move carried out, 0 refused; the board is not solved")
            << 1;
    // The note on the missing restart is given once, at the first move, and is no refusal. The
    // first MV02 fits the assumed board; the second is refused because the smallest disk already
    // lies on peg 2.
    QTest::newRow("no restart: the starting board of 7 disks")
            << QByteArray("MV02\nMV02\n")
            << QByteArray("line 1: no restart before the first move: the check assumes the "
                          "window's starting board of 7 disks; a restart at the start makes it "
                          "exact\n"
                          "line 2: \"MV02\": the window will refuse it: the top disk of peg 0 "
                          "would land on the narrower top disk of peg 2\n")
            << QByteArray("2 commands; 1 move carried out, 1 refused; the board is not solved")
            << 1;
    // The totals run over the whole stream, five moves, while the minimum is set against the moves
    // since the last restart: three for two disks, 2^2 - 1. Both early moves are legal on the 7
    // disks assumed.
    QTest::newRow("a restart in the middle starts again")
            << QByteArray("MV01\nMV02\nRE2\nMV01\nMV02\nMV12\n")
            << QByteArray("line 1: no restart before the first move: the check assumes the "
                          "window's starting board of 7 disks; a restart at the start makes it "
                          "exact\n")
            << QByteArray("6 commands; 5 moves carried out, 0 refused; the board is solved, "
                          "in the minimum 3 moves")
            << 0;
    // What lines before the first command have to say is held back for a
    // while (a log may follow): said in order all the same, when there is
    // no command at all, and beyond what is held.
    QTest::newRow("junk alone") << QByteArray("hello\n") << junkLine(1, "hello")
                                << QByteArray("1 command; 0 moves carried out, 0 refused; "
                                              "the board is not solved")
                                << 1;
    // 150 lines are meant to be more than check holds back, so this row sees both the reports that
    // were held and those that follow directly. If that limit grows past 150, the row no longer
    // covers the second case. The total is 150 + 2 = 152 commands.
    QByteArray manyJunkLines;
    QByteArray theirProblems;
    for (int line = 1; line <= 150; ++line) {
        manyJunkLines += "junk " + QByteArray::number(line) + '\n';
        theirProblems += junkLine(line, "junk " + QByteArray::number(line));
    }
    QTest::newRow("150 lines of junk before the first command")
            << manyJunkLines + "RE1\nMV02\n" << theirProblems
            << QByteArray("152 commands; 1 move carried out, 0 refused; the board is solved, "
                          "in the minimum 1 move")
            << 1;
    QTest::newRow("empty input") << QByteArray() << QByteArray()
                                 << QByteArray("0 commands; 0 moves carried out, 0 refused; "
                                               "the board is not solved")
                                 << 0;
    // A last line without its line end is still a command: MV02 is counted and solves the game.
    QTest::newRow("no line end at the end")
            << QByteArray("RE1\nMV02") << QByteArray()
            << QByteArray("2 commands; 1 move carried out, 0 refused; the board is solved, "
                          "in the minimum 1 move")
            << 0;
    // The window logs the carriage return inside its line.
    // What the window acts on is the decoder's to say: white space
    // after "RE" with no number is not part of the command.
    QTest::newRow("a restart with white space and no number")
            << QByteArray("RE \nRE\t\n")
            << QByteArray("line 1: \"RE \": text after the command: the window restarts with 7 "
                          "disks and ignores the rest\n"
                          "line 2: \"RE\\x09\": text after the command: the window restarts "
                          "with 7 disks and ignores the rest\n")
            << QByteArray("2 commands; 0 moves carried out, 0 refused; the board is not solved")
            << 1;
    // The carriage return changes nothing in what the window does, so the game is solved. It is
    // reported on each line all the same, and makes the status 1.
    QTest::newRow("line ends of another system")
            << QByteArray("RE1\r\nMV02\r\n")
            << QByteArray("line 1: \"RE1\\x0d\": ends in a carriage return (a line end of "
                          "another system): the window logs it inside its line\n"
                          "line 2: \"MV02\\x0d\": ends in a carriage return (a line end of "
                          "another system): the window logs it inside its line\n")
            << QByteArray("2 commands; 1 move carried out, 0 refused; the board is solved, "
                          "in the minimum 1 move")
            << 1;
}

void TestPlayerCheck::streams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, problems);
    QFETCH(QByteArray, summary);
    QFETCH(int, status);

    QProcess process;
    QVERIFY(check(process, stream));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray output = process.readAllStandardOutput();
    QByteArray reported;
    // Only the reports begin with "line "; the board and the summary do not, so this picks the
    // problems out in the order they were printed.
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("line "))
            reported += line + '\n';
    QCOMPARE(reported, problems);
    QVERIFY(output.endsWith('\n'));
    // The search starts at the last byte but one, to pass over the line end that closes the output
    // and find the one before the last line. In "a\nbc\n", 5 bytes long, it starts at 3, finds 1,
    // and mid(2) gives "bc\n".
    QCOMPARE(output.mid(output.lastIndexOf('\n', output.size() - 2) + 1), summary + '\n');
    QCOMPARE(process.exitCode(), status);
}

// The moves take the smallest disk to peg 2, the middle one to peg 1, and the smallest on top of
// it. The disks are drawn 1, 3 and 5 characters wide, and the top line is left free. The game is
// unsolved but legal, so the status is 0.
void TestPlayerCheck::finalBoard()
{
    QProcess process;
    QVERIFY(check(process, "RE3\nMV02\nMV01\nMV21\n"));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray expected = "   |       |       |\n"
                                "   |       =       |\n"
                                " =====    ===      |\n"
                                "-----------------------\n"
                                "   0       1       2\n"
                                "\n"
                                "4 commands; 3 moves carried out, 0 refused; the board is not "
                                "solved\n";
    QCOMPARE(process.readAllStandardOutput(), expected);
}

void TestPlayerCheck::fileArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("a file that does not exist")
            << QStringList{ "/nonexistent/commands.txt" }
            << QByteArray("towers-play: cannot read '/nonexistent/commands.txt': No such file or "
                          "directory\n")
            << 2;
    // A directory exists and can be opened for reading, but reading from it fails. The error must
    // be reported like that of a missing file and not pass for an empty stream.
    QTest::newRow("a directory") << QStringList{ "/" }
                                 << QByteArray("towers-play: cannot read '/': Is a directory\n")
                                 << 2;
    QTest::newRow("two files") << QStringList{ "a", "b" }
                               << QByteArray("towers-play: check takes at most one file\n") << 2;
}

void TestPlayerCheck::fileArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    QProcess process;
    QVERIFY(check(process, QByteArray(), arguments));
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), status);
}

void TestPlayerCheck::longLines_data()
{
    // A shell command line whose output is checked while the player's
    // resident memory is watched: a line kept whole would take more than
    // the bound below many times over.
    QTest::addColumn<QString>("producer");
    QTest::addColumn<QByteArray>("problems");
    QTest::addColumn<QByteArray>("summary");

    // head takes 536870912 zero bytes and tr turns each into an x; with the MV02 in front the line
    // has 536870916 bytes, the number the report must give. The line never has to exist in the
    // test's own memory.
    QTest::newRow("a line of 512 MiB")
            << "printf 'RE1\\nMV02'; head -c 536870912 /dev/zero | tr '\\0' x; echo"
            << QByteArray("line 2: \"MV02xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"... (536870916 "
                          "bytes): text after the command: the window carries out \"MV02\" and "
                          "ignores the rest\n")
            << QByteArray("2 commands; 1 move carried out, 0 refused; the board is solved, in "
                          "the minimum 1 move");
    // Counted in 32 bits, its length would be negative.
    QTest::newRow("a line past 2^31 bytes, not a command")
            << "printf 'RE1\\n'; head -c 2147483700 /dev/zero | tr '\\0' y; printf '\\nMV02\\n'"
            << QByteArray("line 2: \"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\"... (2147483700 "
                          "bytes): not a command the window understands; it drops it without a "
                          "word\n")
            << QByteArray("3 commands; 1 move carried out, 0 refused; the board is solved, in "
                          "the minimum 1 move");
}

void TestPlayerCheck::longLines()
{
    QFETCH(QString, producer);
    QFETCH(QByteArray, problems);
    QFETCH(QByteArray, summary);

    // The player's peak resident size, read from /proc while it runs. An
    // address-space limit would say the same of a native player, but an
    // emulated one (run under qemu by the ARM builds' wrapper) maps far
    // more address space than it ever touches.
    const int boundKiB = 256 * 1024;
    // The script writes the peak into this file by name, and the open handle reads it back.
    // Standard output and standard error stay free for what the player itself says. The bound is
    // 256 MiB, half the shorter of the two lines.
    QTemporaryFile peakFile;
    QVERIFY(peakFile.open());
    QProcess process;
    // $! is the last process of a background pipeline, so it is the player. VmHWM is a peak and
    // never falls, so the last value read counts. Once the player has ended, its status file is
    // gone or has no such line, and the loop stops with the earlier value kept. 6000 rounds of 20
    // ms or more bound the loop, and wait then passes the player's status on.
    process.start(QStringLiteral("bash"),
                  { "-c",
                    QStringLiteral("{ %1; } | \"$0\" check & player=$!; peak=0; "
                                   "for _ in $(seq 6000); do "
                                   "  hwm=$(awk '/^VmHWM:/ { print $2 }' /proc/$player/status "
                                   "        2>/dev/null) || break; "
                                   "  [ -n \"$hwm\" ] || break; peak=$hwm; sleep 0.02; "
                                   "done; wait $player; status=$?; echo $peak >\"$1\"; "
                                   "exit $status")
                            .arg(producer),
                    ProgramEnvironment::player(), peakFile.fileName() });
    QVERIFY(process.waitForFinished(180000));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QByteArray output = process.readAllStandardOutput();
    // Only the beginning and the end are compared; between them stands the board.
    QVERIFY2(output.startsWith(problems), output.constData());
    QVERIFY2(output.endsWith(summary + '\n'), output.constData());
    // The game is solved in both rows, but the overlong line is a reported problem, and that makes
    // the status 1.
    QCOMPARE(process.exitCode(), 1);
    // An empty or missing value turns into 0 here, which the next check fails. Otherwise a player
    // that ended before the first reading would pass as one using no memory.
    const int peakKiB = peakFile.readAll().trimmed().toInt();
    QVERIFY2(peakKiB > 0, "the player's resident size was never read");
    QVERIFY2(peakKiB < boundKiB, qPrintable(QStringLiteral("%1 KiB resident").arg(peakKiB)));
}

void TestPlayerCheck::theMinimumOfTwentyDisks()
{
    // The standard solution of an even number of disks, moved from peg 0
    // to peg 2: move m takes a disk from (m & (m - 1)) % 3 to
    // ((m | (m - 1)) + 1) % 3, with pegs 1 and 2 the other way round.
    const int disks = 20;
    // With an even number of disks the plain formula would end on peg 1, so entries 1 and 2 are
    // swapped. For m = 1 it gives from 0 to 2, written MV01; for m = 2 from 0 to 1, written MV02;
    // for m = 3 from 2 to 1, written MV12. That is the two-disk solution onto peg 2.
    const char pegs[] = { '0', '2', '1' };
    QByteArray stream = "RE20\n";
    // Built in place: the sanitizer build unwinds the stack at every
    // allocation, and a temporary per line took it most of half a minute.
    stream.reserve(stream.size() + 5 * (1 << disks));
    // The shift binds tighter than the comparison, so m runs from 1 to 2^20 - 1 = 1048575, one
    // line of 5 bytes for each move of the minimum solution.
    for (int m = 1; m < 1 << disks; ++m) {
        const char move[] = { 'M', 'V', pegs[(m & (m - 1)) % 3], pegs[((m | (m - 1)) + 1) % 3],
                              '\n' };
        // The array has no closing NUL, so its length has to be given.
        stream.append(move, sizeof move);
    }
    QProcess longWay;
    // The two extra moves take the smallest disk off the finished tower and put it back. The board
    // is solved again after 1048575 + 2 = 1048577 moves, and the restart makes it 1048578
    // commands.
    QVERIFY(check(longWay, stream + "MV21\nMV12\n"));
    const QByteArray output = longWay.readAllStandardOutput();
    QVERIFY2(output.endsWith("1048578 commands; 1048577 moves carried out, 0 refused; the board "
                             "is solved, in 1048577 moves (the minimum is 1048575)\n"),
             output.right(200).constData());
    QProcess minimum;
    QVERIFY(check(minimum, stream));
    QVERIFY(minimum.readAllStandardOutput().endsWith(
            "1048576 commands; 1048575 moves carried out, 0 refused; the board is solved, in the "
            "minimum 1048575 moves\n"));
    QCOMPARE(minimum.exitCode(), 0);
}

void TestPlayerCheck::aLogIsNoStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("a log")
            << QByteArray("RE3 Restart the game with 3 Disk(s) \nMV02 Move a disk from 0 to 2 \n")
            << QByteArray("towers-play: line 1 of standard input is a line of the window's log, "
                          "not a command: towers-play watch checks a log\n");
    // As a window started without XDG_RUNTIME_DIR, as by sudo, logs.
    QTest::newRow("a log after the toolkit's warnings")
            << QByteArray("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "
                          "'/tmp/runtime-root'\nRE3 Restart the game with 3 Disk(s) \n")
            << QByteArray("towers-play: line 2 of standard input is a line of the window's log, "
                          "not a command: towers-play watch checks a log\n");
    QTest::newRow("a log that starts with a refusal")
            << QByteArray("# saved\nError while moving \n")
            << QByteArray("towers-play: line 2 of standard input is a line of the window's log, "
                          "not a command: towers-play watch checks a log\n");
}

void TestPlayerCheck::aLogIsNoStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(QByteArray, error);

    QProcess process;
    QVERIFY(check(process, stream));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), 2);
}

// A log saved with another system's line ends reads as the one the window
// wrote; a line with a NUL byte in it is none the window wrote.
void TestPlayerCheck::logsAsSaved_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<int>("status");

    const QByteArray solved = "towers-play: 2 lines, 1 move carried out, 0 refused; the board of 1 "
                              "disk is solved, in 1 move (the minimum is 1)\n";
    QTest::newRow("watch: CRLF line ends")
            << "watch"
            << QByteArray("RE1 Restart the game with 1 Disk(s) \r\nMV02 Move a disk from 0 to 2 \r\n")
            << solved << QByteArray() << 0;
    // Here the input ends on the carriage return, with no line feed after it. It still has to be
    // taken off, or the last move would not be known for the window's.
    QTest::newRow("watch: CRLF, the last line without its end")
            << "watch"
            << QByteArray("RE1 Restart the game with 1 Disk(s) \r\nMV02 Move a disk from 0 to 2 \r")
            << solved << QByteArray() << 0;
    // The NUL is added as a character of its own, because a QByteArray made from a literal would
    // end at it. watch passes the line on unchanged, NUL included, and counts it as a line but not
    // as a move, so the one disk stays where it was.
    QTest::newRow("watch: a move with a NUL byte is not the window's")
            << "watch"
            << QByteArray("RE1 Restart the game with 1 Disk(s) \nMV02") + '\0'
                    + QByteArray(" Move a disk from 0 to 2 \n")
            << QByteArray("MV02") + '\0'
                    + QByteArray(" Move a disk from 0 to 2 \ntowers-play: 2 lines, 0 moves carried "
                                 "out, 0 refused; the board of 1 disk is not solved\n")
            << QByteArray() << 1;
    // With no restart logged, the game is taken to be on the starting board of 7 disks, whose
    // solution has 2^7 - 1 = 127 moves. Two commands are fewer than that, so the advice about lost
    // datagrams follows the summary.
    QTest::newRow("watch: a refusal with no restart before it is not placed after one")
            << "watch" << QByteArray("MV01 Move a disk from 0 to 1 \nError while moving \n")
            << QByteArray("line 2: refused, after 1 move since the window started (no restart "
                          "was logged)\n"
                          "towers-play: 2 lines, 1 move carried out, 1 refused; the board of 7 "
                          "disks is not solved\n"
                          "towers-play: the window logged 2 commands since the window started, "
                          "fewer than the 127 moves of a solution: if the sender sent a whole "
                          "one, some never reached the window, and the refusals follow from that: "
                          "the kernel drops the datagrams a window cannot take in time, and a "
                          "sender must pace them (towers-play play does)\n")
            << QByteArray() << 1;
    QTest::newRow("check: a CRLF log is a log")
            << "check"
            << QByteArray("RE1 Restart the game with 1 Disk(s) \r\nMV02 Move a disk from 0 to 2 \r\n")
            << QByteArray()
            << QByteArray("towers-play: line 1 of standard input is a line of the window's log, "
                          "not a command: towers-play watch checks a log\n")
            << 2;
}

void TestPlayerCheck::logsAsSaved()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    QProcess process;
    // The command is passed as a single argument, so a row can only name a plain command, without
    // options.
    process.start(ProgramEnvironment::player(), { command });
    process.write(log);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardOutput(), output);
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), status);
}

void TestPlayerCheck::endlessInputIsInterrupted_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("line"); // repeated without end, as fast as it can be read
    // The line reached depends on the speed of the machine, so the pattern takes any number but 0.
    // For watch, ^$ demands that standard error stays empty.
    QTest::addColumn<QString>("error"); // the whole of standard error, as a pattern

    // watch says what it read in its summary, on standard output.
    QTest::newRow("check") << "check" << "RE1"
                           << "^towers-play: interrupted after line [1-9][0-9]* of standard "
                              "input: the rest is not checked\n$";
    QTest::newRow("watch") << "watch" << "RE1 Restart the game with 1 Disk(s) " << "^$";
}

// A stream that never makes a read wait still ends at Ctrl-C: a reader
// that only looked at the interruption when a read was cut short would
// read on for ever.
void TestPlayerCheck::endlessInputIsInterrupted()
{
    QFETCH(QString, command);
    QFETCH(QString, line);
    QFETCH(QString, error);

    QProcess process;
    // bash without job control starts background commands with SIGINT ignored, so the player only
    // ends if it sets up its own handling. A player that reads on is killed after 10 s, which
    // gives 137 (128 + 9) and not a test that hangs. The checks on both process ids keep kill from
    // being given 0 or nothing.
    process.start(QStringLiteral("bash"),
                  { "-c",
                    QStringLiteral("yes \"$2\" | \"$0\" \"$1\" >/dev/null & player=$!; "
                                   "[ \"$player\" -gt 0 ] || exit 99; sleep 1; "
                                   "kill -INT \"$player\"; "
                                   "( sleep 10; kill -KILL \"$player\" 2>/dev/null ) & "
                                   "watchdog=$!; wait \"$player\"; status=$?; "
                                   "[ \"$watchdog\" -gt 0 ] && kill \"$watchdog\"; "
                                   "exit $status"),
                    ProgramEnvironment::player(), command, line });
    QVERIFY(process.waitForFinished(30000));
    // 130 is 128 + 2, which is what wait gives for a process ended by SIGINT. It would be the same
    // for one that exits with 130 itself, so this test does not tell the two apart.
    QCOMPARE(process.exitCode(), 130);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(QRegularExpression(error).match(said).hasMatch(), qPrintable(said));
}

void TestPlayerCheck::output_data()
{
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("a full disk") << ">/dev/full"
                                 << QByteArray("towers-play: cannot write standard output: No "
                                               "space left on device\n");
    QTest::newRow("a closed output") << ">&-"
                                     << QByteArray("towers-play: cannot write standard output: "
                                                   "Bad file descriptor\n");
}

void TestPlayerCheck::output()
{
    QFETCH(QString, redirection);
    QFETCH(QByteArray, error);

    // A report that was not written is no report, for a legal game too.
    QProcess process;
    // The redirection stands behind the player's command and so applies to it alone, not to
    // printf. The player is last in the pipeline, so its status is the one bash ends with.
    process.start(QStringLiteral("bash"),
                  { "-c", QStringLiteral("printf 'RE1\\nMV02\\n' | \"$0\" check %1").arg(redirection),
                    ProgramEnvironment::player() });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TestPlayerCheck)
#include "tst_playercheck.moc"
