// SPDX-License-Identifier: MIT
#include "natural_tables.h"

#include <bit>
#include <cstdint>
#include <limits>


// NATURAL_OCTANT[k'' - 1]: the cosine's and the sine's T = floor(v * 2^128)
// of 2*pi*k''/16384, k'' from 1 to 2048, each in two words, the high first.
// For every stored v, with t = T * 2^-128, the generator proves
//     t < v < t + 2^-128  and  2^-12 < v < 1,
// and that no midpoint between two doubles, two floats or two Q integers
// (Q1 to Q31) lies in [t, t + 2^-128].
#include "code_placement.h"
#include "natural_table.inc"

static_assert(NATURAL_OCTANT_ROWS == NATURAL_MAX_LENGTH / 8);

namespace {

constexpr int QUARTER = NATURAL_MAX_LENGTH / 4;

// A value of the longest table as one of the octant's: row k'' (0 for the
// exact cos 1 and sin 0), its sine or its cosine, and the sign.
struct OctantValue {
    int row;
    bool sine;
    bool negative;
};

// For 0 <= k < 16384 and x = 2*pi*k/16384 = quadrant*pi/2 + phi,
// phi = 2*pi*r/16384, 0 <= r < 4096:
//     cos x = cos phi, -sin phi, -cos phi, sin phi   (quadrant 0, 1, 2, 3),
// and sin x = cos(x - pi/2), the cosine a quadrant earlier.  Past the
// octant, r > 2048: cos phi = sin(pi/2 - phi), sin phi = cos(pi/2 - phi),
// with pi/2 - phi = 2*pi*(4096 - r)/16384.  Each step is exact, so that
// sin x and cos(pi/2 - x) reach the same row, column and sign.
OctantValue octant_value(int k, bool sine)
{
    int quadrant = k / QUARTER;
    int r = k % QUARTER;
    if (sine)
        quadrant = (quadrant + 3) % 4;
    OctantValue value = {r, quadrant % 2 == 1, quadrant == 1 || quadrant == 2};
    if (r > QUARTER / 2) {
        value.row = QUARTER - r;
        value.sine = !value.sine;
    }
    return value;
}

bool in_table(int k, int n)
{
    return natural_length(n) && k >= 0 && k < n;
}

// A natural table's value as one of the longest table's, k/n = k'/16384.
OctantValue natural_octant_value(int k, int n, bool sine)
{
    return octant_value(k * (NATURAL_MAX_LENGTH / n), sine);
}

// The exact value of row 0: cos 1 (signed) or sin +0.0.
double exact_value(OctantValue value)
{
    if (value.sine)
        return 0.0;
    return value.negative ? -1.0 : 1.0;
}

struct Fixed {
    std::uint64_t high;
    std::uint64_t low;
};

Fixed stored(OctantValue value)
{
    const std::uint64_t* words = NATURAL_OCTANT[value.row - 1];
    return value.sine ? Fixed{words[2], words[3]} : Fixed{words[0], words[1]};
}

// The double nearest a stored v, from T alone.  T >= 2^116 (v > 2^-12):
// its leading bit stands at 127 - lead, lead = countl_zero(high) <= 11,
// and t lies in [2^(-1-lead), 2^-lead).  The double takes T's 53 bits from
// there; the 75 below them, rest, decide.  Every midpoint between two
// doubles of that binade is an odd multiple of 2^(-54-lead) >= 2^-65, so
// a multiple of 2^-128:
//     rest >= 2^74  =>  t >= the midpoint above the 53 bits, and v > t;
//     rest <  2^74  =>  t + 2^-128 <= that midpoint, and v < t + 2^-128;
// so rounding up exactly when bit 74 of rest is set rounds v.  (The
// generator proves that t is no midpoint either: rest == 2^74 never
// occurs, and any rule for ties would do.)
double nearest_double(Fixed t, bool negative)
{
    int lead = std::countl_zero(t.high);
    std::uint64_t high = lead == 0 ? t.high : (t.high << lead) | (t.low >> (64 - lead));
    std::uint64_t mantissa = (high >> 11) + ((high >> 10) & 1);
    std::uint64_t biased_exponent = static_cast<std::uint64_t>(1022 - lead);
    if (mantissa == std::uint64_t{1} << 53) {  // rounded up to the next power of two
        mantissa >>= 1;
        ++biased_exponent;
    }
    std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
    return std::bit_cast<double>(sign | biased_exponent << 52 | (mantissa & ((std::uint64_t{1} << 52) - 1)));
}

// The side of a stored v against x, a positive double or infinity: +1
// for v above x, -1 below it, 0 where T cannot tell.  With x = M * 2^E
// (M < 2^53) and s = E + 128, x * 2^128 = M * 2^s:
//   - x >= 1 > v;
//   - s >= 0: X = M * 2^s is an integer, below 2^128 as x < 1, and
//     t < v < t + 2^-128: X <= T means x <= t < v, X > T means
//     x >= t + 2^-128 > v;
//   - s < 0: x * 2^128 lies in [F, F + 1), F = floor(M * 2^s) < 2^53
//     <= T (T >= 2^116): x < t < v.  The comparison below holds for any
//     T, and fails closed where F = T and x has bits below 2^-128.
int side_against(Fixed t, double x)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int biased_exponent = static_cast<int>(bits >> 52);
    if (biased_exponent >= 1023)
        return -1;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent > 0)
        mantissa |= std::uint64_t{1} << 52;
    int s = (biased_exponent > 0 ? biased_exponent : 1) - 1075 + 128;
    if (s >= 0) {
        Fixed scaled = s == 0    ? Fixed{0, mantissa}
                       : s < 64  ? Fixed{mantissa >> (64 - s), mantissa << s}
                                 : Fixed{mantissa << (s - 64), 0};
        bool at_most = scaled.high < t.high || (scaled.high == t.high && scaled.low <= t.low);
        return at_most ? 1 : -1;
    }
    int shift = -s;
    std::uint64_t whole = shift < 64 ? mantissa >> shift : 0;
    bool below_unit = shift < 64 ? (mantissa & ((std::uint64_t{1} << shift) - 1)) != 0 : mantissa != 0;
    if (t.high != 0 || whole < t.low)
        return 1;
    if (whole > t.low)
        return -1;
    return below_unit ? 0 : 1;
}

}  // namespace

bool natural_length(int n)
{
    return n >= 2 && n <= NATURAL_MAX_LENGTH && (n & (n - 1)) == 0;
}

double natural_value(int k, int n, bool sine)
{
    if (!in_table(k, n))
        return std::numeric_limits<double>::quiet_NaN();
    OctantValue value = natural_octant_value(k, n, sine);
    if (value.row == 0)
        return exact_value(value);
    return nearest_double(stored(value), value.negative);
}

// Why the side is asked only at a midpoint.  Let v be the exact value and
// d = natural_value, the double nearest v, and round d to a coarser grid,
// a float or a Q integer: the midpoints of both grids within [-1, 1]
// (25 significant bits for a float's; (2j + 1) / 2^(q + 1), q <= 31, for
// a Q grid's) are doubles.  Were v and d on opposite sides of a midpoint
// m, or v = m, then m, a double between them, would be no farther from v
// than d, so the double nearest v, which is unique: d = m.  So where d is
// no midpoint, v and d lie strictly on the same side of every one and
// round alike (+1.0 saturated alike).  Where d is one, v is not: a stored
// v lies above 2^-12, strictly between two multiples of 2^-128, and every
// midpoint above 2^-13 is such a multiple; the exact 0 and +-1 are no
// midpoints.  Then v, within half a double's ulp of d, rounds to the
// float or Q integer on its side of d, which natural_side tells.
int natural_side(int k, int n, bool sine, double d)
{
    if (!in_table(k, n) || d != d)
        return 0;
    OctantValue value = natural_octant_value(k, n, sine);
    if (value.row == 0) {
        double exact = exact_value(value);
        return exact > d ? 1 : exact < d ? -1 : 0;
    }
    // v = -|v| or |v|, |v| > 2^-12: on v's side of d when d is zero or of
    // the other sign; otherwise |v| against |d|, and the sign turns it.
    int away = value.negative ? -1 : 1;
    bool d_negative = std::bit_cast<std::uint64_t>(d) >> 63 != 0;
    if (d == 0.0 || d_negative != value.negative)
        return away;
    return away * side_against(stored(value), d_negative ? -d : d);
}
