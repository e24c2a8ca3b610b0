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
me=${0##*/}

# One line on standard error and a non-zero status, as towers-play does.
fail() {
    echo "$me: $2" >&2
    exit "$1"
}
usage() {
    fail 2 "$1; usage: $me N (1 to 100) [--host HOST] [--port PORT] [--print]"
}

while [ $# -gt 0 ]; do
    case "$1" in
        --host|--port)
            [ $# -ge 2 ] || usage "$1 needs a value"
            if [ "$1" = --host ]; then host=$2; else port=$2; fi
            shift 2 ;;
        --print) print=yes; shift ;;
        -*) usage "unknown option $1" ;;
        *) [ -z "$disks" ] || usage "one number of disks, not '$disks' and '$1'"
           disks=$1; shift ;;
    esac
done
if ! [[ "$disks" =~ ^[0-9]+$ ]] || [ "$disks" -lt 1 ] || [ "$disks" -gt 100 ]; then
    usage "the number of disks is 1 to 100"
fi
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    usage "the port is 1 to 65535"
fi
# The window listens on IPv4 only; bash would send to an IPv6 address
# without a word.
case "$host" in
    *:*) fail 1 "'$host' is not IPv4, and the window listens on IPv4 only" ;;
esac

# A closed output is an error to report, not a signal to die of silently.
trap '' PIPE
# Ctrl-C: one line, and the status a shell gives it. Said between two
# commands: a trap runs where the signal finds the script, and inside
# send() standard error may be sent elsewhere.
interrupted=no
trap 'interrupted=yes' INT
stop_if_interrupted() {
    [ $interrupted = no ] || fail 130 interrupted
}

# What a failed write of the commands said, for the one line that ends it.
errors=
if [ $print = yes ]; then
    errors=$(mktemp) || fail 1 "cannot make a temporary file"
    trap 'rm -f "$errors"' EXIT
fi
write_failed() {
    stop_if_interrupted
    local said
    said=$(cat "$errors")
    case "$said" in
        *"Broken pipe"*) fail 1 "the output was closed before the last command" ;;
        *) fail 1 "cannot write the commands: ${said##*: }" ;;
    esac
}

send() {
    stop_if_interrupted
    if [ $print = yes ]; then
        echo "$1" 2>"$errors" || write_failed
    else
        # One printf is one datagram. The window never answers, and the
        # kernel drops what its socket cannot hold: pause a little.
        { printf '%s' "$1" > "/dev/udp/$host/$port"; } 2>/dev/null \
            || fail 1 "cannot send to $host port $port"
        # A Ctrl-C ends the sleep too: not a failure for set -e to end on.
        sleep 0.02 || stop_if_interrupted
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
stop_if_interrupted
