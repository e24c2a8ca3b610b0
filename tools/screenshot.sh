#!/bin/bash
# SPDX-License-Identifier: MIT
# Makes docs/screenshot.png: the real window under a private Xvfb, in the
# middle of a five-disk game played by towers-play. The Xvfb runner stops
# the server and the window, also when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset qt6-x86_64 >/dev/null
cmake --build --preset qt6-x86_64 --target towers towers-play xwin >/dev/null
build=$PWD/build/qt6-x86_64

play() {
    set -euo pipefail
    local runtime window=0
    runtime=$(mktemp -d)
    # Only the window's own pid: 0 or below would name a group or all.
    trap '[ "$window" -gt 0 ] && kill "$window" 2>/dev/null; rm -rf "$runtime"' EXIT
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb "$build/src/towers" 2>/dev/null &
    window=$!
    "$build/harness/xwin" wait "$window"
    "$build/player/towers-play" send RE5 MV02 MV01 MV21 MV02 MV10 MV12 MV02 MV01 MV21 MV20
    sleep 0.5
    "$build/harness/xwin" shot "$window" docs/screenshot.png
    "$build/harness/xwin" close "$window"
    wait "$window"
}
export -f play
export build
harness/run-with-xvfb.sh bash -c play
echo "wrote docs/screenshot.png"
