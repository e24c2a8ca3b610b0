// SPDX-License-Identifier: MIT
// Feeds arbitrary sequences of datagrams through the real decoder and the
// window's real carry-out path, and checks after every command that the
// board is sound, that it agrees with the senders' model of the rules
// (which shares no code with the window's board), that every disk is drawn
// where it lies, and that the one log line written is the one the model's
// answer calls for.
//
// Input: records of one length byte (taken modulo 65, so 0 to 64 bytes,
// as the network brings them) followed by that many datagram bytes.

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsScene>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "boardgeometry.h"
#include "boardmodel.h"
#include "command.h"
#include "hanoi.h"
#include "hanoiinspector.h"
#include "protocol.h"

namespace {

Hanoi *window = nullptr;
BoardModel model;
QStringList messages;
quint64 datagramsCarriedOut = 0;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    messages.append(type == QtDebugMsg ? text : QStringLiteral("not a debug message: ") + text);
}

void check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "fuzz_commands: %s\n", what);
        abort();
    }
}

void checkBoard()
{
    const HanoiInspector board(*window);
    check(board.invariantFault(model.disks()).isEmpty(), "board invariant broken");
    check(board.scene()->items().size() == 4 + model.disks(), "scene holds stray items");
    for (int p = 0; p < Protocol::PegCount; ++p) {
        const QList<int> disks = board.peg(p);
        // Element by element: comparing two empty lists with == makes
        // Qt 6.4 hand memcmp a null pointer.
        const QList<int> &modelled = model.peg(p);
        check(disks.size() == modelled.size()
                      && std::equal(disks.cbegin(), disks.cend(), modelled.cbegin()),
              "peg differs from the model");
        double floor = 0;
        for (int disk : disks) {
            const QGraphicsRectItem *item = board.piece(disk).item;
            const QRectF covered = item->mapRectToScene(item->rect()).normalized();
            check(qAbs(covered.center().x() - BoardGeometry::pegAxis(p)) < 1e-9 && covered.bottom() == floor,
                  "disk drawn in the wrong place");
            floor = covered.top();
        }
    }
}

void carryOutAndCheck(const char *data, int size)
{
    const Command command = Command::decode(data, size);
    check(command.text().size() <= size && !QString(command.text()).contains(QChar(0)),
          "datagram text");
    check(command.actedOn >= 0 && command.actedOn <= command.text().size(),
          "acted on bytes not received, or past a NUL");

    int expectedResult = 1;
    switch (command.kind) {
    case Command::Restart:
        check(command.count >= Protocol::MinDisks && command.count <= Protocol::MaxDisks,
              "restart count out of range");
        check(command.endsPass(), "a restart must end the pass");
        check(command.actedOn >= 2, "a restart acts on its two letters");
        model.restart(command.count);
        break;
    case Command::Move:
        check(!command.endsPass(), "a move must not end the pass");
        check(command.actedOn == 4, "a move acts on four bytes");
        expectedResult = model.move(command.source, command.destination) == BoardModel::Moved;
        break;
    case Command::BadMove:
        check(command.endsPass(), "a bad move must end the pass");
        check(command.actedOn == 2 || command.actedOn == 3, "a bad move acts on two or three bytes");
        break;
    case Command::None:
        check(!command.endsPass() && command.actedOn == 0, "a dropped datagram acts on nothing");
        break;
    }

    messages.clear();
    carryOut(*window, command);
    const QStringList expected = command.kind == Command::None || command.kind == Command::BadMove
            ? QStringList()
            : QStringList{ command.logLine(expectedResult) };
    check(messages == expected, "the log line differs from the model's answer");

    // The program returns to the event loop between passes; the scene
    // finishes its bookkeeping there.
    if (command.endsPass())
        QCoreApplication::processEvents();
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
    qInstallMessageHandler(recordMessage);
    atexit(reportCount);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input starts from the board the program starts with.
    window->Init(Protocol::StartingDisks);
    window->DrawGame();
    model.restart(Protocol::StartingDisks);

    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at] % 65, size - at - 1);
        ++at;
        // What the socket hands over: at most the receive area's bytes, in
        // a buffer of exactly that size so that any read past it is caught.
        const size_t received = std::min<size_t>(length, Protocol::ReceiveSize);
        std::vector<char> datagram(data + at, data + at + received);
        carryOutAndCheck(datagram.data(), int(received));
        at += length;
    }
    QCoreApplication::processEvents();
    return 0;
}
