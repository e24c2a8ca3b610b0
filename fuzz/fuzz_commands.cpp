// Feeds arbitrary sequences of datagrams through the real decoder and the
// real board, and checks after every command that the board is sound, that
// it agrees with a plain model of the puzzle, and that the log line says
// what was done.
//
// Input: records of one length byte (taken modulo 65, so 0 to 64 bytes,
// as the network brings them) followed by that many datagram bytes.

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command.h"
#include "hanoi.h"
#include "hanoiinspector.h"

namespace {

Hanoi *window = nullptr;
quint64 datagramsCarriedOut = 0;

struct Model {
    int count = 7;
    std::array<std::vector<int>, 3> pegs;

    void restart(int disks)
    {
        count = disks;
        pegs = {};
        for (int i = 0; i < disks; ++i)
            pegs[0].push_back(i);
    }

    int move(int source, int destination)
    {
        if (source == destination || pegs[source].empty())
            return 0;
        if (!pegs[destination].empty() && pegs[destination].back() > pegs[source].back())
            return 0;
        pegs[destination].push_back(pegs[source].back());
        pegs[source].pop_back();
        return 1;
    }
};

Model model;

void fail(const char *what)
{
    fprintf(stderr, "fuzz_commands: %s\n", what);
    abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

void checkBoard()
{
    const HanoiInspector board(*window);
    check(board.invariantFault(model.count).isEmpty(), "board invariant broken");
    for (int p = 0; p < 3; ++p) {
        const QList<int> disks = board.peg(p);
        check(disks.size() == int(model.pegs[p].size()), "peg differs from the model");
        for (int k = 0; k < disks.size(); ++k) {
            check(disks[k] == model.pegs[p][k], "disk differs from the model");
            const Piece &piece = board.piece(disks[k]);
            const QTransform placed = QTransform::fromTranslate(
                    -150 + 150 * p - 0.5 * piece.width, -k * board.diskHeight());
            check(piece.item->transform() == placed, "disk drawn in the wrong place");
        }
    }
}

QString expectedText(const char *data, int size)
{
    int length = 0;
    while (length < size && data[length] != '\0')
        ++length;
    return QString::fromLatin1(data, length);
}

void carryOut(const char *data, int size)
{
    const Command command = Command::decode(data, size);
    const QString text = expectedText(data, size);
    check(command.text == text, "datagram text");

    switch (command.kind) {
    case Command::Restart: {
        check(command.count >= 1 && command.count <= 100, "restart count out of range");
        check(command.endsPass, "a restart must end the pass");
        window->Init(command.count);
        window->DrawGame();
        model.restart(command.count);
        check(HanoiInspector(*window).scene()->items().size() == 4 + model.count,
              "scene holds stray items");
        // The program returns to the event loop after every restart; the
        // scene finishes its bookkeeping there.
        QCoreApplication::processEvents();
        check(command.logLine()
                      == QStringLiteral("%1 Restart the game with %2 Disk(s) ")
                                 .arg(text, QString::number(command.count)),
              "restart line");
        break;
    }
    case Command::Move: {
        check(size >= 4 && data[0] == 'M' && data[1] == 'V', "move without its bytes");
        check(command.source == data[2] - '0' && command.destination == data[3] - '0',
              "move pegs");
        const int result = window->MovePart(command.source, command.destination);
        check(result == model.move(command.source, command.destination),
              "move result differs from the model");
        const QString line = result
                ? QStringLiteral("%1 Move a disk from %2 to %3 ")
                          .arg(text, QString::number(command.source),
                               QString::number(command.destination))
                : QStringLiteral("Error while moving ");
        check(command.logLine(result) == line, "move line");
        break;
    }
    case Command::None:
        check(command.logLine().isEmpty(), "a dropped datagram must write nothing");
        break;
    }
    checkBoard();
    ++datagramsCarriedOut;
}

void reportCount()
{
    fprintf(stderr, "fuzz_commands: %llu datagrams carried out\n",
            static_cast<unsigned long long>(datagramsCarriedOut));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_commands";
    static char *argv[] = { name, nullptr };
    new QApplication(argc, argv);
    window = new Hanoi;
    atexit(reportCount);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input starts from the board the program starts with.
    window->Init(7);
    window->DrawGame();
    model.restart(7);

    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at] % 65, size - at - 1);
        ++at;
        // What the socket hands over: at most ten bytes, in a buffer of
        // exactly that size so that any read past it is caught.
        const size_t received = std::min<size_t>(length, Command::MaxDatagramSize);
        std::vector<char> datagram(data + at, data + at + received);
        carryOut(datagram.data(), int(received));
        at += length;
    }
    QCoreApplication::processEvents();
    return 0;
}
