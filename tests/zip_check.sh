#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# zip_check.sh BUILD_DIR SOURCE_DIR EMULATOR...
# cpack makes the Windows ZIP file; unpacked, it holds both programs,
# stripped, the licence, a README for Windows users with CR LF line ends and
# the manual pages as HTML, whose examples name its own examples\ folder,
# and nothing else (not the developers' README);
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
[ "$contents" = "LICENSE.txt README.txt examples triglist.exe triglist.html xfercoef.exe xfercoef.html " ] ||
    { echo "the ZIP file holds: $contents"; exit 1; }
examples=$(cd "$folder/examples" && ls | sort | tr '\n' ' ')
[ "$examples" = "lowpass63.txt plot_response.gp " ] || { echo "the ZIP file's examples are: $examples"; exit 1; }
for page in xfercoef triglist; do
    grep -q "DIAGNOSTICS" "$folder/$page.html" || { echo "$page.html lacks the manual's text"; exit 1; }
    # The manuals' examples take their files from the ZIP file's own folder,
    # not from where the Debian package installs them.
    ! grep -n "/usr/share/doc" "$folder/$page.html" || { echo "$page.html names a Debian folder"; exit 1; }
done
# Every example file they name is one of the ZIP file's.
named=$( (grep -oh 'examples\\[A-Za-z0-9_.]*' "$folder"/*.html || true) | sort -u | tr '\n' ' ')
[ "$named" = 'examples\lowpass63.txt ' ] || { echo "the manuals name these examples: $named"; exit 1; }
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

# README.txt's cmd.exe commands, as written, from the unpacked folder: the
# line after "cmd.exe:", and the lines indented under a "cmd.exe:" alone.
python3 - "$folder/README.txt" >"$folder/readme_examples.bat" <<'EOF'
import re
import sys
lines = open(sys.argv[1], newline='').read().split('\r\n')
commands = []
i = 0
while i < len(lines):
    one = re.match(r'^    cmd\.exe: +(\S.*)$', lines[i])
    if one:
        commands.append(one.group(1))
    elif lines[i] == '    cmd.exe:':
        while i + 1 < len(lines) and lines[i + 1].startswith('        '):
            i += 1
            commands.append(lines[i].strip())
    i += 1
if len(commands) < 3:
    sys.exit('README.txt names too few cmd.exe commands: %r' % commands)
sys.stdout.write('@echo off\r\n' + ''.join(c + '\r\n' for c in commands))
EOF
said=$(cd "$folder" && "$@" cmd /c readme_examples.bat 2>/dev/null | tr -d '\r')
[ -z "$said" ] || { echo "README.txt's commands said: $said"; exit 1; }
cmp "$folder/re.txt" "$source/examples/lowpass63_re.txt" ||
    { echo "README.txt's commands did not write the example's real parts"; exit 1; }
for table in im.txt cos1024.txt sin1024.txt; do
    [ -s "$folder/$table" ] || { echo "README.txt's commands did not write $table"; exit 1; }
done
echo "$(basename "$zip") unpacks, and its programs pass the session"
