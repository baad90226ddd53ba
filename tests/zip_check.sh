#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zip_check.sh BUILD_DIR SOURCE_DIR
# cpack makes the Windows ZIP file; unpacked, it holds both programs,
# stripped, the licence, a README for Windows users with CR LF line ends and
# the manual pages as HTML, and nothing else (not the developers' README);
# its programs run a scripted session under Wine, writing the bytes the
# tests expect.
set -euo pipefail
build=$1 source=$2
export WINEPREFIX=${WINEPREFIX:-$build/wine-prefix} WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G ZIP -B "$scratch/package" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip="$scratch/package/coeftools-$version-win64.zip"
[ -e "$zip" ] || { echo "cpack made no $(basename "$zip")"; exit 1; }
python3 -m zipfile -e "$zip" "$scratch/unpacked"
folder="$scratch/unpacked/coeftools-$version-win64"
contents=$(cd "$folder" && ls | sort | tr '\n' ' ')
[ "$contents" = "LICENSE.txt README.txt triglist.exe triglist.html xfercoef.exe xfercoef.html " ] ||
    { echo "the ZIP file holds: $contents"; exit 1; }
for page in xfercoef triglist; do
    grep -q "DIAGNOSTICS" "$folder/$page.html" || { echo "$page.html lacks the manual's text"; exit 1; }
done
for text in README.txt LICENSE.txt; do
    # Every line feed follows a carriage return.
    if [ "$(tr -cd '\n' <"$folder/$text" | wc -c)" != "$(grep -c $'\r$' "$folder/$text")" ]; then
        echo "$text does not end every line with CR LF"
        exit 1
    fi
done
grep -q "Copyright (c) 2026 the coeftools authors" "$folder/LICENSE.txt"
for program in xfercoef triglist; do
    symbols=$(x86_64-w64-mingw32-nm "$folder/$program.exe" 2>&1 || true)
    [[ "$symbols" == *"no symbols"* ]] || { echo "$program.exe is not stripped"; exit 1; }
done

cd "$scratch"
printf '1.0\r\n2.0\r\n3.0\r\n' >taps.txt
printf 'taps.txt 4 re.txt im.txt\n' | wine "$folder/xfercoef.exe" >/dev/null
printf ' 6.00000000000000e+000\r\n-2.00000000000000e+000\r\n 2.00000000000000e+000\r\n-2.00000000000000e+000\r\n' >want.txt
cmp re.txt want.txt
wine "$folder/triglist.exe" 64 cos64 sin64
cmp cos64 "$source/tests/data/cos64.txt"
cmp sin64 "$source/tests/data/sin64.txt"
echo "$(basename "$zip") unpacks, and its programs run under Wine"
