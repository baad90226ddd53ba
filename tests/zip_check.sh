#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zip_check.sh BUILD_DIR SOURCE_DIR EMULATOR...
# cpack makes the Windows ZIP file; unpacked, it holds both programs,
# stripped, the licence, a README for Windows users with CR LF line ends and
# the manual pages as HTML, and nothing else (not the developers' README);
# its programs pass the scripted session (session.sh) under the emulator.
set -euo pipefail
build=$1 source=$2
shift 2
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

"$source/tests/session.sh" "$source" "$folder/xfercoef.exe" "$folder/triglist.exe" "$@"
echo "$(basename "$zip") unpacks, and its programs pass the session"
