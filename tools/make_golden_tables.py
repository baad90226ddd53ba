#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the expected TRIGLIST tables for N = 64 into tests/data/.

An independent rendering of the tables: positions by plain bit reversal,
angles as position times step in doubles (Python's floats are doubles), each
cosine and sine the double nearest to its exact value, which is computed
from the angle's exact rational value by the Taylor series in exact
fractions, with the series' remaining terms bounded so that the rounding is
decided, and the fields by Python's own '%.14e' widened to a three-digit
exponent.  pi is the double nearest pi, as atan(1.0)*4.0 gives it.  Run it
when the expected tables must be made anew, and review the difference:
    python3 tools/make_golden_tables.py [FOLDER]
writes cos64.txt and sin64.txt into FOLDER (tests/data by default).
"""
from fractions import Fraction
import math
import os
import sys

PI = float.fromhex('0x1.921fb54442d18p+1')  # the double nearest pi


def nearest(x, sine):
    """The double nearest sin x or cos x, for a double |x| <= 4.8."""
    exact = Fraction(x)
    total, term, n = Fraction(0), Fraction(1), 0
    while True:
        if n % 2 == (1 if sine else 0):
            total += term if (n // 2) % 2 == 0 else -term
        term = term * exact / (n + 1)
        n += 1
        # Past n > |x| the terms fall, so the rest of an alternating series
        # is below the next term of it.
        if n > 6 and abs(term) < Fraction(1, 2 ** 200):
            low, high = float(total - abs(term)), float(total + abs(term))
            if low == high:
                return low


def field(value):
    text = '%.14e' % value
    mantissa, exponent = text.split('e')
    return '%22s\r\n' % ('%se%s%03d' % (mantissa, exponent[0], abs(int(exponent))))


def tables(n):
    nq = n // 4
    bits = nq.bit_length() - 1
    assert 1 << bits == nq, 'positions by bit reversal need a power of two'
    theta = (PI * 2.0) / n
    steps = (theta, theta * 3.0, theta * 2.0)
    cosines, sines = [], []
    for j in range(nq):
        r = int(format(j, '0%db' % bits)[::-1], 2) if bits else 0
        for step in steps:
            angle = float(r) * step
            cosines.append(field(nearest(angle, False) + 0.0))
            sines.append(field(nearest(angle, True) + 0.0))
    return ''.join(cosines), ''.join(sines)


def main():
    assert math.atan(1.0) * 4.0 == PI
    here = sys.argv[1] if len(sys.argv) > 1 else \
        os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'data')
    cosines, sines = tables(64)
    for name, text in (('cos64.txt', cosines), ('sin64.txt', sines)):
        with open(os.path.join(here, name), 'w', newline='') as out:
            out.write(text)


if __name__ == '__main__':
    main()
