#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (their own build directory, a release build) and
# runs the suite under a private Xvfb, inside a network namespace of its
# own so that its traffic on the command port meets no other program's;
# prints the table and writes it to bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all
cmake --preset bench >/dev/null
cmake --build --preset bench

# With three cores or more, the last two are the sender's (the suite's)
# and the measured program's; everything else, the X server among it,
# stays off them.
cores=$(getconf _NPROCESSORS_ONLN)
others=()
pinned=()
if [ "$cores" -ge 3 ]; then
    others=(taskset -c "0-$((cores - 3))")
    pinned=("$((cores - 2))" "$((cores - 1))")
fi
"${others[@]}" unshare --net bash -c 'ip link set lo up && exec "$@"' bench \
    harness/run-with-xvfb.sh build/bench/bench/bench_suite bench/RESULTS.md "${pinned[@]}"
