#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_fuzzer.sh TARGET SECONDS WORK_CORPUS SEED_CORPUS
# Runs one libFuzzer target for a bounded time; fails on any crash, leak or
# sanitizer report.  New inputs go to WORK_CORPUS, never to the seeds.
set -euo pipefail
# The environment's COEF_FUZZ_SECONDS, when set, runs it longer or shorter.
target=$1 seconds=${COEF_FUZZ_SECONDS:-$2} work=$3 seeds=$4
mkdir -p "$work" "$work.tmp"
export TMPDIR=$work.tmp
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds" >"$log" 2>&1 || status=$?
tail -n 25 "$log"
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ -n "${COEF_FIGURES_FILE:-}" ]; then
    if [ "$status" -eq 0 ]; then
        echo "fuzz target $(basename "$target"): ${runs:-?} inputs in ${seconds} s, no crash" >>"$COEF_FIGURES_FILE"
    else
        echo "fuzz target $(basename "$target"): FAILED after ${runs:-?} inputs" >>"$COEF_FIGURES_FILE"
    fi
fi
exit "$status"
