#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the taps of a 63-tap windowed-sinc low-pass FIR filter, one per line.

Cutoff 0.125 of the sampling rate (fs/8), Hamming window, unity gain at DC.
Usage: python3 make_lowpass.py > lowpass63.txt
"""
import math

TAPS = 63
CUTOFF = 0.125  # cycles per sample


def main():
    middle = (TAPS - 1) / 2
    taps = []
    for n in range(TAPS):
        t = n - middle
        ideal = 2 * CUTOFF if t == 0 else math.sin(2 * math.pi * CUTOFF * t) / (math.pi * t)
        window = 0.54 - 0.46 * math.cos(2 * math.pi * n / (TAPS - 1))
        taps.append(ideal * window)
    gain = sum(taps)
    for tap in taps:
        print('%.17g' % (tap / gain))


if __name__ == '__main__':
    main()
