#!/bin/bash
# Runs a command under a private Xvfb server of its own, on a display
# number the server picks itself, and stops the server afterwards.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT...]" >&2
    exit 2
fi

displayfile=$(mktemp)
trap 'rm -f "$displayfile"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$displayfile" \
    </dev/null >/dev/null 2>&1 &
server=$!

for _ in $(seq 100); do
    [ -s "$displayfile" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "$0: Xvfb did not start" >&2
        exit 1
    fi
    sleep 0.1
done
if [ ! -s "$displayfile" ]; then
    echo "$0: Xvfb gave no display number within 10 seconds" >&2
    kill "$server" 2>/dev/null
    exit 1
fi

DISPLAY=":$(head -n 1 "$displayfile")" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
