#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zip_check.sh BUILD_DIR SOURCE_DIR
# cpack makes the Windows ZIP file; unpacked, it holds both programs, the
# README and the manual pages as HTML, and its programs run a scripted
# session under Wine, writing the bytes the tests expect.
set -euo pipefail
build=$1 source=$2
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix} WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G ZIP -B "$scratch/package" >/dev/null)
zip="$scratch/package/coeftools-1.0-win64.zip"
[ -e "$zip" ] || { echo "cpack made no $(basename "$zip")"; exit 1; }
python3 -m zipfile -e "$zip" "$scratch/unpacked"
folder="$scratch/unpacked/coeftools-1.0-win64"
for file in xfercoef.exe triglist.exe README.md xfercoef.html triglist.html; do
    [ -e "$folder/$file" ] || { echo "the ZIP file leaves out $file"; exit 1; }
done
for page in xfercoef triglist; do
    grep -q "DIAGNOSTICS" "$folder/$page.html" || { echo "$page.html lacks the manual's text"; exit 1; }
done

cd "$scratch"
printf '1.0\r\n2.0\r\n3.0\r\n' >taps.txt
printf 'taps.txt 4 re.txt im.txt\n' | wine "$folder/xfercoef.exe" >/dev/null
printf ' 6.00000000000000e+000\r\n-2.00000000000000e+000\r\n 2.00000000000000e+000\r\n-2.00000000000000e+000\r\n' >want.txt
cmp re.txt want.txt
printf '64 cos64 sin64\n' | wine "$folder/triglist.exe" >/dev/null
cmp cos64 "$source/tests/data/cos64.txt"
cmp sin64 "$source/tests/data/sin64.txt"
echo "$(basename "$zip") unpacks, and its programs run under Wine"
