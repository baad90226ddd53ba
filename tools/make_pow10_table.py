#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes common/pow10_table.cpp, the tables that common/pow10_table.h
declares: the powers of ten that the line renderer
(common/coef_render.cpp) and the value-line reader's conversion
(common/coef_number.cpp) multiply by, 10^k for k from -295 to 338, each as
T * 2^E with T the 128-bit integer from 2^127 to 2^128 - 1 obtained by
truncating 10^k * 2^-E; and for each binary exponent e of a double's
normalized 64-bit mantissa m, the least m with m * 2^e >= 10^(p0 + 1),
p0 = floor((e + 63) * log10 2), which tells the decimal exponent without a
second product.  Exact integer arithmetic throughout.

Run it from the project's root and review the difference:
    python3 tools/make_pow10_table.py > common/pow10_table.cpp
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


def check_log2_of_powers_of_ten():
    """The renderer's AVX2 way takes each row's exponent E = floor(log2(10^k))
    - 127 as ((k * 1741647) >> 19) - 127: exact for every k of the table."""
    for k in range(K_MIN, K_MAX + 1):
        assert ((k * 1741647) >> 19) - 127 == entry(k)[1], k


# The binary exponents of a normalized mantissa m in [2^63, 2^64): from the
# smallest subnormal (m = 2^63, e = -1074 - 63) to the largest double.
E_MIN, E_MAX = -1074 - 63, 2046 - 1075 - 11


def decimal_threshold(e):
    """The least m in [2^63, 2^64) with m * 2^e >= 10^(p0 + 1), or 2^64 - 1
    when no m of the binade reaches it (no double's m is 2^64 - 1)."""
    p0 = ((e + 63) * 78913) >> 18
    target = Fraction(10) ** (p0 + 1) / Fraction(2) ** e
    m = -(-target.numerator // target.denominator)  # ceiling
    assert m >= 1 << 63
    return min(m, (1 << 64) - 1)


def main():
    check_log10_of_powers_of_two()
    check_log2_of_powers_of_ten()
    out = sys.stdout
    out.write('// SPDX-License-Identifier: MIT\n')
    out.write('// Made by tools/make_pow10_table.py; do not edit.\n')
    out.write('#include "pow10_table.h"\n')
    out.write('\n')
    out.write('static_assert(POW10_K_MIN == %d && POW10_K_MAX == %d);\n' % (K_MIN, K_MAX))
    out.write('static_assert(DECIMAL_THRESHOLD_E_MIN == %d && DECIMAL_THRESHOLD_E_MAX == %d);\n' % (E_MIN, E_MAX))
    out.write('\n')
    out.write('const Pow10 POW10_TABLE[POW10_K_MAX - POW10_K_MIN + 1] = {\n')
    for k in range(K_MIN, K_MAX + 1):
        t, e = entry(k)
        out.write('    {0x%016xu, 0x%016xu, %d},  // 10^%d\n' % (t >> 64, t & ((1 << 64) - 1), e, k))
    out.write('};\n')
    out.write('\n')
    out.write('const std::uint64_t DECIMAL_THRESHOLD[DECIMAL_THRESHOLD_E_MAX - DECIMAL_THRESHOLD_E_MIN + 1] = {\n')
    values = ['0x%016xu' % decimal_threshold(e) for e in range(E_MIN, E_MAX + 1)]
    for i in range(0, len(values), 4):
        out.write('    %s,\n' % ', '.join(values[i:i + 4]))
    out.write('};\n')


if __name__ == '__main__':
    main()
