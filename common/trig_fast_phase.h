// SPDX-License-Identifier: MIT
// The fast phase of the correctly rounded cosine and sine, and the rounding
// test that ends it.  Internal to trig: trig.cpp compiles it with Dekker's
// exact product, trig_fma.cpp with a fused multiply-add for the same exact
// product; everything here is static, so that each keeps its own copy,
// compiled with its own flags, and neither can stand in for the other.
// Only builtins are called, for the same reason.
//
// The error bound is certified interval by interval by tools/certify_trig.py,
// with Gappa for the roundings and exact rational arithmetic for the rest;
// the steps below say what each part of the code contributes to it.  u =
// 2^-53 is the unit roundoff, RN rounding to nearest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code_placement.h"
#include "trig.h"
#include "trig_phases.h"
#include "trig_table.h"

// The four-lane vectors pass only between static functions of one source,
// so the calling convention that GCC warns may differ between compilations
// with and without AVX never meets another compilation.  (GCC's note on
// it heeds only the command line: the build gives -Wno-psabi to the
// sources that include this header.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The sine and the cosine of r have the same shape, so they are computed
// side by side as the two lanes of one vector: (sin|r|, cos|r|) =
// main + slope*t + ..., with main = (sin r0, cos r0) and slope =
// (cos r0, -sin r0).  Each lane performs the IEEE operations written here,
// in this order, on every platform (SSE2 on x86-64, NEON on ARM, plain
// doubles elsewhere).
//
// Two angles at once take four lanes, (sin|r0|, cos|r0|, sin|r1|, cos|r1|),
// each performing the very same operations as in one angle's pair: the
// same bits, with half the instructions where the vectors are 256 bits wide
// (the fused multiply-add's compilation has them) and twice the work for
// each chain of dependent operations elsewhere.
typedef double TrigLanes __attribute__((vector_size(16)));
typedef std::int64_t TrigLaneMask __attribute__((vector_size(16)));
typedef double TrigLanes2 __attribute__((vector_size(32)));
typedef std::int64_t TrigLaneMask2 __attribute__((vector_size(32)));

// The vectors of ANGLES angles' lanes.
template <std::size_t ANGLES>
struct TrigVectors;
template <>
struct TrigVectors<1> {
    typedef TrigLanes Lanes;
    typedef TrigLaneMask Mask;
};
template <>
struct TrigVectors<2> {
    typedef TrigLanes2 Lanes;
    typedef TrigLaneMask2 Mask;
};

// The entry points of the two compilations.  Each returns false where
// trig_cos_sin does (trig.h).
bool trig_cos_sin_dekker(double a, double* cosine, double* sine);
bool trig_cos_sin_fused(double a, double* cosine, double* sine);
bool trig_cos_sin_many_dekker(const double* angles, int count, double* cosines, double* sines);
bool trig_cos_sin_many_fused(const double* angles, int count, double* cosines, double* sines);
void trig_fast_phase_dekker(double a, TrigLanes* hi, TrigLanes* lo);
void trig_fast_phase_fused(double a, TrigLanes* hi, TrigLanes* lo);

// Below this magnitude sin a rounds to a and cos a to 1: a^3/6 and a^2/2 lie
// below a quarter of the gap of doubles next to a and to 1.
static constexpr double TRIG_TINY_ARGUMENT = 0x1p-27;

static inline TrigLanes trig_load_lanes(const double* pair)
{
    TrigLanes v;
    __builtin_memcpy(&v, pair, sizeof v);
    return v;
}

// The vectors below are put together from pairs by shuffles, never
// through memory: a 256-bit load of what two 128-bit stores just wrote
// waits for both to reach the cache.

// Two angles' pairs side by side.
static inline TrigLanes2 trig_join(TrigLanes first, TrigLanes second)
{
    return __builtin_shufflevector(first, second, 0, 1, 2, 3);
}

// The same value in every lane.
template <std::size_t ANGLES>
static inline typename TrigVectors<ANGLES>::Lanes trig_all(double v)
{
    if constexpr (ANGLES == 1)
        return TrigLanes{v, v};
    else
        return TrigLanes2{v, v, v, v};
}

// One pair of lanes for each angle, each from its own place.
template <std::size_t ANGLES>
static inline typename TrigVectors<ANGLES>::Lanes trig_load_pairs(const double* const (&pairs)[ANGLES])
{
    if constexpr (ANGLES == 1)
        return trig_load_lanes(pairs[0]);
    else
        return trig_join(trig_load_lanes(pairs[0]), trig_load_lanes(pairs[1]));
}

// The same pair for every angle.
template <std::size_t ANGLES>
static inline typename TrigVectors<ANGLES>::Lanes trig_repeat_pair(double first, double second)
{
    if constexpr (ANGLES == 1)
        return TrigLanes{first, second};
    else
        return TrigLanes2{first, second, first, second};
}

// Each angle's first lane, or its second, in both of its lanes.
template <int LANE>
static inline TrigLanes trig_spread_lane(TrigLanes v)
{
    return __builtin_shufflevector(v, v, LANE, LANE);
}

template <int LANE>
static inline TrigLanes2 trig_spread_lane(TrigLanes2 v)
{
    return __builtin_shufflevector(v, v, LANE, LANE, 2 + LANE, 2 + LANE);
}

// Angle i's pair of lanes.
template <typename Lanes>
static inline TrigLanes trig_pair_of(const Lanes& lanes, std::size_t i)
{
    return TrigLanes{lanes[2 * i], lanes[2 * i + 1]};
}

// Dekker's Fast2Sum, in each lane: s + e = a + b exactly, when |a| >= |b|
// or a == 0.
template <typename Lanes>
static inline void trig_fast_two_sum(Lanes a, Lanes b, Lanes* s, Lanes* e)
{
    Lanes sum = a + b;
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
    // A select, not a branch: the quadrants of a table's angles are no
    // pattern that a branch predictor learns.
    TrigLaneMask odd = TrigLaneMask{0, 0} + static_cast<std::int64_t>(signs & 1);
    return odd != 0 ? __builtin_shufflevector(v, v, 1, 0) : v;
}

// (sin|r|, cos|r|) swapped for odd k and times the signs: (sin a, cos a).
static inline TrigLanes trig_with_quadrant(TrigLanes v, unsigned signs)
{
    return trig_swapped_for_quadrant(v, signs) * trig_load_lanes(TRIG_QUADRANT_SIGNS[signs]);
}

// a*b - product, rounded once, in each lane (product = RN(a*b)).  The
// fused compilation's processors have 256-bit vectors (cpu_features.h).
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#if defined(__FMA__)
static inline TrigLanes trig_fused_product_error(TrigLanes a, TrigLanes b, TrigLanes product)
{
    return _mm_fmsub_pd(a, b, product);
}

static inline TrigLanes2 trig_fused_product_error(TrigLanes2 a, TrigLanes2 b, TrigLanes2 product)
{
    return _mm256_fmsub_pd(a, b, product);
}
#else
template <typename Lanes>
static inline Lanes trig_fused_product_error(Lanes a, Lanes b, Lanes product)
{
    Lanes error;
    for (unsigned l = 0; l < sizeof(Lanes) / sizeof(double); ++l)
        error[l] = __builtin_fma(a[l], b[l], -product[l]);
    return error;
}
#endif

// One value for each of ANGLES angles: a double for one, a vector with a
// lane for each for two, which the reduction works on as it would on one.
template <std::size_t ANGLES>
struct TrigScalars;
template <>
struct TrigScalars<1> {
    typedef double Type;
};
template <>
struct TrigScalars<2> {
    typedef TrigLanes Type;
};

static inline double trig_lane(double v, std::size_t)
{
    return v;
}

static inline double trig_lane(TrigLanes v, std::size_t j)
{
    return v[j];
}

// The sign bits of the lanes, lane j's at bit j.
static inline unsigned trig_sign_bits(double v)
{
    return static_cast<unsigned>(trig_bits_of(v) >> 63);
}

static inline unsigned trig_sign_bits(TrigLanes v)
{
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_pd(v));
#else
    return static_cast<unsigned>(trig_bits_of(v[0]) >> 63) | static_cast<unsigned>(trig_bits_of(v[1]) >> 63) << 1;
#endif
}

static inline double trig_abs(double v)
{
    return __builtin_fabs(v);
}

static inline TrigLanes trig_abs(TrigLanes v)
{
    TrigLaneMask bits;
    __builtin_memcpy(&bits, &v, sizeof v);
    bits &= INT64_MAX;
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
}

// 1 with the sign of v.
static inline double trig_sign_of(double v)
{
    return __builtin_copysign(1.0, v);
}

static inline TrigLanes trig_sign_of(TrigLanes v)
{
    TrigLaneMask bits;
    __builtin_memcpy(&bits, &v, sizeof v);
    bits = (bits & INT64_MIN) | static_cast<std::int64_t>(trig_bits_of(1.0));
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
}

// The reduction of ANGLES angles: for each, t = th + tl = |r| - r0 at the
// table point entry (r0 = i/256), and the index of the swap and the signs
// that make (sin a, cos a) of (sin|r|, cos|r|).  For 2^-27 <= |a| <=
// TRIG_MAX_ARGUMENT.
template <std::size_t ANGLES>
struct TrigReduction {
    typename TrigScalars<ANGLES>::Type th;
    typename TrigScalars<ANGLES>::Type tl;
    const TrigTableEntry* entry[ANGLES];
    unsigned signs[ANGLES];
    bool in_table;  // every index within the table (below)
};

template <std::size_t ANGLES>
__attribute__((always_inline)) static inline void trig_reduce(typename TrigScalars<ANGLES>::Type a,
                                                              TrigReduction<ANGLES>* reduction)
{
    typedef typename TrigScalars<ANGLES>::Type Scalars;
    // Reduction.  x = |a| <= 4.8 and k = RN(x*2/pi) <= 3, so that the
    // reduced argument r = x - k*pi/2 has |r| <= (pi/2)*(1/2 + 2^-51) <=
    // pi/4 + 2^-49 (the product x*TWO_OVER_PI is within 2^-51 of x*2/pi).
    Scalars x = trig_abs(a);
    Scalars k_rounding = x * TRIG_TWO_OVER_PI + TRIG_ROUNDING_CONSTANT;
    Scalars k = k_rounding - TRIG_ROUNDING_CONSTANT;
    // k*C1, k*C2 and k*C3 are exact: the parts of pi/2 have at most 51
    // significant bits and k at most 2 (trig_table.inc).  r1 = x - k*C1 is
    // exact: for k >= 1, x >= pi/4 and k*C1 are both multiples of ulp(x)
    // (k*C1 is a multiple of 2^-49, and ulp(x) <= 2^-50 for x <= 4.8), and
    // |r1| < 1.  For k = 0 nothing changes x: r = x exactly.
    Scalars r1 = x - k * TRIG_HALF_PI_1;
    // Fast2Sum applies: |k*C2| < 2^-52, while r1 is 0, or at least 1/2, or
    // (below 1/2, when x > 1 lies near k*C1) a nonzero multiple of
    // ulp(x) >= 2^-52.  So rh + r2l = r1 - k*C2 exactly, |r2l| <= u*|rh|.
    Scalars rh, r2l;
    trig_fast_two_sum(r1, -(k * TRIG_HALF_PI_2), &rh, &r2l);
    // The one rounding of the reduction: |rl - (r2l - k*C3)| <=
    // u*|r2l - k*C3|, with |k*C3| <= 3*|C3| <= 2^-104.24.  With
    // |pi/2 - C1 - C2 - C3| < 2^-159.88,
    //   |rh + rl - r| <= u^2*|rh| + u*2^-104.24 + 3*2^-159.88 <= 2^-106*|rh| + 2^-156.68,
    // and as |r| >= 2^-53.859 for k >= 1 (trig_table.inc), that is within
    // 2^-102.6*|r|.  |rl| <= u*|rh| + 2^-104.2.
    Scalars rl = r2l - k * TRIG_HALF_PI_3;
    unsigned r_negative = trig_sign_bits(rh);
    unsigned a_negative = trig_sign_bits(a);
    for (std::size_t j = 0; j < ANGLES; ++j)
        reduction->signs[j] = trig_quadrant(trig_lane(k_rounding, j)) |
                              ((r_negative >> j) & 1) << 2 | ((a_negative >> j) & 1) << 3;
    Scalars r_sign = trig_sign_of(rh);
    rh *= r_sign;
    reduction->tl = rl * r_sign;

    // The table point.  i = RN(|r|*256) <= 201 (|r|*256 is exact, and the
    // rounding constant rounds it); th = rh - i/256 is exact by Sterbenz's
    // lemma for i >= 1 (i/512 <= rh <= i/128), and th = rh for i = 0.  So
    // t = th + tl = |r| - r0, r0 = i/256, |th| <= 2^-9 and |tl| <= 2^-53.3.
    Scalars i_rounding = rh * TRIG_TABLE_STEP + TRIG_ROUNDING_CONSTANT;
    Scalars i = i_rounding - TRIG_ROUNDING_CONSTANT;
    // Under another rounding mode than to nearest (trig.h) the steps above
    // floor or ceil, and i can pass 201: no index reads past the table,
    // and the call fails.
    reduction->in_table = true;
    for (std::size_t j = 0; j < ANGLES; ++j) {
        auto index = static_cast<std::uint32_t>(trig_bits_of(trig_lane(i_rounding, j)));
        bool in_table = index < static_cast<std::uint32_t>(TRIG_TABLE_ENTRIES);
        reduction->in_table = reduction->in_table && in_table;
        reduction->entry[j] = &TRIG_TABLE[in_table ? index : 0];
    }
    reduction->th = rh - i * (1.0 / TRIG_TABLE_STEP);
}

// Each angle's value in both of its lanes.
static inline TrigLanes trig_spread(double v)
{
    return TrigLanes{v, v};
}

static inline TrigLanes2 trig_spread(TrigLanes v)
{
    return __builtin_shufflevector(v, v, 0, 0, 1, 1);
}

// The fast phase after the reduction, for ANGLES angles side by side: hi +
// lo of (sin|r|, cos|r|) for each, with
//   |y - (hi + lo)| <= TRIG_FAST_RELATIVE_ERROR * y
// for each lane's exact value y, and |lo| <= u*|hi|.
template <bool FUSED, std::size_t ANGLES>
__attribute__((always_inline)) static inline void trig_evaluate(const TrigReduction<ANGLES>& reduced,
                                                                typename TrigVectors<ANGLES>::Lanes* result_hi,
                                                                typename TrigVectors<ANGLES>::Lanes* result_lo)
{
    typedef typename TrigVectors<ANGLES>::Lanes Lanes;
    const double* main_pairs[ANGLES];
    const double* main_low_pairs[ANGLES];
    const double* slope_pairs[ANGLES];
    const double* slope_low_pairs[ANGLES];
    const double* slope_hi_pairs[ANGLES];
    const double* slope_rest_pairs[ANGLES];
    for (std::size_t j = 0; j < ANGLES; ++j) {
        main_pairs[j] = reduced.entry[j]->main;
        main_low_pairs[j] = reduced.entry[j]->main_low;
        slope_pairs[j] = reduced.entry[j]->slope;
        slope_low_pairs[j] = reduced.entry[j]->slope_low;
        slope_hi_pairs[j] = reduced.entry[j]->slope_hi;
        slope_rest_pairs[j] = reduced.entry[j]->slope_rest;
    }
    Lanes t_hi = trig_spread(reduced.th);
    Lanes t_lo = trig_spread(reduced.tl);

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
    Lanes z = t_hi * (t_hi + trig_all<ANGLES>(2.0) * t_lo);
    // (S, C): the two polynomials, side by side.
    Lanes polynomials =
        z * (trig_repeat_pair<ANGLES>(TRIG_S1, TRIG_C1) +
             z * (trig_repeat_pair<ANGLES>(TRIG_S2, TRIG_C2) + z * trig_repeat_pair<ANGLES>(TRIG_S3, TRIG_C3)));

    Lanes main = trig_load_pairs<ANGLES>(main_pairs);
    Lanes slope = trig_load_pairs<ANGLES>(slope_pairs);

    // slope*th = product + product_error exactly: the error of a product of
    // two doubles is a double when nothing underflows (slope is 0 or at
    // least 2^-8 in magnitude, th 0 or at least 2^-62), which the fused
    // multiply-add gives at once and Dekker's product from the halves of
    // slope (from the table) and of th.  Both give the same bits.
    Lanes product = slope * t_hi;
    Lanes product_error;
    if constexpr (FUSED) {
        product_error = trig_fused_product_error(slope, t_hi, product);
    } else {
        Lanes th_scaled = trig_all<ANGLES>(134217729.0) * t_hi;
        Lanes th_half = th_scaled - (th_scaled - t_hi);
        Lanes th_rest = t_hi - th_half;
        Lanes slope_hi = trig_load_pairs<ANGLES>(slope_hi_pairs);
        Lanes slope_rest = trig_load_pairs<ANGLES>(slope_rest_pairs);
        product_error =
            ((slope_hi * th_half - product) + slope_hi * th_rest + slope_rest * th_half) + slope_rest * th_rest;
    }

    // sum + sum_error = main + product exactly: Fast2Sum applies, as
    // |main| >= sin(1/256) > |product| in the sine lane for i >= 1 (main is
    // 0 for i = 0) and |main| >= 0.7 in the cosine lane (the certificate
    // checks both from the intervals).
    Lanes sum, sum_error;
    trig_fast_two_sum(main, product, &sum, &sum_error);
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
    // TRIG_FAST_RELATIVE_ERROR (the worst are below 2^-68.12 in the sine lane at
    // i = 1, where main*C and the neglected products weigh most against
    // y, and below 2^-69.33 in the cosine lane at i = 197).  No result
    // underflows: y >= sin(2^-53.86).
    Lanes s_lanes = trig_spread_lane<0>(polynomials);
    Lanes c_lanes = trig_spread_lane<1>(polynomials);
    Lanes low_terms = (trig_load_pairs<ANGLES>(main_low_pairs) + slope * t_lo) +
                      (trig_load_pairs<ANGLES>(slope_low_pairs) * t_hi + product_error);
    Lanes small = (low_terms + (sum_error + product * s_lanes)) + main * c_lanes;
    // hi + lo = sum + small exactly, |lo| <= u*|hi|: Fast2Sum, as the
    // certificate finds |small| < |sum| on every interval.
    trig_fast_two_sum(sum, small, result_hi, result_lo);
}

// The fast phase of one angle: hi + lo of (sin|r|, cos|r|), and the index
// of the swap and the signs that make them (sin a, cos a).  For
// 2^-27 <= |a| <= TRIG_MAX_ARGUMENT; false when the table index was out of
// the table (trig_reduce).
template <bool FUSED>
__attribute__((always_inline)) static inline bool trig_fast_phase_unsigned(double a, TrigLanes* result_hi,
                                                                           TrigLanes* result_lo, unsigned* signs)
{
    TrigReduction<1> reduced;
    trig_reduce<1>(a, &reduced);
    trig_evaluate<FUSED, 1>(reduced, result_hi, result_lo);
    *signs = reduced.signs[0];
    return reduced.in_table;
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

// The rounding test on all lanes at once: which of them it settles.
template <std::size_t ANGLES>
static inline typename TrigVectors<ANGLES>::Mask trig_rounds_settled(typename TrigVectors<ANGLES>::Lanes hi,
                                                                     typename TrigVectors<ANGLES>::Lanes lo,
                                                                     typename TrigVectors<ANGLES>::Lanes* result)
{
    typedef typename TrigVectors<ANGLES>::Lanes Lanes;
    typedef typename TrigVectors<ANGLES>::Mask Mask;
    Mask hi_bits;
    __builtin_memcpy(&hi_bits, &hi, sizeof hi);
    hi_bits &= INT64_MAX;
    Lanes magnitude;
    __builtin_memcpy(&magnitude, &hi_bits, sizeof magnitude);
    Lanes margin = magnitude * TRIG_ROUNDING_MARGIN;
    Lanes up = hi + (lo + margin);
    Lanes down = hi + (lo - margin);
    *result = up;
    return up == down;
}

// The fast phase's hi and lo of (sin a, cos a).
template <bool FUSED>
static inline void trig_fast_phase_signed(double a, TrigLanes* hi, TrigLanes* lo)
{
    unsigned signs;
    trig_fast_phase_unsigned<FUSED>(a, hi, lo, &signs);
    *hi = trig_with_quadrant(*hi, signs);
    *lo = trig_with_quadrant(*lo, signs);
}

// NaN for each value asked for: the call has failed.
static inline bool trig_failed(double* cosine, double* sine)
{
    if (cosine != nullptr)
        *cosine = __builtin_nan("");
    if (sine != nullptr)
        *sine = __builtin_nan("");
    return false;
}

// The whole function; either pointer may be null.
template <bool FUSED>
static inline bool trig_cos_sin_of(double a, double* cosine, double* sine)
{
    // Outside the domain nothing above holds: a failure, in every build.
    if (!(__builtin_fabs(a) <= TRIG_MAX_ARGUMENT))
        return trig_failed(cosine, sine);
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
    unsigned signs;
    if (!trig_fast_phase_unsigned<FUSED>(a, &hi, &lo, &signs))
        return trig_failed(cosine, sine);
    TrigLaneMask settled = trig_rounds_settled<1>(hi, lo, &rounded);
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
    return decided ? true : trig_failed(cosine, sine);
}

// Whether every lane of a comparison's result is true.
static inline bool trig_all_lanes(TrigLaneMask mask)
{
#if defined(__SSE2__)
    __m128d lanes;
    __builtin_memcpy(&lanes, &mask, sizeof mask);
    return _mm_movemask_pd(lanes) == 3;
#else
    return (mask[0] & mask[1]) != 0;
#endif
}

static inline bool trig_all_lanes(TrigLaneMask2 mask)
{
#if defined(__AVX__)
    __m256d lanes;
    __builtin_memcpy(&lanes, &mask, sizeof mask);
    return _mm256_movemask_pd(lanes) == 15;
#else
    return (mask[0] & mask[1] & mask[2] & mask[3]) != 0;
#endif
}

// The whole function for angles[0 .. count), two at a time where both lie
// where the fast phase serves them and its rounding test settles all four
// values; each angle otherwise alone, as trig_cos_sin_of.  The same bits as
// trig_cos_sin_of for each; false when it would be false for any.
//
// The angles go in groups through the reduction first, then through the
// rest: each pass's chains of dependent operations are short and many of
// them are in flight at once, where one angle's whole chain would fill the
// processor's window with little else.
template <bool FUSED>
COEF_HOT
static inline bool trig_cos_sin_many_of(const double* angles, int count, double* cosines, double* sines)
{
    constexpr int GROUP_PAIRS = 32;
    bool decided = true;
    int n = 0;
    while (count - n >= 2) {
        int pairs = (count - n) / 2 < GROUP_PAIRS ? (count - n) / 2 : GROUP_PAIRS;
        TrigReduction<2> reduced[GROUP_PAIRS];
        bool served[GROUP_PAIRS];
        for (int p = 0; p < pairs; ++p) {
            TrigLanes a = trig_load_lanes(&angles[n + 2 * p]);
            TrigLanes magnitude = trig_abs(a);
            served[p] = trig_all_lanes((magnitude >= TRIG_TINY_ARGUMENT) & (magnitude <= TRIG_MAX_ARGUMENT));
            // An angle that the fast phase does not serve would take the
            // table index past the table: the pair is reduced as (1, 1),
            // and its angles go alone below.
            trig_reduce<2>(served[p] ? a : TrigLanes{1.0, 1.0}, &reduced[p]);
        }
        TrigLanes2 rounded[GROUP_PAIRS];
        bool settled[GROUP_PAIRS];
        for (int p = 0; p < pairs; ++p) {
            TrigLanes2 hi, lo;
            trig_evaluate<FUSED, 2>(reduced[p], &hi, &lo);
            settled[p] = served[p] && reduced[p].in_table &&
                         trig_all_lanes(trig_rounds_settled<2>(hi, lo, &rounded[p]));
        }
        for (int p = 0; p < pairs; ++p) {
            int first = n + 2 * p;
            if (__builtin_expect(settled[p], 1)) {
                for (int j = 0; j < 2; ++j) {
                    TrigLanes pair = trig_with_quadrant(trig_pair_of(rounded[p], static_cast<std::size_t>(j)), reduced[p].signs[j]);
                    sines[first + j] = pair[0];
                    cosines[first + j] = pair[1];
                }
            } else {
                decided = trig_cos_sin_of<FUSED>(angles[first], &cosines[first], &sines[first]) && decided;
                decided = trig_cos_sin_of<FUSED>(angles[first + 1], &cosines[first + 1], &sines[first + 1]) && decided;
            }
        }
        n += 2 * pairs;
    }
    if (n < count)
        decided = trig_cos_sin_of<FUSED>(angles[n], &cosines[n], &sines[n]) && decided;
    return decided;
}

#pragma GCC diagnostic pop
