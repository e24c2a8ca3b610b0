// SPDX-License-Identifier: MIT
// The limit the window is measured against: a bare receiver on the same
// port, written with POSIX sockets and no toolkit event loop or window. It
// reads up to the receive area's bytes per datagram with a blocking
// receive, decodes them with the window's own decoder, keeps the senders'
// model of the board and writes the same line to standard error.

#include "boardmodel.h"
#include "command.h"
#include "protocol.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

void writeLine(const QString &line)
{
    // One write per line, as the toolkit's default message output does.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace

int main()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(Protocol::Port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        perror("baseline_receiver: bind");
        return 1;
    }
    setvbuf(stderr, nullptr, _IONBF, 0);

    BoardModel board;
    char data[Protocol::ReceiveSize];
    for (;;) {
        const ssize_t size = recv(fd, data, sizeof data, 0);
        const Command command = Command::decode(data, size);
        switch (command.kind) {
        case Command::Restart:
            board.restart(command.count);
            writeLine(command.logLine());
            break;
        case Command::Move:
            writeLine(command.logLine(
                    board.move(command.source, command.destination) == BoardModel::Moved));
            break;
        case Command::None:
            break;
        }
    }
}
