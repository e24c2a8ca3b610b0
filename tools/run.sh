#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the window, the player and the C example
# solver (Qt 6, x86-64, no tests) and starts the window. Arguments are
# handed to the window.
set -euo pipefail
cd "$(dirname "$0")/.."

# Without a display the toolkit aborts at start, after the whole build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "$0: no display (DISPLAY and WAYLAND_DISPLAY are unset): run it in a desktop session, or under a private X server: tools/install-dependencies.sh xvfb && harness/run-with-xvfb.sh $0" >&2
    exit 1
fi

tools/install-dependencies.sh run
cmake --preset run >/dev/null
cmake --build --preset run
player=$PWD/build/run/player/towers-play
echo
echo "The player is $player; in another terminal, try:"
echo "    $player solve 5"
echo "    $player test --disks 1-4 -- $PWD/build/run/examples/solve {}"
echo
exec build/run/src/towers "$@"
