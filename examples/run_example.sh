#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the example from scratch: the 63-tap low-pass, its coefficient files
# for 1024-point FFTs, and the picture of its magnitude response.  Run from
# the project's root after building (build/bin/xfercoef).  The picture needs
# gnuplot: apt-get install gnuplot-nox.
set -euo pipefail
cd "$(dirname "$0")"
xfercoef=../build/bin/xfercoef
python3 make_lowpass.py >lowpass63.txt
printf 'lowpass63.txt 1024 lowpass63_re.txt lowpass63_im.txt\n' | "$xfercoef" >/dev/null
if ! command -v gnuplot >/dev/null; then
    echo "run_example.sh: the picture needs gnuplot: apt-get install gnuplot-nox" >&2
    exit 1
fi
gnuplot -e "re='lowpass63_re.txt'; im='lowpass63_im.txt'; n=1024; out='lowpass63_response.png'" plot_response.gp
echo "wrote lowpass63.txt, lowpass63_re.txt, lowpass63_im.txt and lowpass63_response.png"
