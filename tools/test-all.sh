#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then runs the CMake workflow of every build:
# Qt 6 and Qt 5.15, each for x86-64 and for 32-bit x86, the clang build
# with AddressSanitizer, UndefinedBehaviorSanitizer and a bounded fuzzing
# run, and the Debian packages of both architectures (made, checked with
# lintian, installed, played and removed). Ends with the count of CTest's
# own results, and exits non-zero when a build or a test failed. Last, the
# windows of all builds present (tools/compare-builds.sh) answer one stream
# with the same log.
#
# On a machine with cores to spare the builds run side by side; the two
# package workflows, which install the same package, take turns. Otherwise
# one after the other.
set -uo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all || exit 1

builds=(qt6-x86_64 qt5-x86_64 qt6-i386 qt5-i386 qt6-sanitize)
packages=(package-amd64 package-i386)
# test-all.sh WORKFLOW...: only those.
if [ $# -gt 0 ]; then
    builds=()
    packages=()
    for workflow in "$@"; do
        case "$workflow" in
            package-*) packages+=("$workflow") ;;
            *) builds+=("$workflow") ;;
        esac
    done
fi
mkdir -p build

# run WORKFLOW...: each in turn, its output in build/WORKFLOW.log.
run() {
    for workflow in "$@"; do
        rm -f "build/$workflow/junit.xml"
        local started=$SECONDS
        cmake --workflow --preset "$workflow" >"build/$workflow.log" 2>&1
        local status=$?
        echo "$status $((SECONDS - started))" >"build/$workflow.status"
        echo "--- $workflow finished in $((SECONDS - started)) s (status $status)"
    done
}

# Every test that uses the command port runs in a network namespace of
# its own, so builds can share the machine; where no namespace can be made
# their tests lock the port within one build only, so the builds take turns.
if [ "$(nproc)" -ge 8 ] && harness/run-isolated.sh --probe; then
    echo "=== ${builds[*]} side by side, then ${packages[*]} in turn"
    export -f run
    pids=()
    for workflow in "${builds[@]}"; do
        run "$workflow" &
        pids+=($!)
    done
    # Both packages install as "towers": one at a time.
    if [ ${#packages[@]} -gt 0 ]; then
        run "${packages[@]}" &
        pids+=($!)
    fi
    wait "${pids[@]}"
else
    run "${builds[@]}" "${packages[@]}"
fi

source tools/lib/results.sh
for workflow in "${builds[@]}" "${packages[@]}"; do
    echo "=== $workflow"
    cat "build/$workflow.log"
    read -r status seconds <"build/$workflow.status"
    echo "=== $workflow: $seconds s"
    count_results "$workflow" "$status"
done

echo "=== the same stream to every build's window"
started=$SECONDS
tools/compare-builds.sh || broken+=("compare-builds")
echo "=== compare-builds: $((SECONDS - started)) s"

summarise
