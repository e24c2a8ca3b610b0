// SPDX-License-Identifier: MIT
#include <QTest>

#include <QFile>
#include <QUdpSocket>

#include "leftbehind.h"
#include "portqueue.h"
#include "udpcounters.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <sys/socket.h>

// What towers-play reads of the kernel, read from bytes that stand for
// it: the socket diagnostics' answers, the UDP tables and counters in
// /proc, a process's stat line. The kernel itself is asked once, to see
// that both ways of reading a socket's queue agree.
Q_DECLARE_METATYPE(PortQueue::DumpPart)

class TestKernelFacts : public QObject
{
    Q_OBJECT

private slots:
    void lookupAnswer_data();
    void lookupAnswer();
    void dumpReply_data();
    void dumpReply();
    void udpTable_data();
    void udpTable();
    void tablesAgreeWithDiagnostics_data();
    void tablesAgreeWithDiagnostics();
    void udpCounters_data();
    void udpCounters();
    void processStat_data();
    void processStat();
};

namespace {

// A netlink message of `type` with `payload` after its header, padded
// as the kernel pads it.
QByteArray message(quint16 type, const QByteArray &payload, quint16 flags = 0)
{
    // The buffer is padded up to netlink's alignment while nlmsg_len leaves the padding out. A
    // payload of 5 bytes gives a length of 21 in a buffer of 24. The padding lets messages be
    // joined with + and each next header still start where a reader looks for it.
    QByteArray bytes(int(NLMSG_SPACE(size_t(payload.size()))), '\0');
    nlmsghdr header{};
    header.nlmsg_len = NLMSG_LENGTH(size_t(payload.size()));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    memcpy(bytes.data(), &header, sizeof header);
    memcpy(bytes.data() + NLMSG_HDRLEN, payload.constData(), size_t(payload.size()));
    return bytes;
}

// The queue's length is the figure the tests read back; apart from the family, the other fields of
// the description stay zero. The flag marks the message as one part of a longer answer, as in a
// dump.
QByteArray socketMessage(quint32 queued)
{
    inet_diag_msg socket{};
    socket.idiag_family = AF_INET;
    socket.idiag_rqueue = queued;
    return message(SOCK_DIAG_BY_FAMILY,
                   QByteArray(reinterpret_cast<const char *>(&socket), sizeof socket),
                   NLM_F_MULTI);
}

// Netlink carries an error as a negative errno, so callers pass the positive constant, such as
// ENOENT, and the sign is turned here.
QByteArray errorMessage(int error)
{
    nlmsgerr body{};
    body.error = -error;
    return message(NLMSG_ERROR, QByteArray(reinterpret_cast<const char *>(&body), sizeof body));
}

// The end of a dump has a payload too: four bytes, an int status that is zero here.
QByteArray doneMessage()
{
    return message(NLMSG_DONE, QByteArray(4, '\0'), NLM_F_MULTI);
}

// The parsers read a datagram as the kernel leaves it: aligned for its
// headers.
struct Datagram {
    // Input longer than the array is cut to 4096 bytes. The size is set before the body copies,
    // and the bytes beyond it stay uninitialised, so a parser may read no further than size.
    explicit Datagram(const QByteArray &bytes)
        : size(size_t(qMin<qsizetype>(bytes.size(), sizeof data)))
    {
        memcpy(data, bytes.constData(), size);
    }
    // A plain char array may start at any address. The alignment lets a parser view its start as
    // an nlmsghdr.
    alignas(nlmsghdr) char data[4096];
    size_t size;
};

const char *const Udp4Header =
        "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode ref pointer drops            \n";
const char *const Udp6Header =
        "  sl  local_address                         remote_address                        st "
        "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";

// The line serves both tables, since the addresses come in as text of any width. The queues are
// one column, sent before received, in hexadecimal: "00000000:00000300" means 768 bytes waiting to
// be read.
QByteArray udp4Line(const char *local, const char *remote, const char *queues)
{
    return QByteArray("  123: ") + local + ' ' + remote + " 07 " + queues
            + " 00:00000000 00000000  1000        0 4242 2 0000000000000000 0\n";
}

// A kernel's /proc/net/snmp, its other protocols' lines around UDP's.
const char *const Snmp =
        "Ip: Forwarding DefaultTTL InReceives\n"
        "Ip: 2 64 1210\n"
        "Tcp: RtoAlgorithm RtoMin ActiveOpens\n"
        "Tcp: 1 200 3\n"
        "Udp: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors InCsumErrors "
        "IgnoredMulti MemErrors\n"
        "Udp: 1111 7 0 1112 42 0 0 0 0\n"
        "UdpLite: InDatagrams NoPorts InErrors OutDatagrams RcvbufErrors SndbufErrors "
        "InCsumErrors IgnoredMulti MemErrors\n"
        "UdpLite: 9 9 9 9 9 9 9 9 9\n";

// Here each counter has a line of its own with the value beside the name, unlike the IPv4 text,
// where one line gives the names and the next the values. The UdpLite6 line must not be counted as
// UDP's.
const char *const Snmp6 = "Ip6InReceives                   \t30\n"
                          "Udp6InDatagrams                 \t12\n"
                          "Udp6NoPorts                     \t3\n"
                          "Udp6InErrors                    \t0\n"
                          "Udp6RcvbufErrors                \t5\n"
                          "UdpLite6InDatagrams             \t99\n";

} // namespace

void TestKernelFacts::lookupAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<qint64>("queued");

    QTest::newRow("a socket with bytes queued") << socketMessage(1536) << qint64(1536);
    QTest::newRow("a socket with an empty queue") << socketMessage(0) << qint64(0);
    // ENOENT is a definite answer, that no socket has the port, and so differs from Unanswered,
    // which leaves the question open.
    QTest::newRow("ENOENT: no socket on the port") << errorMessage(ENOENT) << PortQueue::NoSocket;
    QTest::newRow("another error: the tables must say")
            << errorMessage(EOPNOTSUPP) << PortQueue::Unanswered;
    QTest::newRow("nothing received") << QByteArray() << PortQueue::Unanswered;
    // Two bytes short of the 16 of a header: not even the length field may be relied on, although
    // it is among the bytes received.
    QTest::newRow("cut inside its header")
            << socketMessage(100).left(NLMSG_HDRLEN - 2) << PortQueue::Unanswered;
    // The header is whole and announces the full description, but only 8 bytes of that follow. The
    // announced length has to be checked against the bytes received.
    QTest::newRow("cut inside the socket's description")
            << socketMessage(100).left(NLMSG_HDRLEN + 8) << PortQueue::Unanswered;
    // Here the announced length and the bytes received agree, 24 each. Only a comparison with the
    // size of inet_diag_msg shows that the queue's field is not there.
    QTest::newRow("a header too short for the socket it names")
            << message(SOCK_DIAG_BY_FAMILY, QByteArray(8, '\0')) << PortQueue::Unanswered;
}

void TestKernelFacts::lookupAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(qint64, queued);

    const Datagram datagram(answer);
    QCOMPARE(PortQueue::queueInAnswer(datagram.data, datagram.size), queued);
}

void TestKernelFacts::dumpReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<PortQueue::DumpPart>("part");

    QTest::newRow("an empty dump: its end alone") << doneMessage() << PortQueue::DumpDone;
    QTest::newRow("sockets and the end in one datagram")
            << socketMessage(1) + socketMessage(2) + doneMessage() << PortQueue::DumpDone;
    // Without the end message the reader has to receive again; taking this datagram for the whole
    // dump would miss later sockets.
    QTest::newRow("sockets without the end: more to come")
            << socketMessage(1) + socketMessage(2) << PortQueue::DumpGoesOn;
    QTest::newRow("no UDP diagnostics in this kernel")
            << errorMessage(ENOENT) << PortQueue::DumpRefused;
    QTest::newRow("nothing received") << QByteArray() << PortQueue::DumpRefused;
    // These 21 bytes are enough for a header, so the size alone does not rule them out. The first
    // four, read as a length, give a number far beyond 21.
    QTest::newRow("bytes that are no netlink message")
            << QByteArray("not a netlink message") << PortQueue::DumpRefused;
}

void TestKernelFacts::dumpReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(PortQueue::DumpPart, part);

    const Datagram datagram(reply);
    QCOMPARE(PortQueue::dumpPart(datagram.data, datagram.size), part);
}

void TestKernelFacts::udpTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("port");
    QTest::addColumn<qint64>("queued");

    // Both lines belong to other ports, 0x35 and 0x1F90. The first has 16 bytes queued, so a
    // reader that took any line's queue would return a wrong figure, not zero.
    const QByteArray others = udp4Line("0100007F:0035", "00000000:0000", "00000000:00000010")
            + udp4Line("00000000:1F90", "00000000:0000", "00000000:00000000");
    // The table writes ports in hexadecimal: 45454 is B18E. The queue is hexadecimal too, so 300
    // there is 768 bytes.
    QTest::newRow("the port's socket among others")
            << Udp4Header + others
                    + udp4Line("00000000:B18E", "00000000:0000", "00000000:00000300")
            << 45454 << qint64(0x300);
    QTest::newRow("bound to the loopback address, nothing queued")
            << Udp4Header + udp4Line("0100007F:B18E", "00000000:0000", "00000000:00000000")
            << 45454 << qint64(0);
    // The queues are not added up: the answer is 32, the first line's, and not 2336.
    QTest::newRow("the first of two sockets that share the port")
            << Udp4Header + udp4Line("00000000:B18E", "00000000:0000", "00000000:00000020")
                    + udp4Line("00000000:B18E", "00000000:0000", "00000000:00000900")
            << 45454 << qint64(0x20);
    // An IPv6 address takes 32 digits instead of 8, so the port and the queues cannot be found at
    // fixed offsets in the line.
    QTest::newRow("the IPv6 table's wider addresses")
            << Udp6Header
                    + udp4Line("00000000000000000000000000000000:B18E",
                               "00000000000000000000000000000000:0000", "00000000:00001000")
            << 45454 << qint64(0x1000);
    // The port has to be matched in the local column. This socket is bound to 0x9C40 and merely
    // talks to B18E.
    QTest::newRow("the port only as a remote end: no socket")
            << Udp4Header + udp4Line("0100007F:9C40", "0100007F:B18E", "00000000:00000300")
            << 45454 << PortQueue::NoSocket;
    // Ports are written with four digits, so 0xB18 has to be looked for as 0B18; as B18 it would
    // also match the start of B18E.
    QTest::newRow("a port below 0x1000, its leading zero written")
            << Udp4Header + udp4Line("0100007F:0B18", "00000000:0000", "00000000:00000300")
            << 0xB18 << qint64(0x300);
    // The first line is skipped whatever it holds, even when it would read as a socket's line with
    // 768 bytes queued.
    QTest::newRow("a port on the header line alone: no socket")
            << QByteArray("  sl 00000000:B18E x 07 00000000:00000300\n") << 45454
            << PortQueue::NoSocket;
    QTest::newRow("only the header") << QByteArray(Udp4Header) << 45454 << PortQueue::NoSocket;
    QTest::newRow("nothing read") << QByteArray() << 45454 << PortQueue::NoSocket;
    QTest::newRow("a line cut before its queues")
            << Udp4Header + QByteArray("  123: 00000000:B18E 00000000:0000 07\n") << 45454
            << PortQueue::NoSocket;
}

void TestKernelFacts::udpTable()
{
    QFETCH(QByteArray, table);
    QFETCH(int, port);
    QFETCH(qint64, queued);

    QCOMPARE(PortQueue::queueInTable(table.constData(), quint16(port)), queued);
}

// A socket of this process's own on an ephemeral port, a few
// datagrams waiting in its queue: the diagnostics' lookup, the tables as
// a kernel without diagnostics is read, and the table's text read here
// give the same queue, and none finds the port once it is closed.
void TestKernelFacts::tablesAgreeWithDiagnostics_data()
{
    QTest::addColumn<int>("address"); // a QHostAddress::SpecialAddress
    QTest::addColumn<QString>("table");

    QTest::newRow("the IPv4 loopback address")
            << int(QHostAddress::LocalHost) << "/proc/self/net/udp";
    // It takes IPv4 datagrams too, and is listed in the IPv6 table alone.
    QTest::newRow("the wildcard of IPv4 and IPv6")
            << int(QHostAddress::Any) << "/proc/self/net/udp6";
}

void TestKernelFacts::tablesAgreeWithDiagnostics()
{
    QFETCH(int, address);
    QFETCH(QString, table);

    // A kernel without IPv6 has no IPv6 table, and the toolkit binds the
    // wildcard as IPv4's.
    if (!QFile::exists(table))
        QSKIP(qPrintable(QStringLiteral("no %1 here").arg(table)));
    const QHostAddress bound(static_cast<QHostAddress::SpecialAddress>(address));
    QUdpSocket receiver;
    // Port 0 lets the kernel pick a free port, so the test cannot collide with a running program.
    // It is read back below with localPort().
    if (!receiver.bind(bound, 0))
        QSKIP(qPrintable(QStringLiteral("no socket on %1 here: %2")
                                 .arg(bound.toString(), receiver.errorString())));
    const quint16 port = receiver.localPort();
    // Nothing reads from the receiver, so the three datagrams stay queued while the queue is
    // measured in several ways. Both rows send to the IPv4 loopback address, which the wildcard
    // socket receives as well.
    QUdpSocket sender;
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sender.writeDatagram("MV01", QHostAddress::LocalHost, port), qint64(4));

    const PortQueue queue(port);
    const PortQueue tables(port, PortQueue::TablesOnly);
    QFile file(table);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    const QByteArray text = file.readAll();
    // The figure is compared between the readers and not with the 12 bytes sent, because the
    // kernel also counts its own overhead for each datagram.
    const qint64 fromTable = PortQueue::queueInTable(text.constData(), port);
    // Without this check, readers that all saw an empty queue would agree and prove nothing.
    QVERIFY2(fromTable > 0, text.constData());
    QCOMPARE(queue.queued(), fromTable);
    QCOMPARE(tables.queued(), fromTable);

    // Both objects were made while the socket was open and are asked again after the close, so an
    // answer kept from the first call would fail here.
    receiver.close();
    QCOMPARE(queue.queued(), PortQueue::NoSocket);
    QCOMPARE(tables.queued(), PortQueue::NoSocket);
}

void TestKernelFacts::udpCounters_data()
{
    QTest::addColumn<QByteArray>("snmp");
    QTest::addColumn<QByteArray>("snmp6"); // null: no IPv6
    QTest::addColumn<bool>("known");
    QTest::addColumn<QList<qint64>>("counts"); // received, noPort, queueFull, and IPv6's

    QTest::newRow("IPv4 and IPv6, by name among the others")
            << QByteArray(Snmp) << QByteArray(Snmp6) << true
            << QList<qint64>{ 1111, 7, 42, 12, 3, 5 };
    QTest::newRow("no IPv6: nothing counted there")
            << QByteArray(Snmp) << QByteArray() << true << QList<qint64>{ 1111, 7, 42, 0, 0, 0 };
    QTest::newRow("an older kernel's fewer columns, in another order")
            << QByteArray("Ip: Forwarding\nIp: 1\nUdp: RcvbufErrors InDatagrams NoPorts\n"
                          "Udp: 4 100 2\n")
            << QByteArray() << true << QList<qint64>{ 100, 2, 4, 0, 0, 0 };
    QTest::newRow("a name that begins with a counter's is another counter's")
            << QByteArray("Ip: Forwarding\nIp: 1\nUdp: InDatagramsSeen InDatagrams NoPorts "
                          "RcvbufErrors\nUdp: 9 100 2 4\n")
            << QByteArray() << true << QList<qint64>{ 100, 2, 4, 0, 0, 0 };
    // The counters that were found keep their values and the missing one is -1, but the whole is
    // marked as not known.
    QTest::newRow("a counter missing: not known")
            << QByteArray("Ip: Forwarding\nIp: 1\nUdp: InDatagrams NoPorts\nUdp: 100 2\n")
            << QByteArray() << false << QList<qint64>{ 100, 2, -1, 0, 0, 0 };
    QTest::newRow("names without their values: not known")
            << QByteArray("Ip: Forwarding\nIp: 1\nUdp: InDatagrams NoPorts RcvbufErrors\n")
            << QByteArray() << false << QList<qint64>{ -1, -1, -1, 0, 0, 0 };
    // The third name has no value on UDP's line. The 7 on the UdpLite line that follows must not
    // be taken for it.
    QTest::newRow("fewer values than names: not known")
            << QByteArray("Ip: Forwarding\nIp: 1\nUdp: InDatagrams NoPorts RcvbufErrors\n"
                          "Udp: 5 6\nUdpLite: InDatagrams\nUdpLite: 7\n")
            << QByteArray() << false << QList<qint64>{ 5, 6, -1, 0, 0, 0 };
    // Unlike a counter missing from the IPv4 text, missing IPv6 counters are zero and leave the
    // whole known.
    QTest::newRow("IPv6 without UDP's lines: none counted")
            << QByteArray(Snmp) << QByteArray("Ip6InReceives \t30\n") << true
            << QList<qint64>{ 1111, 7, 42, 0, 0, 0 };
}

void TestKernelFacts::udpCounters()
{
    QFETCH(QByteArray, snmp);
    QFETCH(QByteArray, snmp6);
    QFETCH(bool, known);
    QFETCH(QList<qint64>, counts);

    // A null QByteArray still gives a valid pointer to an empty text from constData(), so the
    // absence of IPv6 has to be passed on as nullptr explicitly.
    const UdpCounters counters =
            UdpCounters::fromText(snmp.constData(), snmp6.isNull() ? nullptr : snmp6.constData());
    QCOMPARE(counters.known, known);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the list at its commas into further macro arguments.
    QCOMPARE((QList<qint64>{ counters.received, counters.noPort, counters.queueFull,
                             counters.received6, counters.noPort6, counters.queueFull6 }),
             counts);
}

void TestKernelFacts::processStat_data()
{
    QTest::addColumn<QByteArray>("stat");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("session");

    // After the name come the state, the parent, the process group and the session, so the session
    // is 790 here and not 800 or 812.
    QTest::newRow("sleeping") << QByteArray("812 (python3) S 800 812 790 0 -1 4194560 123\n")
                              << true << 790;
    QTest::newRow("running") << QByteArray("812 (sh) R 1 812 812 0 -1\n") << true << 812;
    QTest::newRow("stopped") << QByteArray("812 (sh) T 1 812 812 0 -1\n") << true << 812;
    // The session is still reported for a process that no longer runs; the result and the session
    // are separate answers.
    QTest::newRow("a zombie waits to be reaped") << QByteArray("812 (sh) Z 1 812 812 0 -1\n")
                                                 << false << 812;
    QTest::newRow("dead") << QByteArray("812 (sh) X 1 812 812 0 -1\n") << false << 812;
    // A process names itself: its name may look like the rest of the line.
    QTest::newRow("a name that looks like a zombie's line")
            << QByteArray("812 (a) Z 1 1 1) S 1 812 790 0 -1\n") << true << 790;
    // The name ends at the last closing parenthesis, and neither a space nor a line feed inside it
    // ends a field or the line.
    QTest::newRow("a name of spaces and a line feed")
            << QByteArray("812 ( x\ny ) S 1 812 790 0 -1\n") << true << 790;
    QTest::newRow("cut inside the name") << QByteArray("812 (pyth") << false << 0;
    // The state says sleeping, yet the answer is false: a line without its session counts as
    // unreadable.
    QTest::newRow("cut before the session") << QByteArray("812 (sh) S 1 812") << false << 0;
    QTest::newRow("nothing read") << QByteArray() << false << 0;
}

void TestKernelFacts::processStat()
{
    QFETCH(QByteArray, stat);
    QFETCH(bool, runs);
    QFETCH(int, session);

    // It starts at 0, the value the rows with a cut or empty line expect, so for those the parser
    // may leave it untouched but must not store part of a line.
    pid_t found = 0;
    QCOMPARE(LeftBehind::runsByStat(stat.constData(), &found), runs);
    QCOMPARE(int(found), session);
}

QTEST_GUILESS_MAIN(TestKernelFacts)
#include "tst_kernelfacts.moc"
