#!/bin/bash
# SPDX-License-Identifier: MIT
# compare-builds.sh: the windows of every build present under build/ (the
# x86 ones, and the ARM ones under emulation) answer one stream of
# datagrams with the same log, byte for byte (tests/scripts/compare-logs.sh).
# The logs are kept in build/compare-logs.
set -uo pipefail
cd "$(dirname "$0")/.."

programs=()
emulated=no
for build in qt6-x86_64 qt5-x86_64 qt6-i386 qt5-i386 qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf; do
    program=build/$build/src/towers
    [ -x "$program" ] || continue
    programs+=("$program")
    case "$build" in *arm*) emulated=yes ;; esac
done
if [ ${#programs[@]} -lt 2 ]; then
    echo "compare-builds.sh: fewer than two builds to compare (${programs[*]:-none})"
    exit 0
fi
rm -rf build/compare-logs
export COMPARE_LOGS_DIR=$PWD/build/compare-logs
if [ $emulated = yes ]; then
    tools/emulate.sh tests/scripts/compare-logs.sh "${programs[@]}"
else
    tests/scripts/compare-logs.sh "${programs[@]}"
fi
