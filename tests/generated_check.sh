#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# generated_check.sh SOURCE_DIR
# The files that generators make are what the generators make today: each is
# made anew into a scratch folder and compared byte for byte.
set -euo pipefail
cd "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 tools/make_pow10_table.py >"$scratch/pow10_table.cpp"
python3 tools/make_trig_table.py >"$scratch/trig_table.inc"
python3 tools/make_natural_table.py >"$scratch/natural_table.inc"
python3 tools/make_c_names.py >"$scratch/c_names.inc"
python3 tools/make_golden_tables.py "$scratch"
python3 examples/make_lowpass.py >"$scratch/lowpass63.txt"
status=0
for pair in common/pow10_table.cpp:pow10_table.cpp common/trig_table.inc:trig_table.inc \
    common/c_names.inc:c_names.inc triglist/natural_table.inc:natural_table.inc \
    tests/data/cos64.txt:cos64.txt tests/data/sin64.txt:sin64.txt examples/lowpass63.txt:lowpass63.txt; do
    file=${pair%%:*}
    cmp -s "$file" "$scratch/${pair#*:}" || { echo "$file is not what its generator makes"; status=1; }
done
exit "$status"
