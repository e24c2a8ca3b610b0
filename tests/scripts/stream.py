#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# stream.py PORT: sends the comparison stream to 127.0.0.1:PORT, one
# datagram each, in order: restarts of every spelling, moves carried out
# and refused, junk, the bytes 0x80 to 0xff, NUL bytes, line ends and
# over-long datagrams up to the largest one, then the closing restart
# that tells the reader the stream has been read.
import socket
import sys
import time

CLOSING = b"RE 042"


def stream():
    yield from [b"RE3", b"MV02", b"MV01", b"MV21", b"MV02", b"MV10", b"MV12", b"MV02"]
    yield from [b"RE0", b"RE250", b"RE", b"RE+", b"RE x", b"RE  -5", b"RE007", b"RE+4",
                b"RE\t6", b"RE2147483648", b"RE-2147483649", b"RE4"]
    yield from [b"MV11", b"MV20", b"MV01", b"MV10", b"MV33", b"MV0", b"MV", b"MV0x", b"MV/2",
                b"MV3:", b"MV12", b"MV21"]
    yield from [b"hello", b"", b"mv02", b"re3", b" MV02", b"MV 02", b"XX", b"R", b"M"]
    high = bytes(range(0x80, 0x100))
    yield from [high[i:i + 8] for i in range(0, len(high), 8)]
    yield from [b"MV02\xe9", b"RE\xff3", b"RE5\xc3\xa9", b"MV\xc3\xa902", b"\xef\xbb\xbfRE3"]
    yield from [b"RE4\x00junk", b"\x00MV02", b"MV\x0002", b"MV01\x00", b"\x00"]
    yield from [b"RE3\n", b"MV02\r\n", b"\nMV01", b"MV21\r", b"RE\r\n5"]
    yield from [b"MV02" + b"x" * 1000, b"RE6" + b"9" * 100, b"MV01" + bytes(range(256)) * 4,
                b"RE3" + b"\x00" * 65504]
    yield CLOSING


def main():
    port = int(sys.argv[1])
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for datagram in stream():
        sender.sendto(datagram, ("127.0.0.1", port))
        # Well below what the window's receive buffer holds, even emulated.
        time.sleep(0.005)
    return 0


if __name__ == "__main__":
    sys.exit(main())
