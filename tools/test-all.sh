#!/bin/bash
# SPDX-License-Identifier: MIT
# Installs what is missing, then runs the CMake workflow of every build:
# Qt 6 and Qt 5.15, each for x86-64 and for 32-bit x86, the clang build
# with AddressSanitizer, UndefinedBehaviorSanitizer and a bounded fuzzing
# run, and the Debian packages of both architectures (made, checked with
# lintian, installed, played and removed). Ends with the count of CTest's
# own results, and exits non-zero when a build or a test failed.
set -uo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all || exit 1

workflows=(qt6-x86_64 qt5-x86_64 qt6-i386 qt5-i386 qt6-sanitize package-amd64 package-i386)

passed=0
failed=0
broken=()
for workflow in "${workflows[@]}"; do
    echo "=== $workflow"
    results=build/$workflow/junit.xml
    rm -f "$results"
    started=$SECONDS
    cmake --workflow --preset "$workflow"
    status=$?
    echo "=== $workflow: $((SECONDS - started)) s"
    if [ ! -s "$results" ]; then
        # Configuring or building failed before any test ran.
        broken+=("$workflow")
        continue
    fi
    # CTest's JUnit file: every test case carries its status.
    ran=$(grep -o 'status="run"' "$results" | wc -l)
    bad=$(grep -oE 'status="(fail|notrun)"' "$results" | wc -l)
    passed=$((passed + ran))
    failed=$((failed + bad))
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        broken+=("$workflow")
    fi
done

[ ${#broken[@]} -eq 0 ] || echo "failed before or outside its tests: ${broken[*]}"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ ${#broken[@]} -eq 0 ]
