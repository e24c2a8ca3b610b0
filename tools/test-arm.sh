#!/bin/bash
# SPDX-License-Identifier: MIT
# test-arm.sh [WORKFLOW...]: installs what the ARM builds need and is
# missing (install-dependencies.sh arm: cross compilers, the toolkit for
# arm64 and armhf, qemu), then runs their CMake workflows one after the
# other, each under tools/emulate.sh: Qt 6 and Qt 5.15 for arm64 and
# armhf, and the arm64 and armhf packages (made, checked with lintian,
# installed, played under emulation and removed). By default all six:
# qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf package-arm64 package-armhf.
#
# The x86-64 windows of both toolkits are built first: each ARM window's
# log is compared with theirs. Ends with the count of CTest's own results,
# and exits non-zero when a build or a test failed.
#
# Safe to run as root on one's own machine: the emulated programs see
# neither the machine's processes nor its network (tools/emulate.sh),
# the machine's binfmt_misc registrations are not touched, and the package
# tests stop rather than replace a towers package that is installed.
set -uo pipefail
cd "$(dirname "$0")/.."

workflows=("$@")
[ ${#workflows[@]} -gt 0 ] ||
    workflows=(qt6-arm64 qt5-arm64 qt6-armhf qt5-armhf package-arm64 package-armhf)

tools/install-dependencies.sh arm || exit 1
mkdir -p build

for reference in qt6-x86_64 qt5-x86_64; do
    started=$SECONDS
    { cmake --preset "$reference" && cmake --build --preset "$reference" --target towers; } \
        >"build/$reference.reference.log" 2>&1 ||
        { cat "build/$reference.reference.log"; echo "the $reference window did not build"; exit 1; }
    echo "--- the $reference window built in $((SECONDS - started)) s"
done

source tools/results.sh
for workflow in "${workflows[@]}"; do
    rm -f "build/$workflow/junit.xml"
    started=$SECONDS
    tools/emulate.sh cmake --workflow --preset "$workflow" >"build/$workflow.log" 2>&1
    status=$?
    echo "=== $workflow"
    cat "build/$workflow.log"
    echo "=== $workflow: $((SECONDS - started)) s (status $status)"
    count_results "$workflow" "$status"
done

summarise
