#!/bin/bash
# SPDX-License-Identifier: MIT
# xvfb-signal.sh RUNNER: the Xvfb runner, ended by a signal, stops its
# server and its command (and what the command started) before it goes.
set -u
runner=$1
marker="towers-xvfb-signal-$$"

# signal SIGNAL PID: never to pid 0 or below, which name whole groups or
# every process one may signal.
signal() {
    [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || { echo "not signalling pid '$2'" >&2; return 1; }
    kill "-$1" "$2" 2>/dev/null
}

# The command starts a child of its own, as a test starts the window.
"$runner" bash -c "sleep 300 & exec -a $marker sleep 300" </dev/null &
script=$!

server=
for _ in $(seq 100); do
    server=$(pgrep -P "$script" -x Xvfb)
    [ -n "$server" ] && pgrep -f "$marker" >/dev/null && break
    sleep 0.1
done
if [ -z "$server" ] || ! pgrep -f "$marker" >/dev/null; then
    echo "FAIL: the runner did not start Xvfb and its command" >&2
    signal TERM "$script"
    exit 1
fi
command=$(pgrep -f "$marker")
grandchild=$(pgrep -P "$command" -x sleep)

signal TERM "$script"
for _ in $(seq 50); do
    signal 0 "$script" || break
    sleep 0.1
done

status=0
for pid in "$script:the runner" "$server:Xvfb" "$command:the command" "$grandchild:the command's child"; do
    if [ -n "${pid%%:*}" ] && signal 0 "${pid%%:*}"; then
        echo "FAIL: ${pid#*:} (pid ${pid%%:*}) still runs after SIGTERM to the runner" >&2
        signal KILL "${pid%%:*}"
        status=1
    fi
done
[ $status -eq 0 ] && echo "the runner stopped Xvfb, its command and the command's child"
exit $status
