#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# variant_units_check.sh OBJECT...
# Each unit compiled for an instruction set of its own (AVX, AVX2, FMA)
# defines only functions of its own: no weak definition (an inline function
# or a template that other units compile too), which the linker could keep
# for every caller, processors without the instructions among them.
set -euo pipefail
[ $# -gt 0 ] || { echo "no variant unit given"; exit 1; }
failed=0
for object in "$@"; do
    symbols=$(nm -C --defined-only "$object")
    if ! grep -q ' T ' <<<"$symbols"; then
        echo "$object: defines no function"
        failed=1
    fi
    if weak=$(grep -E ' [WV] ' <<<"$symbols"); then
        echo "$object: weak definitions that other units could share:"
        echo "$weak"
        failed=1
    fi
done
exit "$failed"
