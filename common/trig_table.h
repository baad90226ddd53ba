// SPDX-License-Identifier: MIT
// What both phases of the cosines and sines share: the refusal of the
// arithmetic that their proofs exclude, the table of trig_table.inc (the
// parts of pi/2, the Taylor coefficients, the points r0 = i/256), the
// rounding constant, the bits of a double and the quadrant of an angle.
// Internal to trig; it includes nothing of the project's.
#pragma once

// The proofs assume IEEE double operations, each rounded once to nearest,
// in the order written, with infinities and NaNs: no reassociation, no
// finite-only arithmetic, no x87 extended precision.
#if defined(__FAST_MATH__)
#error "the cosines and sines are proven for IEEE arithmetic: build without -ffast-math"
#endif
#if defined(__ASSOCIATIVE_MATH__)
#error "the cosines and sines are proven for IEEE arithmetic: build without -fassociative-math (or -funsafe-math-optimizations)"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "the cosines and sines check for NaN: build without -ffinite-math-only"
#endif
#include <cfloat>
#if FLT_EVAL_METHOD != 0
#error "the cosines and sines are proven for doubles evaluated as doubles (SSE2 on x86, not x87)"
#endif

#include <cstdint>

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

// The quadrant of x >= 0: k = RN(x*2/pi) mod 4, read from the low bits of
// k_rounding = x*TRIG_TWO_OVER_PI + TRIG_ROUNDING_CONSTANT.  Both phases
// reduce by the same k.
static inline unsigned trig_quadrant(double k_rounding)
{
    return static_cast<unsigned>(trig_bits_of(k_rounding) & 3);
}
