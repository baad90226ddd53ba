#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# variant_stack_check.sh OBJDUMP OBJECT...
# Each unit compiled for 256-bit vectors for Windows, whose stacks are
# aligned to 16 bytes only, makes no access that faults on an operand not
# aligned to its 32 or 64 bytes (vmovaps, vmovapd, vmovdqa and the
# non-temporal moves, on a ymm or zmm register) but to its own static data,
# which it addresses relative to rip and whose alignment the linker keeps.
# An address in any other register may lie on the stack: refused too.
set -euo pipefail
[ $# -gt 1 ] || { echo "usage: variant_stack_check.sh OBJDUMP OBJECT..."; exit 1; }
objdump=$1
shift
failed=0
for object in "$@"; do
    code=$("$objdump" -d --no-show-raw-insn "$object")
    if ! grep -q '%[yz]mm' <<<"$code"; then
        echo "$object: no 256-bit code, so not a unit compiled for it"
        failed=1
        continue
    fi
    # Each such access as "<function> instruction operands".
    accesses=$(awk '
        /^[0-9a-f]+ <.*>:$/ { function_name = $2; next }
        { sub(/#.*/, "") }
        /[[:space:]]vmov(ap[sd]|dqa(32|64)?|nt(ps|pd|dq|dqa))[[:space:]]/ && /%[yz]mm/ && /\(/ && !/\(%rip\)/ {
            sub(/^[[:space:]]*[0-9a-f]+:[[:space:]]*/, "")
            print function_name " " $0
        }' <<<"$code")
    if [ -n "$accesses" ]; then
        echo "$object: aligned 256-bit accesses that a 16-byte aligned stack may fail:"
        echo "$accesses"
        failed=1
    fi
done
exit "$failed"
