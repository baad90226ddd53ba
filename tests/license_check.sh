#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# license_check.sh SOURCE_DIR
# The licence stands at the root, and every source, build and script file
# that has a comment syntax names it in its first lines (after a #! line);
# coefficient files and other data allow no comment, JSON none either.
set -euo pipefail
cd "$1"
grep -q '^Copyright (c) 2026 the coeftools authors$' LICENSE || { echo "LICENSE lacks its copyright line"; exit 1; }
missing=0
while IFS= read -r file; do
    case "$file" in
    tests/data/* | tests/fuzz/corpus/* | examples/*.txt | examples/*.png | packaging/*.txt | packaging/changelog | *.json | *.md | .git* | LICENSE) continue ;;
    esac
    if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT'; then
        echo "no SPDX-License-Identifier line: $file"
        missing=1
    fi
done < <(git ls-files 2>/dev/null || find . -type f -not -path './build*' -not -path './.git/*' | sed 's|^\./||')
exit "$missing"
