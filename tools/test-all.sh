#!/bin/bash
# Installs what is missing, builds all four builds (Qt 6 and Qt 5.15, each
# for x86-64 and for 32-bit x86) and runs every test in each of them; then
# the same tests, and a bounded fuzzing run, in a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer; then builds the Debian
# packages, installs them and plays the installed programs.
set -uo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all || exit 1

presets=(qt6-x86_64 qt5-x86_64 qt6-i386 qt5-i386 qt6-sanitize)

for preset in "${presets[@]}"; do
    echo "=== build $preset"
    cmake --preset "$preset" -DBUILD_TESTING=ON -DTOWERS_BENCHMARKS=ON >/dev/null || exit 1
    cmake --build --preset "$preset" || exit 1
done

passed=0
failed=0
for preset in "${presets[@]}"; do
    echo "=== test $preset"
    log=$(mktemp)
    ctest --preset "$preset" 2>&1 | tee "$log"
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    rm -f "$log"
    if [ -z "$summary" ]; then
        echo "$preset: ctest gave no summary"
        failed=$((failed + 1))
        continue
    fi
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
done

echo "=== packages"
log=$(mktemp)
tools/test-packages.sh 2>&1 | tee "$log"
summary=$(grep -E '^packages: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
rm -f "$log"
if [ -z "$summary" ]; then
    failed=$((failed + 1))
else
    passed=$((passed + $(sed -E 's/packages: ([0-9]+) passed.*/\1/' <<<"$summary")))
    failed=$((failed + $(sed -E 's/.*, ([0-9]+) failed/\1/' <<<"$summary")))
fi

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
