// SPDX-License-Identifier: MIT
#ifndef SOLVERSCRIPTS_H
#define SOLVERSCRIPTS_H

#include <QByteArray>

// Pieces of the solvers that the player's tests write.

// The run's window, for the solvers that hold or end it: the process that
// holds the socket bound to its port (0xB18E) in the run's own /proc, found
// by the socket, not by a name an emulator changes.
inline const QByteArray FindWindowSh =
        "inode=$(awk '$2 ~ /:B18E$/ { print $10 }' /proc/net/udp)\n"
        "for p in /proc/[0-9]*; do for f in $p/fd/*; do\n"
        "    [ \"$(readlink \"$f\")\" = \"socket:[$inode]\" ] && window=${p#/proc/}\n"
        "done; done 2>/dev/null\n"
        "[ \"${window:-0}\" -gt 0 ] || exit 9\n";
inline const QByteArray FindWindowPy =
        "def findWindow():\n"
        "    inode = [l.split()[9] for l in open('/proc/net/udp').readlines()[1:]\n"
        "             if l.split()[1].endswith(':B18E')][0]\n"
        "    for p in [p for p in os.listdir('/proc') if p.isdigit()]:\n"
        "        try:\n"
        "            for f in os.listdir('/proc/%s/fd' % p):\n"
        "                if os.readlink('/proc/%s/fd/%s' % (p, f)) == 'socket:[%s]' % inode:\n"
        "                    return int(p)\n"
        "        except OSError:\n"
        "            pass\n"
        "    sys.exit(9)\n";

#endif // SOLVERSCRIPTS_H
