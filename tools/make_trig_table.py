#!/usr/bin/env python3
"""Writes common/trig_table.inc, the constants and the table of the
correctly rounded cosine and sine (common/trig.cpp), and prints the facts
about them that the error bound in trig.cpp uses.

Everything is computed with Python's exact integers and fractions: pi by
Machin's formula to 1024 bits, the sines and cosines of the table points by
their Taylor series, summed exactly far beyond the last bit kept.  Each
double is the nearest one to its exact value (float() of a Fraction rounds
correctly); a double-double is that double and the double nearest to what
remains.

Run it from the project's root and review the difference:
    python3 tools/make_trig_table.py > common/trig_table.inc
"""
from fractions import Fraction
import math
import sys

PI_BITS = 1024
TABLE_STEP = 256          # the table points are i/256
TABLE_ENTRIES = 206       # i = 0 .. 205 covers |r| <= pi/4 + 0.0197
DOMAIN = 4.8              # |a| <= 4.8, the arguments trig.cpp serves
TAYLOR_TERMS = 70         # (0.81)^140 / 140! is far below 2^-300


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


def round_to_bits(value, bits):
    """The number of `bits` significant bits nearest to a positive Fraction."""
    exponent = math.floor(math.log2(value))
    scale = Fraction(2) ** (bits - 1 - exponent)
    scaled = value * scale
    nearest = round(scaled)  # Fraction rounds half to even
    return Fraction(nearest) / scale


def sin_cos(x):
    """Exact partial sums of the Taylor series of sin x and cos x."""
    s, c = Fraction(0), Fraction(0)
    term = Fraction(1)  # x^n / n!
    for n in range(2 * TAYLOR_TERMS):
        if n % 4 == 0:
            c += term
        elif n % 4 == 1:
            s += term
        elif n % 4 == 2:
            c -= term
        else:
            s -= term
        term = term * x / (n + 1)
    return s, c


def double_double(value):
    hi = float(value)
    lo = float(value - Fraction(hi))
    return hi, lo


def hexfloat(value):
    return float(value).hex() if value != 0 else '0x0p+0'


def veltkamp_split(a):
    """The split of trig.cpp's Dekker product, in the same IEEE operations
    (Python's floats are doubles rounding to nearest)."""
    scaled = 134217729.0 * a
    hi = scaled - (scaled - a)
    return hi, a - hi


def main():
    pi = pi_fraction()
    half_pi = pi / 2
    # pi/2 in three parts: the first two of 51 bits, so that k times each is
    # exact for k <= 3; the third the nearest double to the rest.
    c1 = round_to_bits(half_pi, 51)
    c2 = round_to_bits(half_pi - c1, 51)
    c3 = Fraction(float(half_pi - c1 - c2))
    rest = abs(half_pi - c1 - c2 - c3)

    # The smallest |x - k pi/2| over the doubles x of the domain, k = 1..3:
    # the doubles next to k pi/2 on either side.
    closest = []
    for k in (1, 2, 3):
        target = k * half_pi
        below = float(target)
        if Fraction(below) > target:
            below = math.nextafter(below, 0)
        above = math.nextafter(below, math.inf)
        for x in (below, above):
            closest.append((abs(Fraction(x) - target), k, x))
    r_min, k_min, x_min = min(closest)

    out = sys.stdout
    out.write('// Made by tools/make_trig_table.py; do not edit.\n')
    out.write('//\n')
    out.write('// pi/2 = TRIG_HALF_PI_1 + TRIG_HALF_PI_2 + TRIG_HALF_PI_3 + d, |d| < 2^%.2f;\n'
              % math.log2(rest))
    out.write('// the first two parts have 51 significant bits.\n')
    out.write('// The smallest |x - k*pi/2| over the doubles of |x| <= %.1f, k = 1..3, is\n' % DOMAIN)
    out.write('// 2^%.3f (k = %d, x = %s).\n' % (math.log2(r_min), k_min, x_min.hex()))
    out.write('static constexpr double TRIG_HALF_PI_1 = %s;\n' % hexfloat(c1))
    out.write('static constexpr double TRIG_HALF_PI_2 = %s;\n' % hexfloat(c2))
    out.write('static constexpr double TRIG_HALF_PI_3 = %s;\n' % hexfloat(c3))
    out.write('static constexpr double TRIG_TWO_OVER_PI = %s;\n' % hexfloat(2 / pi))
    out.write('\n')
    out.write('// sin(i/%d) and cos(i/%d), i = 0 .. %d, each as the double nearest\n'
              % (TABLE_STEP, TABLE_STEP, TABLE_ENTRIES - 1))
    out.write('// to it and the double nearest to what remains (within 2^-106 of it), laid\n')
    out.write('// out as the lanes of the fast phase: main = (sin, cos), slope = (cos, -sin),\n')
    out.write('// and the Veltkamp halves of slope.\n')
    out.write('static constexpr int TRIG_TABLE_STEP = %d;\n' % TABLE_STEP)
    out.write('static constexpr int TRIG_TABLE_ENTRIES = %d;\n' % TABLE_ENTRIES)
    out.write('static constexpr TrigTableEntry TRIG_TABLE[TRIG_TABLE_ENTRIES] = {\n')
    for i in range(TABLE_ENTRIES):
        s, c = sin_cos(Fraction(i, TABLE_STEP))
        sh, sl = double_double(s)
        ch, cl = double_double(c)
        slope_hi = [veltkamp_split(v)[0] for v in (ch, -sh)]
        slope_rest = [veltkamp_split(v)[1] for v in (ch, -sh)]
        fields = [(sh, ch), (sl, cl), (ch, -sh), (cl, -sl), slope_hi, slope_rest]
        out.write('    {%s},\n' % ', '.join('{%s, %s}' % (hexfloat(a), hexfloat(b)) for a, b in fields))
    out.write('};\n')


if __name__ == '__main__':
    main()
