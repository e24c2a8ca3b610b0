#!/bin/bash
# Installs what is missing, builds the default build (Qt 6, x86-64) without
# its tests and starts the window. Arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh run
cmake --preset qt6-x86_64 -B build/run -DBUILD_TESTING=OFF >/dev/null
cmake --build build/run --target towers
exec build/run/src/towers "$@"
