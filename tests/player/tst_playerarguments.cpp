// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <signal.h>

#include "programenvironment.h"

// towers-play's answers to arguments it cannot take, and to input and
// output it cannot use: no window, exact messages and exit statuses. What
// is sent goes to a socket of the test's own on loopback, which counts it.
class TestPlayerArguments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data fills the
    // table for the slot named without that ending, which then runs once for each row, so the two
    // names must change together.
    void badArguments_data();
    void badArguments();
    void version();
    void help_data();
    void help();
    void closedStandardInput_data();
    void closedStandardInput();
    void manualPage_data();
    void manualPage();
    void unwrittenOutput_data();
    void unwrittenOutput();
    void nothingToReplay_data();
    void nothingToReplay();
    void replayThatDiffers_data();
    void replayThatDiffers();
    void replayOfASavedLog();
    void closedDescriptors_data();
    void closedDescriptors();
    void interruptedCountsWhatWasSent_data();
    void interruptedCountsWhatWasSent();

private:
    // Runs the player directly, with no shell between, and waits for it to end. The result says
    // only that it ended within the time allowed; the caller reads the exit status and both
    // outputs from `process`, which must not have been started yet.
    static bool play(const QStringList &arguments, QProcess *process);
    // Runs a shell command line with $P the player and $PORT the sink's.
    static bool shell(const QString &command, QProcess *process, quint16 port = 0);
};

namespace {

// A socket on loopback that takes what the player sends in the place of
// a window.
class Sink
{
public:
    // Port 0 leaves the choice of a free port to the system, so tests running side by side do not
    // collide. The socket must be bound before the player starts, for port() to have a number to
    // pass on.
    Sink() { socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    quint16 port() const { return socket.localPort(); }
    // Everything received until `count` have come, or nothing more comes
    // for `quietMs`.
    QList<QByteArray> take(int count = -1, int quietMs = 500)
    {
        // A negative count never ends the loop, so only a silence of `quietMs` does; each datagram
        // that comes starts that wait afresh. With a count, the call returns as soon as enough
        // have come, without waiting out the silence.
        while ((count < 0 || datagrams.size() < count) && socket.waitForReadyRead(quietMs)) {
            // Everything pending is drained before the count is looked at again, so the list can
            // end up longer than `count`. A caller that compares the whole list therefore also
            // catches a surplus datagram that came along with the others.
            while (socket.hasPendingDatagrams()) {
                // The buffer is made to the size of the datagram about to be read, so none is cut
                // short and an empty one is still counted, as an empty entry.
                QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(datagram.data(), datagram.size());
                datagrams << datagram;
            }
        }
        // The list is never cleared: a second call returns what the first one did, with the later
        // datagrams after it. interruptedCountsWhatWasSent() relies on this for its total.
        return datagrams;
    }

private:
    QUdpSocket socket;
    QList<QByteArray> datagrams;
};

} // namespace

bool TestPlayerArguments::shell(const QString &command, QProcess *process, quint16 port)
{
    // Starts from the test's own environment, so that bash and the player keep PATH and the rest,
    // and adds the two variables the command lines use. Passing the player's path in a variable
    // spares the commands any quoting of it beyond "$P".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("P"), ProgramEnvironment::player());
    environment.insert(QStringLiteral("PORT"), QString::number(port));
    process->setProcessEnvironment(environment);
    // Without pipefail, a pipeline's status is that of its last command. In `printf ... | "$P"
    // play` the exit code read from `process` is thus the player's, not printf's.
    process->start(QStringLiteral("bash"), { "-c", command });
    return process->waitForFinished(30000);
}

bool TestPlayerArguments::play(const QStringList &arguments, QProcess *process)
{
    // The null device is at its end from the first read and is no terminal. A player that read its
    // input or asked a question would get no answer, rather than wait for one until the time runs
    // out.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(ProgramEnvironment::player(), arguments);
    return process->waitForFinished(30000);
}

void TestPlayerArguments::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The message alone: badArguments() puts "towers-play: " before it and a line end after it.
    QTest::addColumn<QByteArray>("error");
    // Status 1 goes with requests that are well formed but cannot go ahead, such as a long solve
    // without --yes, a window program that is not there or a host with no IPv4 address.
    QTest::addColumn<int>("status");

    QTest::newRow("no command") << QStringList()
                                << QByteArray("missing command: solve N, send COMMAND..., play [FILE], "
                                              "check [FILE], watch, replay LOG, test -- "
                                              "SOLVER or grade SOLVER... (see --help)")
                                << 2;
    QTest::newRow("unknown command") << QStringList{ "jump" }
                                     << QByteArray("unknown command 'jump': solve, send, play, check, "
                                                   "watch, replay, test or grade (see --help)")
                                     << 2;
    QTest::newRow("unknown option") << QStringList{ "--fast", "solve", "3" }
                                    << QByteArray("Unknown option 'fast'.") << 2;
    QTest::newRow("solve without N") << QStringList{ "solve" }
                                     << QByteArray("solve takes one number of disks (1 to 100)") << 2;
    QTest::newRow("N not a number") << QStringList{ "solve", "three" }
                                    << QByteArray("'three' is not a number of disks (1 to 100)") << 2;
    QTest::newRow("N zero") << QStringList{ "solve", "0" }
                            << QByteArray("'0' is not a number of disks (1 to 100)") << 2;
    // The first number past the upper limit, as 0 above is the first below the lower one.
    QTest::newRow("N 101") << QStringList{ "solve", "101" }
                           << QByteArray("'101' is not a number of disks (1 to 100)") << 2;
    // Begins with a dash, as an option does, yet must be reported as a bad number and not as an
    // unknown option '3'.
    QTest::newRow("N negative") << QStringList{ "solve", "-3" }
                                << QByteArray("'-3' is not a number of disks (1 to 100)") << 2;
    // Two digits after the dash could pass for two short options, and a real option follows. The
    // number must still be the thing complained of, with --delay and its value parsed as usual.
    QTest::newRow("N negative, options after it") << QStringList{ "solve", "-30", "--delay", "5" }
                                << QByteArray("'-30' is not a number of disks (1 to 100)") << 2;
    // N disks take 2^N - 1 moves: 2^21 - 1 = 2097151. At 300 ms each that is 629145 s, or 7 days
    // and 6.76 hours; the message drops the fraction and says 6 h.
    QTest::newRow("N 21 without --yes, no terminal")
            << QStringList{ "solve", "21" }
            << QByteArray("solving 21 disks takes 2097151 moves, about 7 days 6 h at one every "
                          "300 ms; add --yes to go ahead")
            << 1;
    // The estimate follows the delay asked for, not the default one: 2^30 - 1 = 1073741823 moves
    // at 1 ms are 1073741 s, or 12 days and 10.26 hours, shown as 10 h.
    QTest::newRow("N 30 paced at 1 ms, without --yes")
            << QStringList{ "solve", "30", "--delay", "1" }
            << QByteArray("solving 30 disks takes 1073741823 moves, about 12 days 10 h at one "
                          "every 1 ms; add --yes to go ahead")
            << 1;
    QTest::newRow("test without a solver") << QStringList{ "test", "--disks", "3" }
                                           << QByteArray("test needs the solver's command after "
                                                         "--, as in: towers-play test -- ./solve {}")
                                           << 2;
    QTest::newRow("--disks for solve") << QStringList{ "solve", "--disks", "3", "3" }
                                       << QByteArray("--disks is for test and grade") << 2;
    // `true` after the -- stands in for a solver, so that a missing one is not what gets reported.
    // The later rows for `test` do the same.
    QTest::newRow("--delay for test") << QStringList{ "test", "--delay", "3", "--", "true" }
                                      << QByteArray("--delay is for solve, send, play and replay")
                                      << 2;
    // Each value is wrong in its own way: below the range, above it, a range running backwards, a
    // list with an empty last item, a range with two dashes, and a word. One message answers them
    // all, with the value quoted in it.
    for (const char *disks : { "0", "101", "5-3", "3,", "1-2-3", "three" })
        QTest::addRow("--disks %s is no count, range or list", disks)
                << QStringList{ "test", "--disks", disks, "--", "true" }
                << QByteArray("'") + disks
                        + "' is not a number of disks (1 to 100), a range A-B or a list A,B,C of "
                          "them"
                << 2;
    QTest::newRow("--timeout 0") << QStringList{ "test", "--timeout", "0", "--", "true" }
                                 << QByteArray("'0' is not a timeout in seconds (1 to 86400)")
                                 << 2;
    QTest::newRow("test with no window program")
            << QStringList{ "test", "--window", "/nonexistent/towers", "--", "true" }
            << QByteArray("no window to test with: '/nonexistent/towers' is not a program (see "
                          "--window)")
            << 1;
    QTest::newRow("replay without a log") << QStringList{ "replay" }
                                          << QByteArray("replay takes one log file (- for "
                                                        "standard input)")
                                          << 2;
    QTest::newRow("replay a log that does not exist")
            << QStringList{ "replay", "/nonexistent/game.log" }
            << QByteArray("cannot read '/nonexistent/game.log': No such file or directory") << 2;
    QTest::newRow("watch with a file") << QStringList{ "watch", "game.log" }
                                       << QByteArray("watch reads the log on standard input and "
                                                     "takes no file")
                                       << 2;
    // Here the option comes before the command and in other rows after it. Whether a command takes
    // an option must not depend on which of the two is written first.
    QTest::newRow("--step for send") << QStringList{ "--step", "send", "MV01" }
                                     << QByteArray("--step is for solve, play and replay") << 2;
    QTest::newRow("--step without a terminal") << QStringList{ "--step", "solve", "3" }
                                               << QByteArray("--step needs a terminal") << 2;
    // One more than the largest signed 32-bit number. It is a number, so it gets a message of its
    // own, unlike -5 below, which is refused as no delay at all.
    QTest::newRow("a delay past 2^31 - 1 ms") << QStringList{ "--delay", "2147483648", "solve", "3" }
                                              << QByteArray("'2147483648' is too large a delay: "
                                                            "at most 2147483647 ms")
                                              << 2;
    // An option a command does not take is refused by every command.
    QTest::newRow("--delay for check") << QStringList{ "check", "--delay", "5" }
                                       << QByteArray("--delay is for solve, send, play and replay")
                                       << 2;
    QTest::newRow("--host for watch") << QStringList{ "watch", "--host", "127.0.0.1" }
                                      << QByteArray("--host is for solve, send, play and replay")
                                      << 2;
    QTest::newRow("--strict for replay") << QStringList{ "replay", "--strict", "game.log" }
                                         << QByteArray("--strict is for play") << 2;
    QTest::newRow("--yes for send") << QStringList{ "send", "--yes", "RE3" }
                                    << QByteArray("--yes is for solve") << 2;
    QTest::newRow("--step for check") << QStringList{ "check", "--step" }
                                      << QByteArray("--step is for solve, play and replay") << 2;
    QTest::newRow("negative delay") << QStringList{ "--delay", "-5", "solve", "3" }
                                    << QByteArray("'-5' is not a delay in milliseconds") << 2;
    QTest::newRow("port zero") << QStringList{ "--port", "0", "send", "MV01" }
                               << QByteArray("'0' is not a port (1 to 65535)") << 2;
    QTest::newRow("port too large") << QStringList{ "--port", "70000", "send", "MV01" }
                                    << QByteArray("'70000' is not a port (1 to 65535)") << 2;
    QTest::newRow("send without commands") << QStringList{ "send" }
                                           << QByteArray("send needs at least one command") << 2;
    QTest::newRow("play with two files") << QStringList{ "play", "a", "b" }
                                         << QByteArray("play takes at most one file") << 2;
    QTest::newRow("play a file that does not exist")
            << QStringList{ "play", "/nonexistent" }
            << QByteArray("cannot read '/nonexistent': No such file or directory") << 2;
    // The window listens on IPv4 only: nothing sent to these could arrive.
    QTest::newRow("IPv6 address") << QStringList{ "--host", "::1", "send", "MV01" }
                                  << QByteArray("'::1' has no IPv4 address, and the window "
                                                "listens on IPv4 only")
                                  << 1;
    QTest::newRow("IPv6 address, solve")
            << QStringList{ "--host", "fe80::1", "solve", "3" }
            << QByteArray("'fe80::1' has no IPv4 address, and the window listens on IPv4 only")
            << 1;
    // A name the resolver refuses outright, so nothing leaves the machine.
    QTest::newRow("host that does not resolve")
            << QStringList{ "--host", "no..such", "send", "MV01" }
            << QByteArray("cannot resolve host 'no..such': Invalid hostname") << 1;
}

void TestPlayerArguments::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
    QFETCH(int, status);

    QProcess process;
    // Must come first: the exit code means something only once the process has ended. QVERIFY
    // leaves the function when it fails, so the lines after it never look at a process still
    // running.
    QVERIFY(play(arguments, &process));
    QCOMPARE(process.exitCode(), status);
    // The whole of standard error is compared, so a usage text or a second warning beside the
    // expected line fails the test too.
    QCOMPARE(process.readAllStandardError(), "towers-play: " + error + "\n");
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
}

void TestPlayerArguments::version()
{
    QProcess version;
    QVERIFY(play({ "--version" }, &version));
    QCOMPARE(version.exitCode(), 0);
    // TOWERS_VERSION has to be defined by the build as a quoted string: the compiler joins it to
    // the literals on either side.
    QCOMPARE(version.readAllStandardOutput(), QByteArray("towers-play " TOWERS_VERSION "\n"));
}

void TestPlayerArguments::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Texts that may stand anywhere in the help, including line ends where a row needs to pin down
    // where a line stops.
    QTest::addColumn<QStringList>("shown");
    // Options that must not have an entry of their own. help() looks for the name at the start of
    // an indented line, with or without a short form before it: "  -x, --port" counts as an entry
    // for --port, while "--port" in the middle of a sentence does not.
    QTest::addColumn<QStringList>("notShown");

    const QStringList sending{ "--host", "--port", "--delay" };
    const QStringList grading{ "--disks", "--timeout", "--minimum", "--show", "--window",
                               "--keep-output", "--junit", "--input" };
    // Holds only the options the rows below share out between the commands. --jobs, --json,
    // --gradescope and --every-count are not in it, so without() never asks for their absence; the
    // last two rows name some of them outright. A new option goes unchecked in the other commands'
    // help until it is added here.
    const QStringList all = sending + grading + QStringList{ "--yes", "--strict", "--step" };
    // Gives the options in `all` that a command does not take, in the same order. For "solve",
    // which takes the sending options, --yes and --step, what remains is the grading options and
    // --strict.
    const auto without = [&](const QStringList &taken) {
        QStringList rest;
        for (const QString &option : all) {
            if (!taken.contains(option))
                rest << option;
        }
        return rest;
    };
    const QStringList commands{ "solve N", "send COMMAND...", "play [FILE]", "check [FILE]",
                                "watch", "replay LOG", "test -- SOLVER" };
    for (const char *option : { "--help", "--help-all" })
        QTest::addRow("%s lists the commands and no command's options", option)
                << QStringList{ option } << commands + QStringList{ "130 interrupted" } << all;
    // One entry for each command with the options it takes. An empty list, as for check and watch,
    // makes every option in `all` one that must not be listed.
    const struct {
        const char *command;
        QStringList options;
    } rows[] = {
        { "solve", sending + QStringList{ "--yes", "--step" } },
        { "send", sending },
        { "play", sending + QStringList{ "--strict", "--step" } },
        { "check", {} },
        { "watch", {} },
        { "replay", sending + QStringList{ "--step" } },
        { "test", grading },
        { "grade", grading + QStringList{ "--jobs", "--json" } },
    };
    // Each row asks for both halves: the command's own usage and options are there, and what
    // without() leaves over is not.
    for (const auto &row : rows)
        QTest::addRow("%s --help lists its own options alone", row.command)
                << QStringList{ row.command, "--help" }
                << QStringList{ QStringLiteral("towers-play ") + row.command } + row.options
                << without(row.options);
    // The line end after the usage text matters: it proves that the usage stops there, with the
    // part after -- neither cut off nor followed by more.
    QTest::newRow("grade --help gives its usage whole, the command after -- with it")
            << QStringList{ "grade", "--help" }
            << QStringList{ "Usage: ", " grade SOLVER... [-- COMMAND {solver} {}]\n",
                            "--every-count" }
            << QStringList{ "--gradescope" };
    QTest::newRow("test --help lists the Gradescope report and the budget's option")
            << QStringList{ "test", "--help" } << QStringList{ "--gradescope", "--every-count" }
            << QStringList{ "--jobs", "--json" };
}

void TestPlayerArguments::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);

    QProcess help;
    QVERIFY(play(arguments, &help));
    QCOMPARE(help.exitCode(), 0);
    // Decoded before it is measured, so that the limit of 80 below counts characters and not the
    // bytes of their UTF-8 form.
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const QString &part : shown)
        QVERIFY2(text.contains(part), qPrintable(part));
    // Not listed among the options, that is (a purpose may name one).
    for (const QString &option : notShown)
        QVERIFY2(!text.contains(QRegularExpression(
                         QStringLiteral("^ +(-\\w, )?%1\\b").arg(option),
                         QRegularExpression::MultilineOption)),
                 qPrintable(option));
    // No line of it is wider than a terminal.
    for (const QString &line : text.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80 || line.startsWith(QLatin1String("Usage:")), qPrintable(line));
}

void TestPlayerArguments::closedStandardInput_data()
{
    // Pasted unquoted into a shell command line, so "replay -" arrives at the player as two
    // arguments.
    QTest::addColumn<QString>("command");
    QTest::newRow("check") << "check";
    QTest::newRow("play") << "play";
    QTest::newRow("watch") << "watch";
    QTest::newRow("replay -") << "replay -";
}

void TestPlayerArguments::closedStandardInput()
{
    QFETCH(QString, command);
    QProcess process;
    // QProcess gives its child a pipe or a file as standard input, so bash is needed to close it
    // with <&-. The argument after the command becomes $0, which carries the player's path past
    // any quoting, and exec puts the player in bash's place, so that the exit code is its own.
    process.start(QStringLiteral("bash"),
                  { "-c", QStringLiteral("exec \"$0\" %1 <&-").arg(command),
                    ProgramEnvironment::player() });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardError(),
             QByteArray("towers-play: cannot read standard input: it is closed\n"));
    QCOMPARE(process.exitCode(), 2);
}

void TestPlayerArguments::manualPage_data()
{
    // Text of the page as man(1) shows it, each within one line.
    QTest::addColumn<QString>("manual");
    // A text that begins with a line end must start a line of the page, and if it also ends with
    // one it must be that whole line. Any other text need only occur within a single line. The
    // page's very first line has no line end before it, so the first form cannot match it.
    QTest::addColumn<QByteArray>("line");
    const QString player = QStringLiteral("towers-play.6");
    const QString window = QStringLiteral("towers.6");
    QTest::newRow("the commands' forms, in words") << player
            << QByteArray("takes two commands in UDP datagrams: a restart, RE");
    QTest::newRow("an example beginning with ./, on its own line") << player
            << QByteArray("\n./my-solver 5 | towers-play play --delay 100\n");
    QTest::newRow("the example after it, on its own line") << player
            << QByteArray("\n./my-solver 5 | towers-play check\n");
    QTest::newRow("watch in an example") << player << QByteArray("towers 2>&1 | towers-play watch");
    QTest::newRow("the status of an interruption") << player << QByteArray("130");
    QTest::newRow("what it means") << player << QByteArray("Interrupted by Ctrl-C.");
    QTest::newRow("the window's restart, with its placeholder")
            << window << QByteArray("\nRE<n>\n");
    QTest::newRow("the window's move, with its placeholders")
            << window << QByteArray("\nMV<s><d>\n");
}

void TestPlayerArguments::manualPage()
{
    QFETCH(QString, manual);
    QFETCH(QByteArray, line);

    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The width and the locale are set over whatever the caller has, since the rows depend on
    // where lines break and on how characters are written. At another width a text expected within
    // one line could be split over two.
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("MAN_KEEP_FORMATTING"), QString());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    man.setProcessEnvironment(environment);
    // With -l, man formats the file at the given path, so the pages tested are those under
    // MANUAL_PAGES and not ones installed on the system.
    man.start(QStringLiteral("man"), QStringList{ QStringLiteral("-l"), QStringLiteral(MANUAL_PAGES "/") + manual });
    QVERIFY(man.waitForFinished(30000));
    QCOMPARE(man.exitCode(), 0);
    QList<QByteArray> lines = man.readAllStandardOutput().split('\n');
    QByteArray page;
    // A justified line spreads its words by as many spaces as its width
    // asks, which the page's length above it decides: a run of them is one.
    for (QByteArray &shown : lines) {
        // Trims the line and turns each run of spaces into one: "  takes  two   commands " becomes
        // "takes two commands". It is changed in place, by reference, because the checks below
        // search `lines` as well as `page`.
        shown = shown.simplified();
        page += shown + '\n';
    }
    // Only the joined page has line ends in it, so a text beginning with one is looked for there.
    // The rest are looked for line by line.
    if (line.startsWith('\n'))
        QVERIFY2(page.contains(line), line.constData());
    else
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QByteArray &shown) { return shown.contains(line); }),
                 line.constData());
    // Placeholders are underlined or plain, never spelt with their marks.
    for (const QByteArray &shown : lines)
        QVERIFY2(!shown.contains("_n_") && !shown.contains("_s_") && !shown.contains("_sd_"),
                 shown.constData());
}

void TestPlayerArguments::unwrittenOutput_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("error");

    // On Linux, every write to /dev/full fails with this error. Text this short can sit in a
    // buffer until it is flushed, so the player sees the failure only if it checks that last step
    // too.
    const QByteArray full = "towers-play: cannot write standard output: No space left on device\n";
    QTest::newRow("--help") << "\"$P\" --help >/dev/full" << full;
    QTest::newRow("--help-all") << "\"$P\" --help-all >/dev/full" << full;
    QTest::newRow("--version") << "\"$P\" --version >/dev/full" << full;
    QTest::newRow("watch's summary")
            << "printf 'RE1 Restart the game with 1 Disk(s) \\nMV02 Move a disk from 0 to 2 \\n' "
               "| \"$P\" watch >/dev/full"
            << full;
    // A closed descriptor fails differently from a full device: the write is refused with "Bad
    // file descriptor", and the message must pass on the system's reason as it is.
    QTest::newRow("watch, output closed")
            << "printf 'RE1 Restart the game with 1 Disk(s) \\n' | \"$P\" watch >&-"
            << QByteArray("towers-play: cannot write standard output: Bad file descriptor\n");
}

void TestPlayerArguments::unwrittenOutput()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, error);

    QProcess process;
    QVERIFY(shell(command, &process));
    // bash and printf write to the same standard error as the player, so a complaint of theirs
    // would also show up as a difference here.
    QCOMPARE(process.readAllStandardError(), error);
    QCOMPARE(process.exitCode(), 1);
}

void TestPlayerArguments::nothingToReplay_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("error"); // after "nothing to replay: FILE "

    QTest::newRow("an empty file") << QByteArray() << QByteArray("is empty");
    // Lines that are blank, hold only spaces or begin with # do not count as content, so this file
    // gets the same answer as one with no bytes.
    QTest::newRow("blank lines and comments") << QByteArray("\n# nothing\n  \n")
                                              << QByteArray("is empty");
    // These are commands as the player sends them, without the words that follow them in a
    // window's log. The message names the command that does take such a file.
    QTest::newRow("a stream of commands")
            << QByteArray("RE3\nMV02\nMV01\n")
            << QByteArray("is a stream of commands, not a window's log: towers-play play sends "
                          "it");
    QTest::newRow("none of the window's lines")
            << QByteArray("qt.qpa.xcb: could not connect to display\n")
            << QByteArray("holds no line of the window's log");
}

void TestPlayerArguments::nothingToReplay()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, error);

    QTemporaryFile log;
    QVERIFY(log.open());
    log.write(file);
    // write() may leave the bytes in the file object's buffer. Without the flush the player could
    // open a file that still looks empty, and rows expecting another answer would get "is empty".
    // The file is deleted when `log` goes out of scope, after the player has ended.
    log.flush();
    QProcess process;
    QVERIFY(play({ "replay", log.fileName() }, &process));
    QCOMPARE(process.readAllStandardError(), "towers-play: nothing to replay: '"
                     + log.fileName().toUtf8() + "' " + error + '\n');
    QCOMPARE(process.exitCode(), 2);
}

void TestPlayerArguments::replayThatDiffers_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("warning"); // before anything is sent
    // The datagrams expected, in order. Both rows expect the doubtful move to be sent all the
    // same: the warning does not stop the replay or leave anything out.
    QTest::addColumn<QList<QByteArray>>("sent");

    QTest::newRow("no restart before the first move")
            << QByteArray("MV02 Move a disk from 0 to 2 \nRE1 Restart the game with 1 Disk(s) \n")
            << QByteArray("towers-play: line 1: a move before any restart: the replay plays on "
                          "whatever board the window has, and gives the same game only in a "
                          "window just started (7 disks)\n")
            << QList<QByteArray>{ "MV02", "RE1" };
    // After RE1 the only disk is on peg 0, so a move from peg 1 has nothing to take. The line is
    // quoted in the warning with its trailing space.
    QTest::newRow("a move the board as logged does not allow")
            << QByteArray("RE1 Restart the game with 1 Disk(s) \nMV12 Move a disk from 1 to 2 \n")
            << QByteArray("towers-play: \"MV12 Move a disk from 1 to 2 \": the board as the log "
                          "has it so far holds no such move; the replay will differ from here "
                          "on\n")
            << QList<QByteArray>{ "RE1", "MV12" };
}

// A log saved with another system's line ends is the same log: the same
// datagrams go, and nothing is said to differ.
void TestPlayerArguments::replayOfASavedLog()
{
    QTemporaryFile file;
    QVERIFY(file.open());
    // Each line ends in a space and then \r\n. The middle one names no move, yet something must go
    // in its place: MV10, a move from peg 1, which is empty after RE1. It cannot change the board,
    // so the MV02 after it is as legal as it was in the log.
    file.write("RE1 Restart the game with 1 Disk(s) \r\nError while moving \r\n"
               "MV02 Move a disk from 0 to 2 \r\n");
    file.flush();
    Sink sink;
    QProcess process;
    // A delay of 0 keeps the default pause between commands out of the test, and the sink's port
    // makes it the receiver in the window's place.
    QVERIFY(play({ "replay", "--delay", "0", "--port", QString::number(sink.port()),
                   file.fileName() },
                 &process));
    QCOMPARE(process.readAllStandardError(), QByteArray("towers-play: 3 of 3 commands sent\n"));
    QCOMPARE(process.exitCode(), 0);
    // The player has ended by now, and what it sent has been waiting in the socket. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(sink.take(3), (QList<QByteArray>{ "RE1", "MV10", "MV02" }));
}

void TestPlayerArguments::replayThatDiffers()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, warning);
    QFETCH(QList<QByteArray>, sent);

    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(log);
    file.flush();
    Sink sink;
    QProcess process;
    QVERIFY(play({ "replay", "--delay", "0", "--port", QString::number(sink.port()),
                   file.fileName() },
                 &process));
    // Comparing the whole text also fixes the order: the warning first, the summary after it.
    QCOMPARE(process.readAllStandardError(),
             warning + "towers-play: 2 of 2 commands sent; the game may differ from the log's\n");
    // Every command was sent, but a replay that may differ from its log does not count as a
    // success: the status is 1, where replayOfASavedLog() expects 0.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(sink.take(int(sent.size())), sent);
}

void TestPlayerArguments::closedDescriptors_data()
{
    // Put at the end of the command line, after the last command of the pipe, so it closes
    // descriptors of the player alone and leaves printf's as they were.
    QTest::addColumn<QString>("redirection");
    QTest::addColumn<int>("status");

    // The socket would be given the lowest free descriptor: with standard
    // error closed, every warning would be sent to the window.
    QTest::newRow("standard error closed") << "2>&-" << 1;
    QTest::newRow("standard output and error closed") << ">&- 2>&-" << 1;
    QTest::newRow("standard output closed") << ">&-" << 0;
}

void TestPlayerArguments::closedDescriptors()
{
    QFETCH(QString, redirection);
    QFETCH(int, status);

    Sink sink;
    QProcess process;
    // The line "junk" is no command, so the player has something to warn about while it still
    // sends the line on. The doubled backslashes leave \n for printf to turn into line ends.
    QVERIFY(shell(QStringLiteral("printf 'RE1\\njunk\\nMV02\\n' | \"$P\" play --delay 0 --port "
                                 "$PORT %1")
                          .arg(redirection),
                  &process, sink.port()));
    QCOMPARE(process.exitCode(), status);
    // Called without a count, take() waits until nothing more comes. A warning that had strayed
    // into the socket would be a fourth datagram and fail the comparison.
    QCOMPARE(sink.take(), (QList<QByteArray>{ "RE1", "junk", "MV02" }));
}

void TestPlayerArguments::interruptedCountsWhatWasSent_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("before"); // datagrams received when Ctrl-C comes
    QTest::addColumn<QString>("summary"); // a pattern; (N) is what was sent

    // 20 disks take 2^20 - 1 = 1048575 moves, and at 5000 a second that is 209.7 s, given as 3 min
    // 30 s. A signal after some 200 datagrams thus falls early in the run, with most moves unsent.
    QTest::newRow("solve at --delay 0")
            << QStringList{ "solve", "20", "--delay", "0", "--yes" } << QByteArray() << 200
            << "towers-play: 1048575 moves, at least 3 min 30 s, at most 5000 commands a second\n"
               "towers-play: interrupted: (N) of 1048575 moves sent in [0-9.]+ s\n";
    // The line it has read and checked waits for its turn: it was not
    // sent, and the summary does not count its move.
    QTest::newRow("play, a line waiting for its turn")
            << QStringList{ "play", "--delay", "5000" } << QByteArray("RE3\nMV02\n") << 1
            << "towers-play: interrupted: (N) command sent; 0 moves carried out, 0 refused; the "
               "board is not solved\n";
}

void TestPlayerArguments::interruptedCountsWhatWasSent()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, before);
    QFETCH(QString, summary);

    Sink sink;
    QProcess process;
    // Started here and not through play(), which would return only once the player had ended; the
    // signal has to reach it while it is running.
    process.start(ProgramEnvironment::player(),
                  arguments + QStringList{ "--port", QString::number(sink.port()) });
    QVERIFY(process.waitForStarted());
    // The input is written but its channel is left open. If it were closed, the player would see
    // the end of its input, and could finish by itself instead of waiting to be interrupted.
    if (!input.isEmpty()) {
        process.write(input);
        QVERIFY(process.waitForBytesWritten());
    }
    // The signal waits until the player is known to be sending. In the play row the first datagram
    // goes at once and the next is due 5000 ms later, so the signal arrives in between. More than
    // `before` may have come already, hence the >=.
    QVERIFY(sink.take(before, 10000).size() >= before);
    const qint64 pid = process.processId();
    // processId() gives 0 for a process that is not running, and kill() with 0 would send the
    // signal to the test's own process group.
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
    QVERIFY(process.waitForFinished(10000));
    // Its line said, it ends by the signal itself, as a shell loop expects.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, QProcess on Unix gives the signal's number as the exit
    // code.
    QCOMPARE(process.exitCode(), SIGINT);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // The summary is itself a pattern. Its "(N)" becomes a group that captures the number, and \A
    // and \z tie the match to the whole text, so nothing may be printed before or after it.
    // replace() changes the string it is called on, so it works on a copy.
    const QRegularExpressionMatch match =
            QRegularExpression(QLatin1String("\\A")
                               + QString(summary).replace(QLatin1String("(N)"),
                                                          QLatin1String("([0-9]+)"))
                               + QLatin1String("\\z"))
                    .match(errors);
    QVERIFY2(match.hasMatch(), qPrintable(errors));
    // A solve counts its moves; the restart before them went too.
    const int restart = arguments.first() == QLatin1String("solve") ? 1 : 0;
    // take() adds what came after the signal to what it had already returned, and waits for
    // silence, so this is everything that was sent. If a solve reports 250 moves, 251 datagrams
    // must have come; for play the count already includes RE3, and nothing is added.
    QCOMPARE(sink.take().size(), match.captured(1).toInt() + restart);
}

// Makes a main() with no GUI application, so the tests need no display. The .moc file has to be
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlayerArguments)
#include "tst_playerarguments.moc"
