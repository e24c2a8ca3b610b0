#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Solves the Tower of Hanoi on the towers window.

    solve.py N [--host HOST] [--port PORT] [--print]

Sends "RE<N>" (restart with N disks), then the 2^N - 1 moves "MV<s><d>"
that carry the tower from the left peg (0) to the right one (2), one UDP
datagram each. With --print it writes the commands to standard output
instead, one per line, for `towers-play play` or `towers-play check`.
"""

import argparse
import os
import socket
import sys
import time


def moves(n, source, destination, spare):
    """The standard solution: the n-1 disks above out of the way, the
    largest across, the n-1 disks back on top of it."""
    if n == 0:
        return
    yield from moves(n - 1, source, spare, destination)
    yield source, destination
    yield from moves(n - 1, spare, destination, source)


def fail(message, status=1):
    """One line on standard error and a non-zero status, as towers-play does."""
    print("%s: %s" % (os.path.basename(sys.argv[0]), message), file=sys.stderr)
    return status


class Parser(argparse.ArgumentParser):
    """argparse, ending a bad command line with one line, not two."""

    def error(self, message):
        sys.exit(fail("%s; usage: %s N (1 to 100) [--host HOST] [--port PORT] [--print]"
                      % (message, self.prog), 2))


def print_commands(commands):
    """Each command on its own line, or one line saying why not."""
    if sys.stdout is None:  # started with its output closed
        return fail("cannot write the commands: the output is closed")
    try:
        for command in commands:
            print(command, flush=True)
    except OSError as error:
        # Python would complain again when it flushes at exit: give it
        # somewhere to write.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        if isinstance(error, BrokenPipeError):  # the reader has gone (| head, say)
            return fail("the output was closed before the last command")
        return fail("cannot write the commands: %s" % error.strerror)
    return 0


def main():
    parser = Parser(description="Solves the towers window's puzzle.")
    parser.add_argument("disks", type=int, help="number of disks, 1 to 100")
    parser.add_argument("--host", default="127.0.0.1", help="the window's host (IPv4)")
    parser.add_argument("--port", type=int, default=45454, help="the window's UDP port")
    parser.add_argument("--print", action="store_true", help="print the commands instead")
    args = parser.parse_args()
    if not 1 <= args.disks <= 100:
        parser.error("the number of disks is 1 to 100")
    if not 1 <= args.port <= 65535:
        parser.error("the port is 1 to 65535")

    commands = ["RE%d" % args.disks]
    commands += ["MV%d%d" % move for move in moves(args.disks, 0, 2, 1)]

    if args.print:
        return print_commands(commands)

    # The window listens on IPv4 only.
    try:
        address = socket.getaddrinfo(args.host, args.port, socket.AF_INET, socket.SOCK_DGRAM)[0][4]
    except (socket.gaierror, UnicodeError) as error:
        return fail("cannot resolve host '%s' to an IPv4 address: %s" % (args.host, error))

    # The window never answers, and the kernel drops what its socket
    # cannot hold: a short pause between datagrams keeps every one. A
    # connected socket hears the kernel say that nothing listens there.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        try:
            sender.connect(address)
            for command in commands:
                sender.send(command.encode("ascii"))
                time.sleep(0.02)
        except ConnectionRefusedError:
            return fail("nothing listens at %s port %d" % address)
        except OSError as error:
            return fail("cannot send to %s port %d: %s" % (address[0], address[1], error.strerror))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:  # Ctrl-C: one line, and the status a shell gives it
        sys.exit(fail("interrupted", 130))
