/* SPDX-License-Identifier: MIT */
/*
 * Solves the Tower of Hanoi on the towers window, with POSIX sockets.
 *
 *   solve N [--host ADDRESS] [--port PORT] [--print]
 *
 * Sends "RE<N>" (restart with N disks), then the 2^N - 1 moves "MV<s><d>"
 * from the left peg (0) to the right one (2), one UDP datagram each. With
 * --print it writes the commands to standard output instead, one per line,
 * for `towers-play play` or `towers-play check`.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static const char *program;
static const char *host;
static int port;
static int sender = -1; /* the socket, or -1 to print */
static char interrupted_line[512];

/* Ctrl-C: one line, and the status a shell gives it. The line is made
 * beforehand, as a signal handler may only write it. */
static void interrupted(int signal)
{
    (void)signal;
    const ssize_t written = write(STDERR_FILENO, interrupted_line, strlen(interrupted_line));
    (void)written;
    _exit(130);
}

/* One line on standard error and a non-zero status, as towers-play does. */
static void fail(const char *message)
{
    fprintf(stderr, "%s: %s\n", program, message);
    exit(1);
}

static void send_command(const char *command)
{
    if (sender < 0) {
        if (printf("%s\n", command) < 0 || fflush(stdout) != 0) {
            if (errno == EPIPE)
                fail("the output was closed before the last command");
            fprintf(stderr, "%s: cannot write the commands: %s\n", program, strerror(errno));
            exit(1);
        }
        return;
    }
    /* One call, one datagram. The window never answers, and the kernel
     * drops what its socket cannot hold: pause a little between them.
     * The socket is connected, so the kernel says when nothing listens. */
    if (send(sender, command, strlen(command), 0) < 0) {
        fprintf(stderr, "%s: %s %s port %d: %s\n", program,
                errno == ECONNREFUSED ? "nothing listens at" : "cannot send to", host, port,
                strerror(errno));
        exit(1);
    }
    struct timespec pause = { 0, 20 * 1000 * 1000 };
    nanosleep(&pause, NULL);
}

static void usage(void)
{
    fprintf(stderr, "usage: %s N (1 to 100) [--host ADDRESS] [--port PORT] [--print]\n",
            program);
    exit(2);
}

/* The whole text a number, and in range: "5x" or "" is no number. */
static int number(const char *text, long least, long most, const char *what)
{
    char *end;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < least || value > most) {
        fprintf(stderr, "%s: '%s' is not %s (%ld to %ld)\n", program, text, what, least, most);
        exit(2);
    }
    return (int)value;
}

/* The standard solution: the n-1 disks above out of the way, the largest
 * across, the n-1 disks back on top of it. */
static void move_tower(int disks, int source, int destination, int spare)
{
    char command[8];
    if (disks == 0)
        return;
    move_tower(disks - 1, source, spare, destination);
    snprintf(command, sizeof command, "MV%d%d", source, destination);
    send_command(command);
    move_tower(disks - 1, spare, destination, source);
}

int main(int argc, char *argv[])
{
    program = argv[0];
    host = "127.0.0.1";
    port = 45454;
    int print = 0;
    int disks = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--host") == 0 && i + 1 < argc)
            host = argv[++i];
        else if (strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = number(argv[++i], 1, 65535, "a port");
        else if (strcmp(argv[i], "--print") == 0)
            print = 1;
        else if (disks == 0 && argv[i][0] != '-')
            disks = number(argv[i], 1, 100, "a number of disks");
        else
            usage();
    }
    if (disks == 0)
        usage();

    /* A closed output is an error to report, not a signal to die of. */
    signal(SIGPIPE, SIG_IGN);
    snprintf(interrupted_line, sizeof interrupted_line, "%s: interrupted\n", program);
    signal(SIGINT, interrupted);
    if (!print) {
        struct sockaddr_in window;
        memset(&window, 0, sizeof window);
        window.sin_family = AF_INET;
        window.sin_port = htons((unsigned short)port);
        if (inet_pton(AF_INET, host, &window.sin_addr) != 1) {
            fprintf(stderr, "%s: '%s' is not an IPv4 address\n", argv[0], host);
            return 2;
        }
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        if (sender < 0 || connect(sender, (struct sockaddr *)&window, sizeof window) < 0)
            fail("cannot open a socket to the window");
    }

    char restart[8];
    snprintf(restart, sizeof restart, "RE%d", disks);
    send_command(restart);
    move_tower(disks, 0, 2, 1);
    if (sender >= 0)
        close(sender);
    return 0;
}
