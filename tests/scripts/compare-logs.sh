#!/bin/bash
# SPDX-License-Identifier: MIT
# compare-logs.sh PROGRAM...: every towers window answers one stream of
# datagrams (stream.py) with the same log, byte for byte: windows of other
# builds, toolkits and processors (an ARM one through the wrapper its build
# writes, which runs it under qemu). Each window runs under an Xvfb of its
# own, in a network namespace of its own with the stream's sender
# (harness/run-isolated.sh, which takes TOWERS_PORT_LOCK_FILE where none
# can be made), so that no two of them, nor any other program, meet on the
# port. The first program's log is the one the others are compared with;
# all logs are kept in the folder COMPARE_LOGS_DIR names (default: a
# temporary one, removed).
set -u
here=$(cd "$(dirname "$0")" && pwd)
xvfb=$here/../../harness/run-with-xvfb.sh
isolated=$here/../../harness/run-isolated.sh
port=45454

if [ $# -lt 2 ]; then
    echo "usage: $0 PROGRAM PROGRAM..." >&2
    exit 2
fi

for program in "$@"; do
    if [ ! -x "$program" ]; then
        echo "SKIP: there is no window to compare at $program: build its preset first" >&2
        exit 77
    fi
done

if [ -n "${COMPARE_LOGS_DIR:-}" ]; then
    logs=$COMPARE_LOGS_DIR
    mkdir -p "$logs"
else
    logs=$(mktemp -d)
    trap 'rm -rf "$logs"' EXIT
fi

# play PROGRAM LOG: starts the window, sends the stream once the window
# answers, and stops it once the stream's closing line is in its log.
play() {
    local program=$1 log=$2 runtime runner
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    env -i PATH="$PATH" LC_ALL=C.UTF-8 XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
        "$xvfb" "$program" </dev/null >/dev/null 2>"$log" &
    runner=$!
    # The window reads the port once it is up: ask it for a restart until
    # it writes one (60 s at most, for an emulated start), then cut those
    # lines off, so that the comparison starts with the stream.
    local tries=0 ready=no
    while [ $tries -lt 600 ] && kill -0 "$runner" 2>/dev/null; do
        printf 'RE1' >"/dev/udp/127.0.0.1/$port"
        if grep -q '^RE1 ' "$log"; then
            ready=yes
            break
        fi
        tries=$((tries + 1))
        sleep 0.1
    done
    if [ $ready = yes ]; then
        sleep 0.2
        local skip
        skip=$(wc -l <"$log")
        "$here/stream.py" "$port"
        tries=0
        until grep -q '^RE 042 ' "$log" || [ $tries -ge 600 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
        # The ready probes may still be arriving after the count: drop
        # every leading probe line.
        tail -n +"$((skip + 1))" "$log" | awk 'begun || !/^RE1 / { begun = 1; print }' >"$log.stream"
    fi
    [ "$runner" -gt 0 ] && kill -TERM "$runner" 2>/dev/null
    wait "$runner" 2>/dev/null
    rm -rf "$runtime"
    [ $ready = yes ] || { echo "FAIL: $program never answered a restart" >&2; return 1; }
    grep -q '^RE 042 ' "$log.stream" || { echo "FAIL: $program did not read the whole stream" >&2; return 1; }
}
export -f play
export xvfb here port

status=0
index=0
reference=
for program in "$@"; do
    index=$((index + 1))
    log=$logs/$index.log
    echo "$program" >"$logs/$index.program"
    if ! "$isolated" "${TOWERS_PORT_LOCK_FILE:-$logs/udp$port.lock}" \
        bash -c 'play "$@"' play "$program" "$log"; then
        status=1
        continue
    fi
    if [ -z "$reference" ]; then
        reference=$log.stream
        echo "reference: $program, $(wc -l <"$reference") lines, $(wc -c <"$reference") bytes"
    elif cmp -s "$reference" "$log.stream"; then
        echo "same log: $program"
    else
        echo "FAIL: $program's log differs from $(cat "$logs/1.program")'s:" >&2
        diff -a "$reference" "$log.stream" | head -n 20 >&2
        status=1
    fi
done
exit $status
