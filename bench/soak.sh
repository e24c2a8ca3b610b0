#!/bin/bash
# SPDX-License-Identifier: MIT
# The soak: builds the benchmarks (build/bench, a release build), runs the
# window for MINUTES under a steady mixed stream inside a private network
# namespace (harness/run-isolated.sh: loopback only) and a private Xvfb, and writes into OUTDIR the
# samples (soak.csv), the summary (soak.md) and the plot (soak.svg).
#
#   bench/soak.sh [MINUTES [OUTDIR [RATE [SAMPLE]]]]
#
# defaults: 60 minutes, bench/soak, 6000 datagrams a second, a sample every
# 60 seconds. A short run (bench/soak.sh 2 /tmp/soak) shows the tool works.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
outdir=$(realpath -m "${2:-bench/soak}")
rate=${3:-6000}
sample=${4:-60}
mkdir -p "$outdir"

cmake --preset bench >/dev/null
cmake --build build/bench --target bench_soak -j4 >/dev/null

# Bounded by itself; the extra minutes only catch a program that hangs.
status=0
timeout --signal=TERM $(( ${minutes%.*} * 60 + 300 )) \
    harness/run-isolated.sh build/bench/udp45454.lock \
    harness/run-with-xvfb.sh build/bench/bench/bench_soak --minutes "$minutes" --rate "$rate" --sample "$sample" \
    --csv "$outdir/soak.csv" --summary "$outdir/soak.md" || status=$?

/usr/bin/python3 bench/soak/plot.py "$outdir/soak.csv" "$outdir/soak.svg"
exit "$status"
