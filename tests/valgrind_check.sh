#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# valgrind_check.sh SOURCE_DIR XFERCOEF TRIGLIST
# The scripted session (session.sh) with each program under valgrind's
# memcheck; fails on any memory error or definite leak.
set -euo pipefail
source=$1 xfercoef=$2 triglist=$3
"$source/tests/session.sh" "$source" "$xfercoef" "$triglist" \
    valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
if [ -n "${COEF_FIGURES_FILE:-}" ]; then
    echo "valgrind memcheck: the session's runs of xfercoef and of triglist, no error reported" >>"$COEF_FIGURES_FILE"
fi
