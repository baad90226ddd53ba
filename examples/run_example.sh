#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the example from scratch: the 63-tap low-pass, its coefficient files
# for 1024-point FFTs, and the picture of its response.  Run from the
# project's root after building (build/bin/xfercoef).  The picture needs
# gnuplot: apt-get install gnuplot-nox.
set -euo pipefail
cd "$(dirname "$0")"
python3 make_lowpass.py >lowpass63.txt
../build/bin/xfercoef lowpass63.txt 1024 lowpass63_re.txt lowpass63_im.txt
gnuplot -c plot_response.gp lowpass63_re.txt lowpass63_im.txt \
    "63-tap windowed-sinc low-pass, Hamming window, cutoff fs/8 (6 kHz)" 48000 lowpass63_response.png
echo "wrote lowpass63.txt, lowpass63_re.txt, lowpass63_im.txt and lowpass63_response.png"
