#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs a command under a private Xvfb server of its own, on a display
# number the server picks itself. The server, the command and whatever the
# command started are stopped afterwards, also when this script is ended
# by a signal (a killed ctest run, Ctrl-C).
set -u
set -m # the command gets a process group of its own, to be stopped as one

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

if ! command -v Xvfb >/dev/null; then
    echo "$0: there is no Xvfb: tools/install-dependencies.sh xvfb installs it" >&2
    exit 1
fi

server=
command=
displayfile=$(mktemp)
serverlog=$(mktemp)

# Signals the process group led by a child of this script's. Only ever
# a pid above 1: "kill -- -1" would reach every process the user may signal.
stop_group() {
    case $1 in
        '' | *[!0-9]* | 0 | 1)
            echo "$0: not signalling process group \"$1\": no child of this script's" >&2
            return 1 ;;
    esac
    kill -TERM -- "-$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

stop() {
    if [ -n "$command" ]; then
        stop_group "$command"
    fi
    if [ -n "$server" ]; then
        stop_group "$server"
    fi
    rm -f "$displayfile" "$serverlog"
}
trap stop EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Servers started in network namespaces of their own all take display 0,
# since each listens on its namespace's own socket, and so share the files
# a server names after its display in /tmp, among them the keyboard map it
# compiles there while it starts: two starting at once can read each
# other's half-written map and end ("Failed to activate virtual core
# keyboard"). So they start one at a time, machine-wide, under a lock on
# /tmp itself (which leaves no file behind), let go once the display
# number is written, after the map is loaded.
exec 4</tmp
if ! flock -w 60 4; then
    echo "$0: another Xvfb held /tmp's start-up lock for a minute" >&2
    exit 1
fi
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
    3>"$displayfile" 4>&- </dev/null >/dev/null 2>"$serverlog" &
server=$!
case $server in '' | *[!0-9]* | 0 | 1) echo "$0: Xvfb got no usable pid ($server)" >&2; exit 1 ;; esac

for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "$0: Xvfb did not start; it wrote:" >&2
        cat "$serverlog" >&2
        exit 1
    fi
    sleep 0.1
done
flock -u 4
exec 4>&-
if [ ! -s "$displayfile" ]; then
    echo "$0: Xvfb gave no display number within 10 seconds; it wrote:" >&2
    cat "$serverlog" >&2
    exit 1
fi

# In the background and waited for, so that a signal to this script is
# taken at once rather than when the command ends. Standard input stays
# the script's own.
DISPLAY=":$(head -n 1 "$displayfile")" "$@" <&0 &
command=$!
case $command in '' | *[!0-9]* | 0 | 1) echo "$0: the command got no usable pid ($command)" >&2; exit 1 ;; esac
wait "$command"
status=$?
command=
exit $status
