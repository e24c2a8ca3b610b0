#!/bin/bash
# SPDX-License-Identifier: MIT
# run-without-display.sh: tools/run.sh with no display to show the window
# on says so in one line and ends with status 1, before it installs or
# builds anything and before the toolkit can abort (status 134, a core).
set -u
source=$(cd "$(dirname "$0")/../.." && pwd)
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY "$source/tools/run.sh" </dev/null >/dev/null 2>"$errors"
status=$?
lines=$(wc -l <"$errors")
if [ $status -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q 'DISPLAY' "$errors"; then
    echo "FAIL: status $status (wanted 1), $lines lines on standard error (wanted 1):" >&2
    cat "$errors" >&2
    exit 1
fi
echo "tools/run.sh without a display: $(cat "$errors")"
