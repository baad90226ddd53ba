#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# man_check.sh MAN_DIR
# The manual pages render without a warning, and their DIAGNOSTICS name
# every message that the programs write.
set -euo pipefail
man=$1
for page in xfercoef.1 triglist.1; do
    warnings=$(groff -ww -man -z "$man/$page" 2>&1; groff -ww -man -Tascii "$man/$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        exit 1
    fi
done

# Rendered text, every run of white space made one blank.
text() { groff -man -Tascii -P-cbou "$man/$1" | tr -s ' \n' '  '; }
check() {
    local page=$1
    shift
    local rendered
    rendered=$(text "$page")
    for message in "$@"; do
        if [[ "$rendered" != *"$message"* ]]; then
            echo "$page does not list: $message"
            exit 1
        fi
    done
}
check xfercoef.1 \
    "Warning: the FFT size size is not a power of two; only the first n points are transformed" \
    "usage: xfercoef [TAPFILE SIZE REAL IMAG]" \
    "Error opening file" \
    "Error: floating point number not found in file" "line n:text" \
    "Error: floating point number out of range in file" \
    "Error: file has more than 32767 lines" \
    "Error reading file" \
    "Error: unexpected end of input" \
    "Error: the FFT size must be a whole number" \
    "Error: the FFT size must be at most 32767" \
    "Error: Number of Taps must be less than the FFT size" \
    "Unable to allocate complex data array" \
    "Unable to allocate complex W array" \
    "Error writing file" \
    "Error: file is the tap file" \
    "Error: file is standard input" "Error: file is standard output" "Error: file is the error stream" \
    "Error reading standard input" \
    "Error: cannot open /dev/null" \
    "Error: out of memory" \
    "Error writing standard output"
check triglist.1 \
    "usage: triglist [LENGTH COSINE SINE]" \
    "Error: the FFT length must be a whole number" \
    "Error: the FFT length must be from -32768 to 32767" \
    "Error: the FFT length must not be 0" \
    "Error: unexpected end of input" \
    "Error opening file" \
    "Error: the Cosine table and the Sine table must be different files" \
    "Error writing file" \
    "Error: file is standard input" "Error: file is standard output" "Error: file is the error stream" \
    "Error reading standard input" \
    "Error: cannot open /dev/null" \
    "Error: out of memory" \
    "Error writing standard output"
for page in xfercoef.1 triglist.1; do
    check "$page" NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES --help --version
done
