// Correctly rounded cosine and sine on |a| <= TRIG_MAX_ARGUMENT.
//
// A fast phase computes cos a and sin a as double-doubles within a proven
// relative error; a rounding test tells whether that error can change the
// nearest double; when it can, a slow phase computes the value again in
// fixed-point arithmetic of growing precision, carrying a bound on its own
// error, until the rounding is decided.  Every operation is an IEEE double
// addition, subtraction or multiplication (or integer arithmetic), so the
// bits are the same on every platform built with -ffp-contract=off.

#include "trig.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "trig_phases.h"

// One point of the table, in the lanes of the fast phase (sine, cosine).
struct alignas(16) TrigTableEntry {
    double main[2];        // sin r0, cos r0, each the double nearest
    double main_low[2];    // the doubles nearest to what remains
    double slope[2];       // cos r0, -sin r0
    double slope_low[2];   // their low parts
    double slope_hi[2];    // slope's Veltkamp halves: 26 significant bits...
    double slope_rest[2];  // ...and the rest
};

#include "trig_table.inc"

static long slow_phase_runs = 0;

long trig_slow_phase_runs()
{
    return slow_phase_runs;
}

// ---------------------------------------------------------------------------
// Error-free transformations.  u = 2^-53 is the unit roundoff.

// The same when |a| >= |b| or a == 0.
static inline void fast_two_sum(double a, double b, double* s, double* e)
{
    double sum = a + b;
    *e = b - (sum - a);
    *s = sum;
}

// ---------------------------------------------------------------------------
// The fast phase.
//
// Reduction.  With x = |a| <= 4.8 and k = RN(x * 2/pi) <= 3, the reduced
// argument r = x - k*pi/2 has |r| <= pi/4 + 2^-49.  pi/2 is held in three
// parts (trig_table.inc): C1 and C2 have 51 significant bits, so k*C1 and
// k*C2 are exact.  r1 = x - k*C1 is exact: for k >= 1 both are multiples of
// ulp(x) (x > pi/4 > 1/2) and the difference is below 1.  r1 is 0 or at
// least 2^-52 in magnitude (a multiple of ulp(x) >= 2^-52 when it is below
// 1/2, since then x is near k*C1 >= 1.57), while |k*C2| < 2^-52, so
// fast_two_sum makes r1 - k*C2 an exact pair (rh, r2l); only
// rl = r2l - k*C3 rounds.  So
//   |rh + rl - r| <= u*|r2l - k*C3| + 3*|pi/2 - C1 - C2 - C3|
//                 <= 2^-106*|r| + 2^-156.6,
// and as |r| >= 2^-53.86 for k >= 1 (the smallest distance of a double of
// the domain to k*pi/2, found by the table's generator) that is within
// 2^-102.8*|r|.  For k = 0, r = x exactly.  |rl| <= u*|rh| + 2^-104.2.
//
// Table.  With i = RN(|r| * 256) (an exact rounding of an exact product),
// r0 = i/256 and t = |r| - r0 = th + tl: |th| <= 2^-9, th exact (Sterbenz:
// r0/2 <= |rh| <= 2*r0 for i >= 1), |tl| <= 2^-53.3.  The table holds
// sin r0 and cos r0 as double-doubles within 2^-106 of them.
//   sin(r0 + t) = sin r0 * cos t + cos r0 * sin t
//   cos(r0 + t) = cos r0 * cos t - sin r0 * sin t
// with cos t = 1 + C and sin t = t + t*S, where, for z = t^2 <= 2^-18,
//   C = z*(-1/2 + z*(1/24 - z/720)),    truncated within z^4/8! <= 2^-87.3
//   S = z*(-1/6 + z*(1/120 - z/5040)),  truncated within z^4/9! <= 2^-90.5.
// z is taken as th*(th + 2*tl): within 2.1u of t^2 up to tl^2 <= 2^-106.
// Evaluated in doubles, C and S are within 5.1u of their values, so
// |C - C(t)| <= 5.1u * 2^-19 = 2^-69.65 and |S - S(t)| <= 2^-71.3.
//
// In lanes (sine, cosine): main = (sin r0, cos r0), slope = (cos r0,
// -sin r0), product + product_error = slope*th exactly, and
//   y = main + product + [low terms + product_error + sum_error
//       + product*S + main*C], the bracket the small terms.
// Error budget, relative to y, the value of the lane:
// y = sin|r|: for i >= 1, |r| >= r0/2, so y >= sin(r0/2) >= sin(r0)/2,
// |main| <= 2.1*y and |product| <= 1.02*y; for i = 0, main = 0 and
// y >= 0.99*|t|.
//   C's error, times |main| <= 2.1*y                    2^-68.58
//   S's error, times |product| <= 1.02*y                2^-71.3
//   the five roundings of product*S, main*C and the
//   sums above them: u times at most 2^-16.53*y         2^-69.53
//   truncations, table, reduction, neglected products
//   (cos_lo*tl, sin_lo*C, ...)                          2^-85
//   total                                               2^-67.69 < 2^-67
// y = cos|r| >= cos(0.7854 + 2^-49) >= 0.69, |main| <= 1:
//   C's error                                           2^-69.1
//   the roundings of the small terms                    2^-70.5
//   the rest                                            2^-80
//   total                                               2^-68.6 < 2^-67
// So TRIG_FAST_RELATIVE_ERROR = 2^-67 holds for both.  Results are at least
// sin(2^-27) > 2^-28 or 0.69 times 2^-53.86, so nothing underflows.  The
// final swap and the factors of +-1 are exact.

static constexpr double S1 = -0x1.5555555555555p-3;  // -1/6
static constexpr double S2 = 0x1.1111111111111p-7;   // 1/120
static constexpr double S3 = -0x1.a01a01a01a01ap-13; // -1/5040
static constexpr double C1 = -0.5;
static constexpr double C2 = 0x1.5555555555555p-5;   // 1/24
static constexpr double C3 = -0x1.6c16c16c16c17p-10; // -1/720

// Below this magnitude sin a rounds to a and cos a to 1: a^3/6 and a^2/2 lie
// below a quarter of the gap of doubles next to a and to 1.
static constexpr double TINY_ARGUMENT = 0x1p-27;

// The bits of a double, for the signs and the integers that stand in them.
static inline std::uint64_t bits_of(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The sine and the cosine of r have the same shape, so they are computed
// side by side as the two lanes of one vector: (sin|r|, cos|r|) =
// main + slope*t + ..., with main = (sin r0, cos r0) and slope =
// (cos r0, -sin r0).  Each lane performs the IEEE operations written here,
// in this order, on every platform (SSE2 on x86-64, NEON on ARM, plain
// doubles elsewhere).
typedef double Lanes __attribute__((vector_size(16)));
typedef std::int64_t LaneMask __attribute__((vector_size(16)));

static inline Lanes load_lanes(const double* pair)
{
    Lanes v;
    std::memcpy(&v, pair, sizeof v);
    return v;
}

static inline Lanes both(double v)
{
    return Lanes{v, v};
}

static inline void fast_two_sum_lanes(Lanes a, Lanes b, Lanes* s, Lanes* e)
{
    Lanes sum = a + b;
    *e = b - (sum - a);
    *s = sum;
}

// Adding then subtracting 1.5*2^52 rounds a double from -2^51 to 2^51 to
// the nearest integer (ties to even), exactly; the integer also stands in
// the low bits of the sum.
static constexpr double ROUNDING_CONSTANT = 0x1.8p52;

// Odd k swaps the lanes.
static constexpr LaneMask QUADRANT_SWAPS[2] = {{0, 0}, {-1, -1}};

// x = k*pi/2 + r:  sin x = sin r, cos r, -sin r, -cos r  and
//                  cos x = cos r, -sin r, -cos r, sin r  for k = 0 .. 3.
// From (sin|r|, cos|r|), swapped for odd k, the signs of k, of r and of a
// make (sin a, cos a): the factors for k + 4*(r < 0) + 8*(a < 0).
static constexpr double QUADRANT_SIGNS[16][2] = {
    {1, 1}, {1, -1}, {-1, -1}, {-1, 1},      // r >= 0, a >= 0
    {-1, 1}, {1, 1}, {1, -1}, {-1, -1},      // r < 0,  a >= 0
    {-1, 1}, {-1, -1}, {1, -1}, {1, 1},      // r >= 0, a < 0
    {1, 1}, {-1, 1}, {-1, -1}, {1, -1},      // r < 0,  a < 0
};

// The rounding test.  Let eps = TRIG_FAST_RELATIVE_ERROR and E = eps*|y|,
// which bounds |y - (hi + lo)|; as |lo| <= u*|hi|, E <= eps*|hi|*(1 + 2^-52).
// The margin m = RN(|hi| * eps*(1 + 2^-30)) is at least
// eps*|hi|*(1 + 2^-30 - 2^-53), and
//   RN(lo + m) >= lo + m - u*(|lo| + m) >= lo + eps*|hi|*(1 + 2^-31) - 2^-106*|hi| >= lo + E,
// since eps*2^-31 = 2^-98 exceeds 2^-106; likewise RN(lo - m) <= lo - E.
// So hi + RN(lo - m) <= y <= hi + RN(lo + m), and as rounding to nearest is
// monotonic, both sums rounding to the same double make it RN(y).
static constexpr double ROUNDING_MARGIN = TRIG_FAST_RELATIVE_ERROR * (1.0 + 0x1p-30);

// The same test on both lanes at once: which of them it settles.
static inline LaneMask rounds_settled(Lanes hi, Lanes lo, Lanes* result)
{
    LaneMask hi_bits;
    std::memcpy(&hi_bits, &hi, sizeof hi);
    hi_bits &= LaneMask{INT64_MAX, INT64_MAX};
    Lanes magnitude;
    std::memcpy(&magnitude, &hi_bits, sizeof magnitude);
    Lanes margin = magnitude * both(ROUNDING_MARGIN);
    Lanes up = hi + (lo + margin);
    Lanes down = hi + (lo - margin);
    *result = up;
    return up == down;
}

// The lanes of values or of masks, swapped for odd k.
template <typename Pair>
static inline Pair swapped_for_quadrant(Pair v, unsigned signs)
{
    return QUADRANT_SWAPS[signs & 1] ? Pair{v[1], v[0]} : v;
}

// (sin|r|, cos|r|) swapped for odd k and times the signs: (sin a, cos a).
static inline Lanes with_quadrant(Lanes v, unsigned signs)
{
    return swapped_for_quadrant(v, signs) * load_lanes(QUADRANT_SIGNS[signs]);
}

// The fast phase, twice: with Dekker's product for the exact product of the
// slope and th, and with a fused multiply-add for the same exact product on
// processors that have one.  An exact product's error is one number, so both
// give the same bits; the fused one is only faster.
static double slow_phase_counted(double a, bool sine);

#define TRIG_VARIANT(name) name##_dekker
#define TRIG_FUSED_PRODUCT 0
#include "trig_fast_phase.inc"
#undef TRIG_VARIANT
#undef TRIG_FUSED_PRODUCT

#if defined(__x86_64__)
#include <immintrin.h>
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
#define TRIG_VARIANT(name) name##_fused
#define TRIG_FUSED_PRODUCT 1
#include "trig_fast_phase.inc"
#undef TRIG_VARIANT
#undef TRIG_FUSED_PRODUCT
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
static bool fused_product_available()
{
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return available;
}
#elif defined(__aarch64__)
#define TRIG_VARIANT(name) name##_fused
#define TRIG_FUSED_PRODUCT 1
#include "trig_fast_phase.inc"
#undef TRIG_VARIANT
#undef TRIG_FUSED_PRODUCT
static bool fused_product_available()
{
    return true;
}
#else
#define fast_phase_call_fused fast_phase_call_dekker
#define cos_sin_fused cos_sin_dekker
static bool fused_product_available()
{
    return false;
}
#endif

void trig_fast_phase(double a, TrigDoubleDouble* cosine, TrigDoubleDouble* sine, bool fused)
{
    Lanes hi, lo;
    if (fused && fused_product_available())
        fast_phase_call_fused(a, &hi, &lo);
    else
        fast_phase_call_dekker(a, &hi, &lo);
    *sine = TrigDoubleDouble{hi[0], lo[0]};
    *cosine = TrigDoubleDouble{hi[1], lo[1]};
}

// ---------------------------------------------------------------------------
// The slow phase: fixed-point numbers of any precision on 32-bit limbs.
//
// A number is limb[0] + limb[1]*2^-32 + ... + limb[n]*2^-32n, limb[0] its
// integer part; an ULP is 2^-32n.  Every operation truncates, and every
// quantity carries a bound on its error in ULPs, an integer kept as the
// computation runs, so the rounding decision rests on no estimate.

struct Fixed {
    std::uint32_t* limb;
    int n;  // fraction limbs
};

static void fixed_set_integer(Fixed a, std::uint32_t value)
{
    std::memset(a.limb, 0, sizeof(std::uint32_t) * (a.n + 1));
    a.limb[0] = value;
}

static void fixed_copy(Fixed to, Fixed from)
{
    std::memcpy(to.limb, from.limb, sizeof(std::uint32_t) * (to.n + 1));
}

// x >= 0 with at most 53 significant bits down to 2^-32n: exact, by exact
// double operations (scaling by 2^32 and removing the integer part).
static void fixed_set_double(Fixed a, double x)
{
    fixed_set_integer(a, static_cast<std::uint32_t>(x));
    double fraction = x - a.limb[0];
    for (int j = 1; j <= a.n && fraction != 0.0; ++j) {
        fraction *= 4294967296.0;
        a.limb[j] = static_cast<std::uint32_t>(fraction);
        fraction -= a.limb[j];
    }
}

static bool fixed_is_zero(Fixed a)
{
    for (int j = 0; j <= a.n; ++j)
        if (a.limb[j] != 0)
            return false;
    return true;
}

static int fixed_compare(Fixed a, Fixed b)
{
    for (int j = 0; j <= a.n; ++j)
        if (a.limb[j] != b.limb[j])
            return a.limb[j] < b.limb[j] ? -1 : 1;
    return 0;
}

// a += b
static void fixed_add(Fixed a, Fixed b)
{
    std::uint64_t carry = 0;
    for (int j = a.n; j >= 0; --j) {
        carry += static_cast<std::uint64_t>(a.limb[j]) + b.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a -= b, for a >= b
static void fixed_subtract(Fixed a, Fixed b)
{
    std::uint64_t borrow = 0;
    for (int j = a.n; j >= 0; --j) {
        std::uint64_t subtrahend = static_cast<std::uint64_t>(b.limb[j]) + borrow;
        borrow = a.limb[j] < subtrahend ? 1 : 0;
        a.limb[j] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(a.limb[j]) + (borrow << 32)) - subtrahend);
    }
}

// a += ulps * ULP
static void fixed_add_ulps(Fixed a, std::uint64_t ulps)
{
    std::uint64_t carry = ulps;
    for (int j = a.n; j >= 0 && carry != 0; --j) {
        carry += a.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a -= ulps * ULP, for a >= ulps * ULP
static void fixed_subtract_ulps(Fixed a, std::uint64_t ulps)
{
    std::uint64_t borrow = ulps;
    for (int j = a.n; j >= 0 && borrow != 0; --j) {
        std::uint64_t take = borrow & 0xffffffffu;
        borrow >>= 32;
        if (a.limb[j] < take)
            ++borrow;
        a.limb[j] = static_cast<std::uint32_t>(a.limb[j] - take);
    }
}

// a <= ulps * ULP
static bool fixed_at_most_ulps(Fixed a, std::uint64_t ulps)
{
    for (int j = 0; j <= a.n - 2; ++j)
        if (a.limb[j] != 0)
            return false;
    std::uint64_t low = (static_cast<std::uint64_t>(a.limb[a.n - 1]) << 32) | a.limb[a.n];
    return low <= ulps;
}

// a *= m, exact while the integer part stays below 2^32
static void fixed_multiply_small(Fixed a, std::uint32_t m)
{
    std::uint64_t carry = 0;
    for (int j = a.n; j >= 0; --j) {
        carry += static_cast<std::uint64_t>(a.limb[j]) * m;
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a = trunc(a / d): within 1 ULP below a/d
static void fixed_divide_small(Fixed a, std::uint32_t d)
{
    std::uint64_t remainder = 0;
    for (int j = 0; j <= a.n; ++j) {
        std::uint64_t dividend = (remainder << 32) | a.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(dividend / d);
        remainder = dividend % d;
    }
}

// out = trunc(a * b), within 1 ULP below a*b; product holds 2n + 2 limbs.
static void fixed_multiply(Fixed out, Fixed a, Fixed b, std::uint32_t* product)
{
    int n = a.n;
    std::memset(product, 0, sizeof(std::uint32_t) * (2 * n + 2));
    for (int i = n; i >= 0; --i) {
        std::uint64_t carry = 0;
        for (int j = n; j >= 0; --j) {
            carry += static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + product[i + j + 1];
            product[i + j + 1] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        product[i] = static_cast<std::uint32_t>(carry);
    }
    // product[p] has weight 2^(32 - 32p): limb j of the result is product[j + 1].
    std::memcpy(out.limb, product + 1, sizeof(std::uint32_t) * (n + 1));
}

// The double nearest a, for 2^-1000 < a < 2^32 (ties to even, though a
// bound of a true value is never one: the caller only compares two).
static double fixed_to_double(Fixed a)
{
    int j0 = 0;
    while (a.limb[j0] == 0)
        ++j0;
    int top_bit = 31;
    while ((a.limb[j0] >> top_bit) == 0)
        --top_bit;
    // The 64 bits from the leading one, and whether any bit below is set.
    std::uint64_t window = a.limb[j0];
    int bits = top_bit + 1;
    int j = j0 + 1;
    while (bits <= 32) {
        window = (window << 32) | (j <= a.n ? a.limb[j] : 0);
        bits += 32;
        ++j;
    }
    bool sticky = false;
    int missing = 64 - bits;
    if (missing > 0) {
        std::uint32_t next = j <= a.n ? a.limb[j] : 0;
        window = (window << missing) | (next >> (32 - missing));
        sticky = (next & ((1u << (32 - missing)) - 1)) != 0;
        ++j;
    }
    for (; j <= a.n && !sticky; ++j)
        sticky = a.limb[j] != 0;
    std::uint64_t mantissa = window >> 11;
    std::uint64_t rest = window & 0x7ff;
    if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1))))
        ++mantissa;
    int exponent = top_bit - 32 * j0;  // of the leading one
    if (mantissa == (std::uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++exponent;
    }
    std::uint64_t bits_of_double =
        (static_cast<std::uint64_t>(exponent + 1023) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1));
    double value;
    std::memcpy(&value, &bits_of_double, sizeof value);
    return value;
}

// The storage of one attempt: the numbers below, each n + 1 limbs, and a
// product of 2n + 2.
enum SlowNumber { SLOW_X, SLOW_HALF_PI, SLOW_OTHER_ATAN, SLOW_POWER, SLOW_TERM, SLOW_NEGATIVE, SLOW_R,
                  SLOW_R_SQUARED, SLOW_POSITIVE, SLOW_NUMBERS };

static int slow_workspace_limbs(int n)
{
    return SLOW_NUMBERS * (n + 1) + 2 * n + 2;
}

struct SlowWorkspace {
    Fixed number[SLOW_NUMBERS];
    std::uint32_t* product;
};

static SlowWorkspace slow_workspace(std::uint32_t* storage, int n)
{
    SlowWorkspace w;
    for (int i = 0; i < SLOW_NUMBERS; ++i)
        w.number[i] = Fixed{storage + i * (n + 1), n};
    w.product = storage + SLOW_NUMBERS * (n + 1);
    return w;
}

// atan(1/m) into sum, by its alternating series; returns the error bound.
// Each power 1/m^(2j+1) comes from the last by one division (its error
// stays below 2 ULPs), each term by one more (below 3 ULPs); once a power
// truncates to 0 its true value, and so the whole tail, is below its bound.
static std::uint64_t fixed_atan_inverse(Fixed sum, std::uint32_t m, Fixed power, Fixed term, Fixed negative)
{
    fixed_set_integer(power, 1);
    fixed_divide_small(power, m);
    std::uint64_t power_error = 1;
    fixed_set_integer(sum, 0);
    fixed_set_integer(negative, 0);
    std::uint64_t error = 0;
    for (std::uint32_t j = 0; !fixed_is_zero(power); ++j) {
        fixed_copy(term, power);
        fixed_divide_small(term, 2 * j + 1);
        fixed_add(j % 2 == 0 ? sum : negative, term);
        error += (power_error + 2 * j) / (2 * j + 1) + 1;
        fixed_divide_small(power, m * m);
        power_error = (power_error + m * m - 1) / (m * m) + 1;
    }
    fixed_subtract(sum, negative);
    return error + power_error;
}

// pi/2 = 8 atan(1/5) - 2 atan(1/239) (Machin), with its error bound.
static std::uint64_t fixed_half_pi(SlowWorkspace& w)
{
    Fixed half_pi = w.number[SLOW_HALF_PI];
    Fixed other = w.number[SLOW_OTHER_ATAN];
    std::uint64_t error_5 = fixed_atan_inverse(half_pi, 5, w.number[SLOW_POWER], w.number[SLOW_TERM],
                                               w.number[SLOW_NEGATIVE]);
    std::uint64_t error_239 = fixed_atan_inverse(other, 239, w.number[SLOW_POWER], w.number[SLOW_TERM],
                                                 w.number[SLOW_NEGATIVE]);
    fixed_multiply_small(half_pi, 8);
    fixed_multiply_small(other, 2);
    fixed_subtract(half_pi, other);
    return 8 * error_5 + 2 * error_239;
}

enum SlowOutcome { SLOW_DECIDED, SLOW_UNDECIDED };

// One attempt at n fraction limbs: *result is the correctly rounded cos x
// or sin x (x = |a|, up to the sign the caller puts) when decided.
static SlowOutcome slow_attempt(double x, bool sine, SlowWorkspace& w, double* result, bool* negative)
{
    Fixed r = w.number[SLOW_R];
    Fixed r_squared = w.number[SLOW_R_SQUARED];
    Fixed term = w.number[SLOW_TERM];
    Fixed positive = w.number[SLOW_POSITIVE];
    Fixed negative_sum = w.number[SLOW_NEGATIVE];
    Fixed half_pi = w.number[SLOW_HALF_PI];

    // r = x - k*pi/2, the same k as the fast phase.
    double k_rounding = x * TRIG_TWO_OVER_PI + ROUNDING_CONSTANT;
    std::uint32_t k = static_cast<std::uint32_t>(bits_of(k_rounding) & 3);
    std::uint64_t r_error = 0;
    fixed_set_double(w.number[SLOW_X], x);
    bool r_negative = false;
    if (k == 0) {
        fixed_copy(r, w.number[SLOW_X]);
    } else {
        r_error = k * fixed_half_pi(w);
        fixed_multiply_small(half_pi, k);
        if (fixed_compare(w.number[SLOW_X], half_pi) >= 0) {
            fixed_copy(r, w.number[SLOW_X]);
            fixed_subtract(r, half_pi);
        } else {
            fixed_copy(r, half_pi);
            fixed_subtract(r, w.number[SLOW_X]);
            r_negative = true;
        }
        if (fixed_at_most_ulps(r, r_error))
            return SLOW_UNDECIDED;  // the sign of r is not yet known
    }

    // cos x and sin x as +-cos r or +-sin r (see the fast phase).
    bool series_of_sine = sine ? (k % 2 == 0) : (k % 2 == 1);
    bool result_negative = sine ? (k >= 2) : (k == 1 || k == 2);
    if (series_of_sine && r_negative)
        result_negative = !result_negative;
    *negative = result_negative;

    // |r| <= 0.79 + 2^-49, so r^2 < 1 and every term below is below 1:
    // a product of two such numbers with errors e1 and e2 has an error of
    // at most e1 + e2 + 1 (its truncation).
    fixed_multiply(r_squared, r, r, w.product);
    std::uint64_t r_squared_error = 2 * r_error + 2;
    std::uint64_t term_error;
    if (series_of_sine) {
        fixed_copy(term, r);
        term_error = r_error;
    } else {
        fixed_set_integer(term, 1);
        term_error = 0;
    }
    fixed_copy(positive, term);
    fixed_set_integer(negative_sum, 0);
    std::uint64_t sum_error = term_error;
    for (std::uint32_t j = 1;; ++j) {
        std::uint32_t divisor = series_of_sine ? (2 * j) * (2 * j + 1) : (2 * j - 1) * (2 * j);
        fixed_multiply(w.number[SLOW_POWER], term, r_squared, w.product);
        fixed_copy(term, w.number[SLOW_POWER]);
        fixed_divide_small(term, divisor);
        term_error = (term_error + r_squared_error + 1 + divisor - 1) / divisor + 1;
        if (fixed_is_zero(term)) {
            // The true term, and the whole alternating tail, is below its bound.
            sum_error += term_error;
            break;
        }
        fixed_add(j % 2 == 1 ? negative_sum : positive, term);
        sum_error += term_error;
    }
    fixed_subtract(positive, negative_sum);

    // The value lies within sum_error ULPs of positive; decided when both
    // ends of that interval round to the same double.  Undecided, the
    // nearest double to the middle stands as the best so far.
    *result = fixed_to_double(positive);
    if (fixed_at_most_ulps(positive, sum_error))
        return SLOW_UNDECIDED;
    fixed_copy(term, positive);
    fixed_subtract_ulps(term, sum_error);
    fixed_add_ulps(positive, sum_error);
    double low = fixed_to_double(term);
    double high = fixed_to_double(positive);
    if (low != high)
        return SLOW_UNDECIDED;
    *result = low;
    return SLOW_DECIDED;
}

// Attempts with up to this many fraction limbs use storage on the stack.
static constexpr int SLOW_STACK_LIMBS = 192;

double trig_slow_phase(double a, bool sine, int first_limbs)
{
    double x = std::fabs(a);
    std::uint32_t stack_storage[SLOW_NUMBERS * (SLOW_STACK_LIMBS + 1) + 2 * SLOW_STACK_LIMBS + 2];
    double result = 0.0;
    bool negative = false;
    for (int n = first_limbs;; n *= 2) {
        std::uint32_t* storage = stack_storage;
        if (n > SLOW_STACK_LIMBS) {
            storage = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * slow_workspace_limbs(n)));
            // No memory for a precision that no argument has been seen to
            // need: the last attempt's nearer end, within 2^-6000 of it.
            if (storage == nullptr)
                break;
        }
        SlowWorkspace w = slow_workspace(storage, n);
        SlowOutcome outcome = slow_attempt(x, sine, w, &result, &negative);
        if (storage != stack_storage)
            std::free(storage);
        if (outcome == SLOW_DECIDED)
            break;
    }
    if (negative)
        result = -result;
    if (sine && a < 0.0)
        result = -result;
    return result;
}

// ---------------------------------------------------------------------------

// Precision of the slow phase's first attempt: 192 bits.
static constexpr int SLOW_FIRST_LIMBS = 6;

static double slow_phase_counted(double a, bool sine)
{
    ++slow_phase_runs;
    return trig_slow_phase(a, sine, SLOW_FIRST_LIMBS);
}

// The variant for this processor, chosen once.
static void (*const cos_sin)(double, double*, double*) = fused_product_available() ? cos_sin_fused : cos_sin_dekker;

void trig_cos_sin(double a, double* cosine, double* sine)
{
    cos_sin(a, cosine, sine);
}

double trig_cos(double a)
{
    double cosine;
    cos_sin(a, &cosine, nullptr);
    return cosine;
}

double trig_sin(double a)
{
    double sine;
    cos_sin(a, nullptr, &sine);
    return sine;
}
