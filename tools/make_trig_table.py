#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes common/trig_table.inc: the constants, the polynomial coefficients
and the table of the correctly rounded cosine and sine
(common/trig_fast_phase.h), with the facts about them that its error bound
uses, each checked here.

Everything is computed with Python's exact integers and fractions: pi by
Machin's formula to 1024 bits, the sines and cosines of the table points by
their Taylor series, summed exactly far beyond the last bit kept.  Each
double is the nearest one to its exact value (float() of a Fraction rounds
correctly); a double-double is that double and the double nearest to what
remains.  tools/certify_trig.py imports this module for the same values.

Run it from the project's root and review the difference:
    python3 tools/make_trig_table.py > common/trig_table.inc
"""
from fractions import Fraction
import math
import sys

PI_BITS = 1024
TABLE_STEP = 256          # the table points are i/256
DOMAIN = 4.8              # |a| <= 4.8, the arguments trig.h serves
SERIES_LEFT_OUT = Fraction(1, 2 ** 200)  # far below the 2^-106 of a double-double
# The reduced argument never exceeds pi/4 + 2^-49 (trig_fast_phase.h).
REDUCED_SLACK = Fraction(1, 2 ** 49)


def atan_inverse(m, bits):
    """atan(1/m) * 2^bits, truncated term by term (error below 2 per term)."""
    total, power, j = 0, (1 << bits) // m, 0
    while power:
        term = power // (2 * j + 1)
        total += -term if j % 2 else term
        power //= m * m
        j += 1
    return total


def pi_fraction():
    guard = 64
    bits = PI_BITS + guard
    pi = 16 * atan_inverse(5, bits) - 4 * atan_inverse(239, bits)
    return Fraction(pi >> guard, 1 << PI_BITS)  # within 2^-1000 of pi


PI = pi_fraction()
PI_ERROR = Fraction(1, 2 ** 1000)


def round_to_bits(value, bits):
    """The number of `bits` significant bits nearest to a positive Fraction."""
    exponent = math.floor(math.log2(value))
    scale = Fraction(2) ** (bits - 1 - exponent)
    nearest = round(value * scale)  # Fraction rounds half to even
    return Fraction(nearest) / scale


def significant_bits(x):
    """How many bits the odd part of a nonzero double's mantissa has."""
    m, _ = math.frexp(abs(x))
    mantissa = int(m * 2 ** 53)
    while mantissa % 2 == 0:
        mantissa //= 2
    return mantissa.bit_length()


def sin_cos(x):
    """sin x and cos x for a Fraction |x| <= 1, as exact partial sums of
    their Taylor series up to the first term below SERIES_LEFT_OUT, and a
    bound on what the partial sums leave out (tools/certify_trig.py uses it
    too)."""
    s, c = Fraction(0), Fraction(0)
    term = Fraction(1)  # x^n / n!
    n = 0
    while abs(term) > SERIES_LEFT_OUT or n < 4:
        if n % 4 == 0:
            c += term
        elif n % 4 == 1:
            s += term
        elif n % 4 == 2:
            c -= term
        else:
            s -= term
        n += 1
        term = term * x / n
    # For |x| <= 1 the terms decrease: the first left out bounds the rest.
    return s, c, abs(term)


def double_double(value):
    hi = float(value)
    lo = float(value - Fraction(hi))
    return hi, lo


def hexfloat(value):
    return float(value).hex() if value != 0 else '0x0p+0'


def veltkamp_split(a):
    """The split of the fast phase's Dekker product, in the same IEEE
    operations (Python's floats are doubles rounding to nearest)."""
    scaled = 134217729.0 * a
    hi = scaled - (scaled - a)
    return hi, a - hi


def half_pi_parts():
    """pi/2 in three parts, the first two of at most 51 significant bits so
    that k times each is exact for k <= 3; the third the nearest double to
    the rest."""
    half_pi = PI / 2
    c1 = round_to_bits(half_pi, 51)
    c2 = round_to_bits(half_pi - c1, 51)
    c3 = Fraction(float(half_pi - c1 - c2))
    return float(c1), float(c2), float(c3), abs(half_pi - c1 - c2 - c3) + PI_ERROR


# The polynomials of the fast phase: cos t - 1 = z*(C1 + z*(C2 + z*C3)) and
# (sin t - t)/t = z*(S1 + z*(S2 + z*S3)), z = t^2, each coefficient the
# double nearest to the Taylor coefficient.
TAYLOR_S = [Fraction(-1, 6), Fraction(1, 120), Fraction(-1, 5040)]
TAYLOR_C = [Fraction(-1, 2), Fraction(1, 24), Fraction(-1, 720)]
COEFFICIENTS_S = [float(c) for c in TAYLOR_S]
COEFFICIENTS_C = [float(c) for c in TAYLOR_C]


def table_entries():
    """The table points that the fast phase reaches: i = RN(|r|*256) with
    |r| <= pi/4 + 2^-49."""
    largest_reduced = PI / 4 + REDUCED_SLACK
    return math.floor(largest_reduced * TABLE_STEP + Fraction(1, 2)) + 1


def table():
    """For each i: (sin r0, cos r0) as double-doubles, r0 = i/256, and the
    bound of the exact values' distance to them."""
    rows = []
    for i in range(table_entries()):
        s, c, left_out = sin_cos(Fraction(i, TABLE_STEP))
        sh, sl = double_double(s)
        ch, cl = double_double(c)
        sin_error = abs(s - Fraction(sh) - Fraction(sl)) + left_out
        cos_error = abs(c - Fraction(ch) - Fraction(cl)) + left_out
        rows.append((sh, sl, ch, cl, sin_error, cos_error))
    return rows


def smallest_reduced_argument():
    """The smallest |x - k pi/2| over the doubles x of the domain, k = 1..3:
    the doubles next to k pi/2 on either side."""
    closest = []
    for k in (1, 2, 3):
        target = k * PI / 2
        below = float(target)
        if Fraction(below) > target:
            below = math.nextafter(below, 0)
        above = math.nextafter(below, math.inf)
        for x in (below, above):
            closest.append((abs(Fraction(x) - target), k, x))
    return min(closest)


# The slow phase's pi/2 for its attempts of up to this many fraction limbs
# (common/trig_slow_phase.cpp); above them it computes pi/2 itself.
SLOW_HALF_PI_LIMBS = 24


def half_pi_limbs(limbs):
    """floor(pi/2 * 2^(32*limbs)) as limbs + 1 words of 32 bits, the integer
    part first; each atan_inverse term errs by less than 2, and 64 guard
    bits leave no doubt about the floor."""
    bits, guard = 32 * limbs, 64
    pi = 16 * atan_inverse(5, bits + guard) - 4 * atan_inverse(239, bits + guard)
    error = 20 * (bits + guard)  # far above 16 * 2 * the terms of atan(1/5), and 4 * 2 * those of atan(1/239)
    below = (pi - error) >> (guard + 1)
    assert below == (pi + error) >> (guard + 1), 'the floor of pi/2 is in doubt'
    return [(below >> (32 * (limbs - j))) & 0xffffffff for j in range(limbs + 1)]


def log2_rounded(value, places, direction):
    """log2 of a positive value, rounded to places decimals by direction
    (math.ceil for an upper bound, math.floor for a lower one), so that the
    printed power of two is still a bound."""
    return direction(math.log2(value) * 10 ** places) / 10 ** places


def main():
    c1, c2, c3, rest = half_pi_parts()
    bits = [significant_bits(c) for c in (c1, c2, c3)]
    # k*C1 and k*C2 take two bits more than C1 and C2, k*C3 as well (k <= 3).
    assert all(b + 2 <= 53 for b in bits), bits
    r_min, k_min, x_min = smallest_reduced_argument()

    out = sys.stdout
    out.write('// SPDX-License-Identifier: MIT\n')
    out.write('// Made by tools/make_trig_table.py; do not edit.\n')
    out.write('//\n')
    out.write('// pi/2 = TRIG_HALF_PI_1 + TRIG_HALF_PI_2 + TRIG_HALF_PI_3 + d, |d| < 2^%.2f;\n'
              % log2_rounded(rest, 2, math.ceil))
    out.write('// the three parts have %d, %d and %d significant bits, so that k times\n' % tuple(bits))
    out.write('// each is exact for k <= 3.\n')
    out.write('// The smallest |x - k*pi/2| over the doubles of |x| <= %.1f, k = 1..3, is\n' % DOMAIN)
    out.write('// 2^%.3f (k = %d, x = %s).\n' % (log2_rounded(r_min, 3, math.floor), k_min, x_min.hex()))
    out.write('static constexpr double TRIG_HALF_PI_1 = %s;\n' % hexfloat(c1))
    out.write('static constexpr double TRIG_HALF_PI_2 = %s;\n' % hexfloat(c2))
    out.write('static constexpr double TRIG_HALF_PI_3 = %s;\n' % hexfloat(c3))
    out.write('static constexpr double TRIG_TWO_OVER_PI = %s;\n' % hexfloat(2 / PI))
    out.write('\n')
    limbs = half_pi_limbs(SLOW_HALF_PI_LIMBS)
    out.write('// floor(pi/2 * 2^%d) in 32-bit limbs, the integer part first: the slow\n'
              % (32 * SLOW_HALF_PI_LIMBS))
    out.write('// phase\'s pi/2 for its attempts of up to %d fraction limbs, within one unit\n'
              % SLOW_HALF_PI_LIMBS)
    out.write('// of the last limb kept below pi/2.\n')
    out.write('static constexpr int TRIG_HALF_PI_FRACTION_LIMBS = %d;\n' % SLOW_HALF_PI_LIMBS)
    out.write('static constexpr std::uint32_t TRIG_HALF_PI_LIMBS[TRIG_HALF_PI_FRACTION_LIMBS + 1] = {\n')
    for first in range(0, len(limbs), 6):
        out.write('    %s,\n' % ', '.join('0x%08x' % limb for limb in limbs[first:first + 6]))
    out.write('};\n')
    out.write('\n')
    out.write('// The doubles nearest to the Taylor coefficients: cos t - 1 is taken as\n')
    out.write('// z*(TRIG_C1 + z*(TRIG_C2 + z*TRIG_C3)) and (sin t - t)/t as\n')
    out.write('// z*(TRIG_S1 + z*(TRIG_S2 + z*TRIG_S3)), z = t^2.\n')
    for name, values, exact in (('S', COEFFICIENTS_S, TAYLOR_S), ('C', COEFFICIENTS_C, TAYLOR_C)):
        for j, (value, taylor) in enumerate(zip(values, exact)):
            out.write('static constexpr double TRIG_%s%d = %s;  // %s\n' % (name, j + 1, hexfloat(value), taylor))
    out.write('\n')
    entries = table_entries()
    out.write('// sin(i/%d) and cos(i/%d), i = 0 .. %d (the points that |r| <= pi/4 + 2^-49\n'
              % (TABLE_STEP, TABLE_STEP, entries - 1))
    out.write('// reaches), each as the double nearest to it and the double nearest to\n')
    out.write('// what remains (within 2^-106 of it), laid out as the lanes of the fast\n')
    out.write('// phase: main = (sin, cos), slope = (cos, -sin), and the Veltkamp halves\n')
    out.write('// of slope.  An inline variable: the fast phase is compiled in two\n')
    out.write('// translation units, and they share one table, not a copy each.\n')
    out.write('static constexpr int TRIG_TABLE_STEP = %d;\n' % TABLE_STEP)
    out.write('static constexpr int TRIG_TABLE_ENTRIES = %d;\n' % entries)
    out.write('inline constexpr TrigTableEntry TRIG_TABLE[TRIG_TABLE_ENTRIES] = {\n')
    for sh, sl, ch, cl, _, _ in table():
        slope_hi = [veltkamp_split(v)[0] for v in (ch, -sh)]
        slope_rest = [veltkamp_split(v)[1] for v in (ch, -sh)]
        fields = [(sh, ch), (sl, cl), (ch, -sh), (cl, -sl), slope_hi, slope_rest]
        out.write('    {%s},\n' % ', '.join('{%s, %s}' % (hexfloat(a), hexfloat(b)) for a, b in fields))
    out.write('};\n')


if __name__ == '__main__':
    main()
