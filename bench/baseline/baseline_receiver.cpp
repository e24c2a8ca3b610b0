// The limit the window is measured against: a bare receiver on the same
// port, written with POSIX sockets and no toolkit. It reads up to ten bytes
// per datagram with a blocking receive, decodes them as the window does,
// keeps the same board and writes the same line to standard error.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Board {
    int pegs[3][101];

    void restart(int count)
    {
        for (int i = 0; i < count; ++i)
            pegs[0][i] = i;
        pegs[0][count] = -1;
        pegs[1][0] = -1;
        pegs[2][0] = -1;
    }

    int move(int source, int destination)
    {
        if (source == destination)
            return 0;
        int cs = 0;
        while (pegs[source][cs] != -1)
            ++cs;
        int cd = 0;
        while (pegs[destination][cd] != -1)
            ++cd;
        if (cs == 0 || (cd > 0 && pegs[destination][cd - 1] > pegs[source][cs - 1]))
            return 0;
        pegs[destination][cd] = pegs[source][cs - 1];
        pegs[source][cs - 1] = -1;
        pegs[destination][cd + 1] = -1;
        return 1;
    }
};

int readCount(const char *text, int length)
{
    int i = 0;
    while (i < length && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == length || text[i] < '0' || text[i] > '9')
        return 7;
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

int peg(const char *data, int size, int index)
{
    return index < size && data[index] >= '0' && data[index] <= '2' ? data[index] - '0' : -1;
}

void writeLine(const std::string &line)
{
    // One write per line, as the toolkit's default message output does.
    fwrite(line.data(), 1, line.size(), stderr);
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
    address.sin_port = htons(45454);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        perror("baseline_receiver: bind");
        return 1;
    }
    setvbuf(stderr, nullptr, _IONBF, 0);

    Board board;
    board.restart(7);
    char data[10];
    for (;;) {
        ssize_t size = recv(fd, data, sizeof data, 0);
        if (size < 0)
            size = 0;
        const int length = int(size);
        const std::string text(data, strnlen(data, size_t(length)));
        if (length >= 2 && data[0] == 'R' && data[1] == 'E') {
            int count = readCount(data + 2, int(strnlen(data + 2, size_t(length - 2))));
            count = count < 1 ? 1 : count > 100 ? 100 : count;
            board.restart(count);
            writeLine(text + " Restart the game with " + std::to_string(count) + " Disk(s) \n");
        } else if (length >= 2 && data[0] == 'M' && data[1] == 'V') {
            const int source = peg(data, length, 2);
            const int destination = peg(data, length, 3);
            if (source < 0 || destination < 0)
                continue;
            if (board.move(source, destination))
                writeLine(text + " Move a disk from " + std::to_string(source) + " to "
                          + std::to_string(destination) + " \n");
            else
                writeLine("Error while moving \n");
        }
    }
}
