#!/bin/bash
# Builds the default build with its benchmarks and runs the suite under a
# private Xvfb; prints the table and writes it to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all
cmake --preset qt6-x86_64 -DTOWERS_BENCHMARKS=ON >/dev/null
cmake --build --preset qt6-x86_64 --target bench_suite
tests/run-with-xvfb.sh build/qt6-x86_64/bench/bench_suite bench/RESULTS.md
