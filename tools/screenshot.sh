#!/bin/bash
# Makes docs/screenshot.png: the real window under a private Xvfb, in the
# middle of a five-disk game played by towers-play.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/qt6-x86_64
cmake --build --preset qt6-x86_64 --target towers towers-play xwin >/dev/null

play() {
    local runtime
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb "$build/src/towers" 2>/dev/null &
    local window=$!
    "$build/harness/xwin" wait "$window"
    "$build/player/towers-play" send RE5 MV02 MV01 MV21 MV02 MV10 MV12 MV02 MV01 MV21 MV20
    sleep 0.5
    "$build/harness/xwin" shot "$window" docs/screenshot.png
    "$build/harness/xwin" close "$window"
    wait "$window"
    rm -rf "$runtime"
}
export -f play
export build
harness/run-with-xvfb.sh bash -c play
echo "wrote docs/screenshot.png"
