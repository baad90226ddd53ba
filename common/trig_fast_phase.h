// SPDX-License-Identifier: MIT
// The fast phase of the correctly rounded cosine and sine, and the rounding
// test that ends it.  Internal to trig: trig.cpp compiles it with Dekker's
// exact product, trig_fast_phase_fused.cpp with a fused multiply-add for
// the same exact product; everything here is static, so that each keeps its
// own copy, compiled with its own flags, and neither can stand in for the
// other.  Only builtins are called, for the same reason.
//
// The error bound is certified interval by interval by tools/certify_trig.py,
// with Gappa for the roundings and exact rational arithmetic for the rest;
// the steps below say what each part of the code contributes to it.  u =
// 2^-53 is the unit roundoff, RN rounding to nearest.
#pragma once

// The proof assumes IEEE double operations, each rounded once to nearest.
#if defined(__FAST_MATH__)
#error "the cosines and sines are proven for IEEE arithmetic: build without -ffast-math"
#endif
#include <cfloat>
#if FLT_EVAL_METHOD != 0
#error "the cosines and sines are proven for doubles evaluated as doubles (SSE2 on x86, not x87)"
#endif

#include <cstdint>

#include "trig.h"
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

// The sine and the cosine of r have the same shape, so they are computed
// side by side as the two lanes of one vector: (sin|r|, cos|r|) =
// main + slope*t + ..., with main = (sin r0, cos r0) and slope =
// (cos r0, -sin r0).  Each lane performs the IEEE operations written here,
// in this order, on every platform (SSE2 on x86-64, NEON on ARM, plain
// doubles elsewhere).
typedef double TrigLanes __attribute__((vector_size(16)));
typedef std::int64_t TrigLaneMask __attribute__((vector_size(16)));

// The entry points of the two compilations, and the slow phase that both
// fall back on (trig.cpp), which counts its runs.  Each returns false when
// the slow phase could not decide (TrigSlowResult).
bool trig_cos_sin_dekker(double a, double* cosine, double* sine);
bool trig_cos_sin_fused(double a, double* cosine, double* sine);
void trig_fast_phase_dekker(double a, TrigLanes* hi, TrigLanes* lo);
void trig_fast_phase_fused(double a, TrigLanes* hi, TrigLanes* lo);
bool trig_slow_phase_counted(double a, bool sine, double* value);

// Below this magnitude sin a rounds to a and cos a to 1: a^3/6 and a^2/2 lie
// below a quarter of the gap of doubles next to a and to 1.
static constexpr double TRIG_TINY_ARGUMENT = 0x1p-27;

// Adding then subtracting 1.5*2^52 rounds a double from -2^51 to 2^51 to
// the nearest integer (ties to even), exactly; the integer also stands in
// the low bits of the sum.
static constexpr double TRIG_ROUNDING_CONSTANT = 0x1.8p52;

// The bits of a double, for the signs and the integers that stand in them.
static inline std::uint64_t trig_bits_of(double v)
{
    std::uint64_t bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    return bits;
}

static inline TrigLanes trig_load_lanes(const double* pair)
{
    TrigLanes v;
    __builtin_memcpy(&v, pair, sizeof v);
    return v;
}

static inline TrigLanes trig_both(double v)
{
    return TrigLanes{v, v};
}

// Dekker's Fast2Sum: s + e = a + b exactly, when |a| >= |b| or a == 0.
static inline void trig_fast_two_sum(double a, double b, double* s, double* e)
{
    double sum = a + b;
    *e = b - (sum - a);
    *s = sum;
}

static inline void trig_fast_two_sum_lanes(TrigLanes a, TrigLanes b, TrigLanes* s, TrigLanes* e)
{
    TrigLanes sum = a + b;
    *e = b - (sum - a);
    *s = sum;
}

// x = k*pi/2 + r:  sin x = sin r, cos r, -sin r, -cos r  and
//                  cos x = cos r, -sin r, -cos r, sin r  for k = 0 .. 3.
// From (sin|r|, cos|r|), swapped for odd k, the signs of k, of r and of a
// make (sin a, cos a): the factors for k + 4*(r < 0) + 8*(a < 0).  A swap
// and a factor of +-1 are exact.
static constexpr double TRIG_QUADRANT_SIGNS[16][2] = {
    {1, 1}, {1, -1}, {-1, -1}, {-1, 1},      // r >= 0, a >= 0
    {-1, 1}, {1, 1}, {1, -1}, {-1, -1},      // r < 0,  a >= 0
    {-1, 1}, {-1, -1}, {1, -1}, {1, 1},      // r >= 0, a < 0
    {1, 1}, {-1, 1}, {-1, -1}, {1, -1},      // r < 0,  a < 0
};

// The lanes of values or of masks, swapped for odd k.
template <typename Pair>
static inline Pair trig_swapped_for_quadrant(Pair v, unsigned signs)
{
    return (signs & 1) != 0 ? Pair{v[1], v[0]} : v;
}

// (sin|r|, cos|r|) swapped for odd k and times the signs: (sin a, cos a).
static inline TrigLanes trig_with_quadrant(TrigLanes v, unsigned signs)
{
    return trig_swapped_for_quadrant(v, signs) * trig_load_lanes(TRIG_QUADRANT_SIGNS[signs]);
}

// The fast phase: hi + lo of (sin|r|, cos|r|), with
//   |y - (hi + lo)| <= TRIG_FAST_RELATIVE_ERROR * y
// for each lane's exact value y, and |lo| <= u*|hi|; the result is the index
// of the swap and the signs that make them (sin a, cos a).  For
// 2^-27 <= |a| <= TRIG_MAX_ARGUMENT.
template <bool FUSED>
__attribute__((always_inline)) static inline unsigned trig_fast_phase_unsigned(double a, TrigLanes* result_hi,
                                                                               TrigLanes* result_lo)
{
    // Reduction.  x = |a| <= 4.8 and k = RN(x*2/pi) <= 3, so that the
    // reduced argument r = x - k*pi/2 has |r| <= (pi/2)*(1/2 + 2^-51) <=
    // pi/4 + 2^-49 (the product x*TWO_OVER_PI is within 2^-51 of x*2/pi).
    double x = __builtin_fabs(a);
    double k_rounding = x * TRIG_TWO_OVER_PI + TRIG_ROUNDING_CONSTANT;
    double k = k_rounding - TRIG_ROUNDING_CONSTANT;
    // k*C1, k*C2 and k*C3 are exact: the parts of pi/2 have at most 51
    // significant bits and k at most 2 (trig_table.inc).  r1 = x - k*C1 is
    // exact: for k >= 1, x >= pi/4 and k*C1 are both multiples of ulp(x)
    // (k*C1 is a multiple of 2^-49, and ulp(x) <= 2^-50 for x <= 4.8), and
    // |r1| < 1.  For k = 0 nothing changes x: r = x exactly.
    double r1 = x - k * TRIG_HALF_PI_1;
    // Fast2Sum applies: |k*C2| < 2^-52, while r1 is 0, or at least 1/2, or
    // (below 1/2, when x > 1 lies near k*C1) a nonzero multiple of
    // ulp(x) >= 2^-52.  So rh + r2l = r1 - k*C2 exactly, |r2l| <= u*|rh|.
    double rh, r2l;
    trig_fast_two_sum(r1, -(k * TRIG_HALF_PI_2), &rh, &r2l);
    // The one rounding of the reduction: |rl - (r2l - k*C3)| <=
    // u*|r2l - k*C3|, with |k*C3| <= 3*|C3| <= 2^-104.25.  With
    // |pi/2 - C1 - C2 - C3| < 2^-159.89,
    //   |rh + rl - r| <= u^2*|rh| + u*2^-104.25 + 3*2^-159.89 <= 2^-106*|rh| + 2^-156.7,
    // and as |r| >= 2^-53.858 for k >= 1 (trig_table.inc), that is within
    // 2^-102.6*|r|.  |rl| <= u*|rh| + 2^-104.2.
    double rl = r2l - k * TRIG_HALF_PI_3;
    unsigned signs = static_cast<unsigned>(trig_bits_of(k_rounding) & 3) |
                     static_cast<unsigned>(trig_bits_of(rh) >> 63) << 2 |
                     static_cast<unsigned>(trig_bits_of(a) >> 63) << 3;
    double r_sign = __builtin_copysign(1.0, rh);
    rh *= r_sign;
    double tl = rl * r_sign;

    // The table point.  i = RN(|r|*256) <= 201 (|r|*256 is exact, and the
    // rounding constant rounds it); th = rh - i/256 is exact by Sterbenz's
    // lemma for i >= 1 (i/512 <= rh <= i/128), and th = rh for i = 0.  So
    // t = th + tl = |r| - r0, r0 = i/256, |th| <= 2^-9 and |tl| <= 2^-53.3.
    double i_rounding = rh * TRIG_TABLE_STEP + TRIG_ROUNDING_CONSTANT;
    double i = i_rounding - TRIG_ROUNDING_CONSTANT;
    const TrigTableEntry& e = TRIG_TABLE[trig_bits_of(i_rounding) & 0xff];
    double th = rh - i * (1.0 / TRIG_TABLE_STEP);

    // With cos t = 1 + C(t) and sin t = t + t*S(t):
    //   sin(r0 + t) = sin r0 * (1 + C(t)) + cos r0 * (t + t*S(t)),
    //   cos(r0 + t) = cos r0 * (1 + C(t)) - sin r0 * (t + t*S(t)),
    // one formula for both lanes, main*(1 + C) + slope*(t + t*S).  For
    // z = t^2 <= 2^-17.99, Taylor's theorem puts C(t) within z^4/8! of
    // z*(-1/2 + z*(1/24 - z/720)) and S(t) within z^4/9! of
    // z*(-1/6 + z*(1/120 - z/5040)).  The polynomials are evaluated at
    // z' = th*(th + 2*tl) = t^2 - tl^2 (2*tl is exact), with the doubles
    // nearest to the coefficients: each of these departures is bounded by
    // the certificate, and every rounding of z and of both polynomials by
    // Gappa.
    TrigLanes z = trig_both(th * (th + 2.0 * tl));
    // (S, C): the two polynomials, side by side.
    TrigLanes polynomials = z * (TrigLanes{TRIG_S1, TRIG_C1} +
                                 z * (TrigLanes{TRIG_S2, TRIG_C2} + z * TrigLanes{TRIG_S3, TRIG_C3}));

    TrigLanes main = trig_load_lanes(e.main);
    TrigLanes slope = trig_load_lanes(e.slope);
    TrigLanes t_hi = trig_both(th);

    // slope*th = product + product_error exactly: the error of a product of
    // two doubles is a double when nothing underflows (slope is 0 or at
    // least 2^-8 in magnitude, th 0 or at least 2^-62), which the fused
    // multiply-add gives at once and Dekker's product from the halves of
    // slope (from the table) and of th.  Both give the same bits.
    TrigLanes product = slope * t_hi;
    TrigLanes product_error;
    if constexpr (FUSED) {
        product_error = TrigLanes{__builtin_fma(slope[0], th, -product[0]), __builtin_fma(slope[1], th, -product[1])};
    } else {
        TrigLanes th_scaled = trig_both(134217729.0) * t_hi;
        TrigLanes th_half = th_scaled - (th_scaled - t_hi);
        TrigLanes th_rest = t_hi - th_half;
        TrigLanes slope_hi = trig_load_lanes(e.slope_hi);
        TrigLanes slope_rest = trig_load_lanes(e.slope_rest);
        product_error =
            ((slope_hi * th_half - product) + slope_hi * th_rest + slope_rest * th_half) + slope_rest * th_rest;
    }

    // sum + sum_error = main + product exactly: Fast2Sum applies, as
    // |main| >= sin(1/256) > |product| in the sine lane for i >= 1 (main is
    // 0 for i = 0) and |main| >= 0.7 in the cosine lane (the certificate
    // checks both from the intervals).
    TrigLanes sum, sum_error;
    trig_fast_two_sum_lanes(main, product, &sum, &sum_error);
    // The small terms, the largest (main*C, whose C comes last) added last:
    //   small ~ main_low + slope*tl + slope_low*th + product_error
    //           + sum_error + product*S + main*C.
    // So, exactly, sum + small' = main + slope*th + main_low + slope*tl +
    // slope_low*th + product*S' + main*C' for small', S', C' the same
    // expressions without roundings, and the exact value of the lane is
    //   y = sum + small' + [(sin r0 - main - main_low) + main*(C(t) - C')
    //       + (main_low + dm)*C(t) + slope_low*tl + ds*t + product_error*S(t)
    //       + product*(S(t) - S') + slope*tl*S(t) + (slope_low + ds)*t*S(t)],
    // dm and ds the table's errors (here in the sine lane; the cosine lane
    // is the same with its own main and slope).  The certificate bounds
    // |small - small'| with Gappa, the bracket by interval arithmetic over
    // each table point's interval, divides by the least |y| there and adds
    // the reduction's 2^-102.6*|r|/y: no interval exceeds
    // TRIG_FAST_RELATIVE_ERROR (the worst are 2^-68.13 in the sine lane at
    // i = 1, where main*C and the neglected products weigh most against
    // y, and 2^-69.34 in the cosine lane at i = 197).  No result
    // underflows: y >= sin(2^-53.86).
    TrigLanes s_lanes = trig_both(polynomials[0]);
    TrigLanes c_lanes = trig_both(polynomials[1]);
    TrigLanes low_terms =
        (trig_load_lanes(e.main_low) + slope * trig_both(tl)) + (trig_load_lanes(e.slope_low) * t_hi + product_error);
    TrigLanes small = (low_terms + (sum_error + product * s_lanes)) + main * c_lanes;
    // hi + lo = sum + small exactly, |lo| <= u*|hi|: Fast2Sum, as the
    // certificate finds |small| < |sum| on every interval.
    trig_fast_two_sum_lanes(sum, small, result_hi, result_lo);
    return signs;
}

// The rounding test.  Let eps = TRIG_FAST_RELATIVE_ERROR and E = eps*|y|,
// which bounds |y - (hi + lo)|; as |lo| <= u*|hi|, E <= eps*|hi|*(1 + 2^-52).
// The margin m = RN(|hi| * eps*(1 + 2^-30)) is at least
// eps*|hi|*(1 + 2^-30 - 2^-53), and
//   RN(lo + m) >= lo + m - u*(|lo| + m) >= lo + eps*|hi|*(1 + 2^-31) - 2^-106*|hi| >= lo + E,
// since eps*2^-31 = 2^-98 exceeds 2^-106; likewise RN(lo - m) <= lo - E.
// So hi + RN(lo - m) <= y <= hi + RN(lo + m), and as rounding to nearest is
// monotonic, both sums rounding to the same double make it RN(y).
static constexpr double TRIG_ROUNDING_MARGIN = TRIG_FAST_RELATIVE_ERROR * (1.0 + 0x1p-30);

// The rounding test on both lanes at once: which of them it settles.
static inline TrigLaneMask trig_rounds_settled(TrigLanes hi, TrigLanes lo, TrigLanes* result)
{
    TrigLaneMask hi_bits;
    __builtin_memcpy(&hi_bits, &hi, sizeof hi);
    hi_bits &= TrigLaneMask{INT64_MAX, INT64_MAX};
    TrigLanes magnitude;
    __builtin_memcpy(&magnitude, &hi_bits, sizeof magnitude);
    TrigLanes margin = magnitude * trig_both(TRIG_ROUNDING_MARGIN);
    TrigLanes up = hi + (lo + margin);
    TrigLanes down = hi + (lo - margin);
    *result = up;
    return up == down;
}

// The fast phase's hi and lo of (sin a, cos a).
template <bool FUSED>
static inline void trig_fast_phase_signed(double a, TrigLanes* hi, TrigLanes* lo)
{
    unsigned signs = trig_fast_phase_unsigned<FUSED>(a, hi, lo);
    *hi = trig_with_quadrant(*hi, signs);
    *lo = trig_with_quadrant(*lo, signs);
}

// The whole function; either pointer may be null.
template <bool FUSED>
static inline bool trig_cos_sin_of(double a, double* cosine, double* sine)
{
    // Outside the domain nothing above holds (the table index alone would
    // run past the table): NaN, in every build.
    if (!(__builtin_fabs(a) <= TRIG_MAX_ARGUMENT)) {
        if (cosine != nullptr)
            *cosine = __builtin_nan("");
        if (sine != nullptr)
            *sine = __builtin_nan("");
        return true;
    }
    if (__builtin_fabs(a) < TRIG_TINY_ARGUMENT) {
        if (cosine != nullptr)
            *cosine = 1.0;
        if (sine != nullptr)
            *sine = a;
        return true;
    }
    // The rounding test commutes with the exact swap and signs: it runs on
    // (sin|r|, cos|r|), and only the rounded values get them.
    TrigLanes hi, lo, rounded;
    unsigned signs = trig_fast_phase_unsigned<FUSED>(a, &hi, &lo);
    TrigLaneMask settled = trig_rounds_settled(hi, lo, &rounded);
    rounded = trig_with_quadrant(rounded, signs);
    settled = trig_swapped_for_quadrant(settled, signs);
    if (__builtin_expect((settled[0] & settled[1]) != 0, 1)) {
        if (sine != nullptr)
            *sine = rounded[0];
        if (cosine != nullptr)
            *cosine = rounded[1];
        return true;
    }
    bool decided = true;
    if (sine != nullptr) {
        *sine = rounded[0];
        if (settled[0] == 0)
            decided = trig_slow_phase_counted(a, true, sine);
    }
    if (cosine != nullptr) {
        *cosine = rounded[1];
        if (settled[1] == 0)
            decided = trig_slow_phase_counted(a, false, cosine) && decided;
    }
    if (!decided) {
        if (cosine != nullptr)
            *cosine = __builtin_nan("");
        if (sine != nullptr)
            *sine = __builtin_nan("");
    }
    return decided;
}
