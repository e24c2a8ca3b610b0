#!/bin/bash
# SPDX-License-Identifier: MIT
# compare-builds.sh: the windows of every build present under build/ (the
# x86 ones, and the ARM ones through the wrappers their builds write, under
# qemu) answer one stream of datagrams with the same log, byte for byte
# (tests/scripts/compare-logs.sh). The emulated ones run in a PID namespace
# of their own. The logs are kept in build/compare-logs.
set -uo pipefail
cd "$(dirname "$0")/.."

programs=()
guard=()
emulated=no
for build in qt6-x86_64 qt5-x86_64 qt6-i386 qt5-i386 qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf; do
    [ -x "build/$build/src/towers" ] || continue
    case "$build" in
        *arm*) programs+=("build/$build/emulated/towers") emulated=yes ;;
        *) programs+=("build/$build/src/towers") ;;
    esac
done
if [ ${#programs[@]} -lt 2 ]; then
    echo "compare-builds.sh: fewer than two builds to compare (${programs[*]:-none})"
    exit 0
fi
rm -rf build/compare-logs
export COMPARE_LOGS_DIR=$PWD/build/compare-logs
export TOWERS_PORT_LOCK_FILE=$PWD/build/compare-logs.lock
[ $emulated = no ] || guard=(harness/run-isolated.sh --pid "$TOWERS_PORT_LOCK_FILE")
"${guard[@]}" tests/scripts/compare-logs.sh "${programs[@]}"
