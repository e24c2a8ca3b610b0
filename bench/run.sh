#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds the benchmarks (their own build directory, a release build) and
# runs the suite under a private Xvfb, inside a network namespace of its
# own (harness/run-isolated.sh, for root and for anyone else) so that its
# traffic on the command port meets no other program's; prints the tables
# and writes them to bench/RESULTS.md, the grading run's (bench/grading/)
# after them.
#
# It keeps to the cores it is started on, so `taskset -c 2-14 bench/run.sh`
# leaves cores 0 and 1 alone. With three of them or more, the last two are
# the sender's (the suite's) and the measured program's; everything else,
# the X server among it, stays on the others.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-dependencies.sh all
if ! command -v valgrind >/dev/null; then
    echo "$0: valgrind is not installed: the results will have no instruction counts" >&2
fi
cmake --preset bench >/dev/null
cmake --build --preset bench

# This shell's own cores, from its affinity list ("2-14", "0,3,8-11").
allowed=()
for range in $(taskset -cp $$ | sed 's/.*: //; s/,/ /g'); do
    for core in $(seq "${range%-*}" "${range#*-}"); do
        allowed+=("$core")
    done
done
count=${#allowed[@]}
others=()
pinned=()
if [ "$count" -ge 3 ]; then
    others=(taskset -c "$(IFS=,; echo "${allowed[*]:0:count-2}")")
    pinned=("${allowed[count-2]}" "${allowed[count-1]}")
fi
"${others[@]}" harness/run-isolated.sh build/bench/udp45454.lock \
    harness/run-with-xvfb.sh build/bench/bench/bench_suite bench/RESULTS.md "${pinned[@]}"

# The grading run needs no display and no namespace around it (each run
# it measures makes its own); its tables follow the suite's.
cmake --build build/bench --target bench_grading towers towers-play
"${others[@]}" build/bench/bench/bench_grading >> bench/RESULTS.md
