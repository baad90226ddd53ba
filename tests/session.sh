#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# session.sh SOURCE_DIR XFERCOEF TRIGLIST [RUNNER...]
# The scripted session that an installed or packaged pair of programs must
# pass, in a scratch folder: xfercoef on three taps, answered on standard
# input, and triglist at length 64, answered by arguments, each file
# compared to the byte.  RUNNER, when given, runs each program (an
# emulator, valgrind).
set -euo pipefail
source=$1 xfercoef=$2 triglist=$3
shift 3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '1.0\r\n2.0\r\n3.0\r\n' >taps.txt
printf 'taps.txt 4 re.txt im.txt\n' | "$@" "$xfercoef" >/dev/null
printf ' 6.00000000000000e+000\r\n-2.00000000000000e+000\r\n 2.00000000000000e+000\r\n-2.00000000000000e+000\r\n' >want.txt
cmp re.txt want.txt
"$@" "$triglist" 64 cos64 sin64
cmp cos64 "$source/tests/data/cos64.txt"
cmp sin64 "$source/tests/data/sin64.txt"
