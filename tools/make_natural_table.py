#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes triglist/natural_table.inc: the cosines and sines of the first
octant of the 16384-point turn, from which triglist/natural_tables.cpp
takes every value of the natural-order tables.  Row k'' (1 <= k'' <= 2048)
holds cos x and sin x, x = 2*pi*k''/16384, each as the 128-bit integer
T = floor(v * 2^128) in two 64-bit words; k'' = 0 (cos 1, sin 0, exact)
is not stored.

Everything is exact: Python's integers carry each quantity as a lower and
an upper bound at 2^-W, W = 320, with floor divisions for the lower and
ceiling divisions for the upper bound, so that the exact value lies
between them.  pi comes from Machin's formula, 16 atan(1/5) - 4 atan(1/239),
each arctangent's alternating series summed until a term falls below 2^-W
and widened by the first term left out; x = pi*k''/8192; cos x and sin x
from their Taylor series, whose terms x^j/j! decrease for x < 1, widened
by the first term left out.

The table is written only if, for every value v and its truncation
t = T*2^-128:
  - the bounds of v give one T, with t < v < t + 2^-128 strictly, and
    they lie within 2^-300 of each other;
  - no rounding boundary of any format lies in [t, t + 2^-128]: no
    midpoint between two doubles, between two floats, or between two Q
    integers of Q1 to Q31.  So v and t lie strictly on the same side of
    every one, and rounding t, by any rule for ties, to a double, a float
    or a Q integer gives v's correctly rounded value: the stored bits
    alone decide;
  - v > 2^-12, so that every double at or above 2^-75 in magnitude, a
    multiple of 2^-128, lies outside (t, t + 2^-128), and every one below
    lies below t: the stored bits also tell the side of v against every
    double;
and cos and sin of pi/4 (k'' = 2048) are one T.  Otherwise it writes
nothing and exits with an error.

Run it from the project's root and review the difference:
    python3 tools/make_natural_table.py > triglist/natural_table.inc
"""
import sys

W = 320                      # the bits below the point of every bound
TURN = 16384                 # the longest natural table
OCTANT = TURN // 8           # k'' = 0 .. 2048
STORED_BITS = 128            # T = floor(v * 2^128)
WIDTH_BOUND_BITS = 300       # every value's bounds within 2^-300
SMALLEST_BITS = 12           # every stored value above 2^-12
Q_BITS = range(1, 32)        # Q1 .. Q31
FLOAT_FORMATS = (('double', 53), ('float', 24))


def floor_div(a, b):
    return a // b


def ceil_div(a, b):
    return -(-a // b)


def atan_inverse(m):
    """Bounds of atan(1/m) * 2^W, m > 1: the alternating series
    sum (-1)^j / ((2j+1) m^(2j+1)), its terms decreasing, summed until a
    term's upper bound is below one unit, then widened by that term."""
    lo = hi = 0
    j = 0
    while True:
        denominator = (2 * j + 1) * m ** (2 * j + 1)
        term_lo = floor_div(1 << W, denominator)
        term_hi = ceil_div(1 << W, denominator)
        if term_hi <= 1:
            # The remainder of an alternating series of decreasing terms
            # is at most its first term in magnitude.
            return lo - term_hi, hi + term_hi
        if j % 2:
            lo, hi = lo - term_hi, hi - term_lo
        else:
            lo, hi = lo + term_lo, hi + term_hi
        j += 1


def pi_bounds():
    a5_lo, a5_hi = atan_inverse(5)
    a239_lo, a239_hi = atan_inverse(239)
    lo, hi = 16 * a5_lo - 4 * a239_hi, 16 * a5_hi - 4 * a239_lo
    assert 0 < lo <= hi
    return lo, hi


def cos_sin_bounds(x_lo, x_hi):
    """Bounds of cos x and sin x at 2^-W, for 0 < x_lo <= x <= x_hi < 1
    (all at 2^-W): the Taylor series, each term x^j/j! bounded from its
    predecessor's bounds; the terms decrease (x < 1 <= j + 1), so each
    alternating sum's remainder is at most its first term left out, which
    is at most the first term past the last one summed."""
    one = 1 << W
    assert 0 < x_lo <= x_hi < one
    cos_lo = cos_hi = one          # j = 0
    sin_lo = sin_hi = 0
    term_lo, term_hi = one, one
    j = 0
    while True:
        j += 1
        term_lo = floor_div(term_lo * x_lo, one * j)
        term_hi = ceil_div(term_hi * x_hi, one * j)
        if term_hi <= 1:
            return (cos_lo - term_hi, cos_hi + term_hi), (sin_lo - term_hi, sin_hi + term_hi)
        negative = (j // 2) % 2 == 1   # + for j = 0, 1 mod 4, - for j = 2, 3 mod 4
        if j % 2 == 0:
            if negative:
                cos_lo, cos_hi = cos_lo - term_hi, cos_hi - term_lo
            else:
                cos_lo, cos_hi = cos_lo + term_lo, cos_hi + term_hi
        else:
            if negative:
                sin_lo, sin_hi = sin_lo - term_hi, sin_hi - term_lo
            else:
                sin_lo, sin_hi = sin_lo + term_lo, sin_hi + term_hi


def fail(message):
    sys.stderr.write('make_natural_table.py: %s; nothing written\n' % message)
    sys.exit(1)


def truncation(lo, hi, what):
    """T = floor(v * 2^128) from the bounds lo <= v * 2^W <= hi, with
    t < v < t + 2^-128 proven by them; fails otherwise."""
    shift = W - STORED_BITS
    if hi - lo >= 1 << (W - WIDTH_BOUND_BITS):
        fail('%s: bounds %d units of 2^-%d apart' % (what, hi - lo, W))
    t = lo >> shift
    if hi >> shift != t or lo == t << shift:
        fail('%s: the bounds do not decide floor(v * 2^128)' % what)
    return t


def round_to_bits(a, shift):
    """a * 2^-shift rounded to an integer, ties to even (shift >= 1)."""
    q, r = a >> shift, a & ((1 << shift) - 1)
    half = 1 << (shift - 1)
    return q + (1 if r > half or (r == half and q & 1) else 0)


def float_rounding(a, bits):
    """The value a * 2^-128 (a > 0) rounded to `bits` significant bits,
    ties to even, as an integer times 2^-128 (a normal number: a is far
    above 2^-128 times the smallest float)."""
    shift = a.bit_length() - bits
    if shift <= 0:
        return a
    return round_to_bits(a, shift) << shift


def is_float_midpoint(a, bits):
    """Whether a * 2^-128 lies halfway between two numbers of `bits`
    significant bits: its odd part has bits + 1 bits."""
    odd = a >> ((a & -a).bit_length() - 1)
    return odd.bit_length() == bits + 1


def is_q_midpoint(a, q_bits):
    """Whether a * 2^-128 * 2^q_bits lies halfway between two integers."""
    shift = STORED_BITS - q_bits - 1
    return a & ((1 << shift) - 1) == 0 and (a >> shift) & 1 == 1


def check_decided(t, what):
    """No rounding boundary of any format lies in [t, t + 2^-128]: neither
    end is a midpoint, and both ends round alike (rounding is monotonic, so
    every number between them rounds alike too, and no midpoint lies
    strictly between them)."""
    ends = (t, t + 1)
    for name, bits in FLOAT_FORMATS:
        if any(is_float_midpoint(a, bits) for a in ends) or float_rounding(t, bits) != float_rounding(t + 1, bits):
            fail('%s: the stored bits do not decide its %s' % (what, name))
    for q in Q_BITS:
        shift = STORED_BITS - q
        if any(is_q_midpoint(a, q) for a in ends) or round_to_bits(t, shift) != round_to_bits(t + 1, shift):
            fail('%s: the stored bits do not decide its Q%d integer' % (what, q))


def octant_rows():
    pi_lo, pi_hi = pi_bounds()
    rows = []
    widest = 0
    for k in range(1, OCTANT + 1):
        # x = pi * k / 8192 = 2*pi*k/16384.
        x_lo = floor_div(pi_lo * k, TURN // 2)
        x_hi = ceil_div(pi_hi * k, TURN // 2)
        row = []
        for name, (lo, hi) in zip(('cos', 'sin'), cos_sin_bounds(x_lo, x_hi)):
            what = '%s(2*pi*%d/%d)' % (name, k, TURN)
            widest = max(widest, hi - lo)
            t = truncation(lo, hi, what)
            if t < 1 << (STORED_BITS - SMALLEST_BITS):
                fail('%s: not above 2^-%d' % (what, SMALLEST_BITS))
            check_decided(t, what)
            row.append(t)
        rows.append(row)
    if rows[-1][0] != rows[-1][1]:
        fail('cos and sin of pi/4 differ')
    return rows, widest


def words(t):
    return '0x%016xu, 0x%016xu' % (t >> 64, t & ((1 << 64) - 1))


def main():
    rows, widest = octant_rows()
    out = sys.stdout
    out.write('// SPDX-License-Identifier: MIT\n')
    out.write('// Made by tools/make_natural_table.py; do not edit.\n')
    out.write('//\n')
    out.write('// Row k\'\' - 1, for k\'\' from 1 to %d: cos x and sin x, x = 2*pi*k\'\'/%d,\n' % (OCTANT, TURN))
    out.write('// each as T = floor(v * 2^128), its high word first; k\'\' = 0, cos 1 and\n')
    out.write('// sin 0, is exact and not stored.  From bounds of each value at 2^-%d\n' % W)
    out.write('// (integer interval arithmetic: pi by Machin\'s formula, the Taylor\n')
    out.write('// series of cos and sin), at most %d units of 2^-%d apart, below\n' % (widest, W))
    out.write('// 2^-%d: they prove t < v < t + 2^-128, t = T * 2^-128.  Every v lies\n' % WIDTH_BOUND_BITS)
    out.write('// above 2^-%d, and no midpoint between two doubles, two floats or two\n' % SMALLEST_BITS)
    out.write('// Q integers of Q1 to Q31 lies in [t, t + 2^-128]: the stored bits decide\n')
    out.write('// every value\'s rounding to each, and its side against every double.\n')
    out.write('// Only the natural order reads it: COEF_COLD_TABLE (code_placement.h)\n')
    out.write('// keeps it apart from the tables that every run reads.\n')
    out.write('static constexpr int NATURAL_OCTANT_ROWS = %d;\n' % OCTANT)
    out.write('COEF_COLD_TABLE static constexpr std::uint64_t NATURAL_OCTANT[NATURAL_OCTANT_ROWS][4] = {\n')
    for k, (c, s) in enumerate(rows, start=1):
        out.write('    {%s, %s},  // %d\n' % (words(c), words(s), k))
    out.write('};\n')


if __name__ == '__main__':
    main()
