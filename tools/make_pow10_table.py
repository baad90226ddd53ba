#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes common/pow10_table.inc: the powers of ten that the line renderer
(common/coef_render.cpp) multiplies by, 10^k for k from -295 to 338, each as
T * 2^E with T the 128-bit integer from 2^127 to 2^128 - 1 obtained by
truncating 10^k * 2^-E.  Exact integer arithmetic throughout.

Run it from the project's root and review the difference:
    python3 tools/make_pow10_table.py > common/pow10_table.inc
"""
from fractions import Fraction
import sys

K_MIN, K_MAX = -295, 338


def entry(k):
    # 10^k = n / d exactly.
    n, d = (10 ** k, 1) if k >= 0 else (1, 10 ** -k)
    # E with 2^127 <= floor(10^k * 2^-E) < 2^128.
    e = n.bit_length() - d.bit_length() - 127
    while True:
        t = (n << -e) // d if e <= 0 else n // (d << e)
        if t >= 1 << 128:
            e += 1
        elif t < 1 << 127:
            e -= 1
        else:
            return t, e


def check_log10_of_powers_of_two():
    """The renderer takes floor(e * log10(2)) as (e * 78913) >> 18: exact for
    every binary exponent e that a double's normalized mantissa can have."""
    for e in range(-1200, 1200):
        p = (e * 78913) >> 18
        assert Fraction(10) ** p <= Fraction(2) ** e < Fraction(10) ** (p + 1), e


def main():
    check_log10_of_powers_of_two()
    out = sys.stdout
    out.write('// SPDX-License-Identifier: MIT\n')
    out.write('// Made by tools/make_pow10_table.py; do not edit.\n')
    out.write('// 10^k = (hi * 2^64 + lo + d) * 2^exponent with 0 <= d < 1, for\n')
    out.write('// k = POW10_K_MIN .. POW10_K_MAX; 2^127 <= hi * 2^64 + lo < 2^128.\n')
    out.write('static constexpr int POW10_K_MIN = %d;\n' % K_MIN)
    out.write('static constexpr int POW10_K_MAX = %d;\n' % K_MAX)
    out.write('static constexpr Pow10 POW10_TABLE[POW10_K_MAX - POW10_K_MIN + 1] = {\n')
    for k in range(K_MIN, K_MAX + 1):
        t, e = entry(k)
        out.write('    {0x%016xu, 0x%016xu, %d},  // 10^%d\n' % (t >> 64, t & ((1 << 64) - 1), e, k))
    out.write('};\n')


if __name__ == '__main__':
    main()
