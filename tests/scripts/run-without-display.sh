#!/bin/bash
# SPDX-License-Identifier: MIT
# run-without-display.sh: tools/run.sh with no display to show the window
# on says so in one line and ends with status 1, before it installs or
# builds anything and before the toolkit can abort (status 134, a core).
# Its hint works when followed: the profile it names installs the package
# that holds Xvfb, and the Xvfb runner it names, where there is no Xvfb,
# names that command in turn.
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
hint=$(sed -n 's/.*private X server: //p' "$errors")
read -r installer profile and runner rest <<<"$hint"
if [ "$installer" != tools/install-dependencies.sh ] || [ "$and" != "&&" ] ||
    [ "$runner" != harness/run-with-xvfb.sh ] || [ "$rest" != "$source/tools/run.sh" ]; then
    echo "FAIL: the hint is not \"tools/install-dependencies.sh PROFILE && harness/run-with-xvfb.sh tools/run.sh\": $hint" >&2
    exit 1
fi
xvfb=$(command -v Xvfb) || { echo "FAIL: no Xvfb on this machine to look its package up" >&2; exit 1; }
package=$(dpkg-query -S "$(readlink -f "$xvfb")" | cut -d: -f1)
if ! "$source/tools/install-dependencies.sh" --list "$profile" | grep -qx "$package"; then
    echo "FAIL: install-dependencies.sh $profile does not install $package, which holds Xvfb" >&2
    exit 1
fi
# No Xvfb on PATH: the runner says what installs it before anything else.
PATH=/nonexistent "$source/$runner" true </dev/null >/dev/null 2>"$errors"
status=$?
if [ $status -ne 1 ] || [ "$(wc -l <"$errors")" -ne 1 ] ||
    ! grep -qF "$installer $profile" "$errors"; then
    echo "FAIL: without Xvfb, $runner ended with status $status and said:" >&2
    cat "$errors" >&2
    exit 1
fi
echo "tools/run.sh without a display: $hint; $profile installs $package, and without it the runner says so"
