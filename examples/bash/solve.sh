#!/bin/bash
# SPDX-License-Identifier: MIT
# Solves the Tower of Hanoi on the towers window, with nothing but bash.
#
#   solve.sh N [--host HOST] [--port PORT] [--print]
#
# Sends "RE<N>" (restart with N disks), then the 2^N - 1 moves "MV<s><d>"
# from the left peg (0) to the right one (2), one UDP datagram each,
# through bash's /dev/udp. With --print it writes the commands to standard
# output instead, one per line, for `towers-play play` or `check`.
set -eu

disks=
host=127.0.0.1
port=45454
print=no
while [ $# -gt 0 ]; do
    case "$1" in
        --host) host=$2; shift 2 ;;
        --port) port=$2; shift 2 ;;
        --print) print=yes; shift ;;
        *) disks=$1; shift ;;
    esac
done
if ! [[ "$disks" =~ ^[0-9]+$ ]] || [ "$disks" -lt 1 ] || [ "$disks" -gt 100 ]; then
    echo "usage: $0 N (1 to 100) [--host HOST] [--port PORT] [--print]" >&2
    exit 2
fi

send() {
    if [ $print = yes ]; then
        echo "$1"
    else
        # One printf is one datagram. The window never answers, and the
        # kernel drops what its socket cannot hold: pause a little.
        printf '%s' "$1" > "/dev/udp/$host/$port"
        sleep 0.02
    fi
}

# The standard solution: the n-1 disks above out of the way, the largest
# across, the n-1 disks back on top of it.
move_tower() { # disks source destination spare
    [ "$1" -eq 0 ] && return
    move_tower $(($1 - 1)) "$2" "$4" "$3"
    send "MV$2$3"
    move_tower $(($1 - 1)) "$4" "$3" "$2"
}

send "RE$disks"
move_tower "$disks" 0 2 1
