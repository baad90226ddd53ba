#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# valgrind_check.sh XFERCOEF TRIGLIST
# One full scripted run of each program under valgrind's memcheck; fails on
# any memory error or definite leak.
set -euo pipefail
xfercoef=$1 triglist=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
for i in $(seq 1 300); do echo "0.$i"; done >taps.txt
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)
echo 'taps.txt 1024 re.txt im.txt' | "${memcheck[@]}" "$xfercoef" >/dev/null
echo '1024 cos.txt sin.txt' | "${memcheck[@]}" "$triglist" >/dev/null
test "$(wc -c <re.txt)" -eq $((1024 * 24)) && test "$(wc -c <sin.txt)" -eq $((3 * 256 * 24))
if [ -n "${COEF_FIGURES_FILE:-}" ]; then
    echo "valgrind memcheck: one full run of xfercoef and of triglist, no error reported" >>"$COEF_FIGURES_FILE"
fi
