// SPDX-License-Identifier: MIT
// Small helpers that several tests share.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// The size of a large sweep: in full in the optimized build; under the
// sanitizers, where the full sweep finds nothing that its first hundredth
// does not (every branch is reached by then, and the values are those of
// the optimized build), that hundredth.
constexpr long sweep(long full)
{
#ifdef COEF_SANITIZE
    return full / 100;
#else
    return full;
#endif
}

// j with its low bits reversed: the positions of a power-of-two count, and
// the order of a radix-2 transform's results before reordering.
inline int bit_reversed(int j, int bits)
{
    int r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((j >> b) & 1) << (bits - 1 - b);
    return r;
}

inline double from_bits(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Equal to the bit: tells -0.0 from 0.0 and compares NaNs by their bits.
inline bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The forward error of one radix-2 transform in the 2-norm.  Each of the
// log2 N stages rounds a sum (half an ulp, u) and a twiddle product (the
// factor within u of exact, the complex product within sqrt(2)*gamma2 of
// it), so a stage adds a relative error of at most
// eta = u + gamma4*(sqrt(2) + u), about 6.7u = 3.4 eps, and the whole
// transform at most log2(N)*eta/(1 - log2(N)*eta).
inline double radix2_error_bound(int stage_count)
{
    const double eta = 3.4 * DBL_EPSILON;
    return stage_count * eta / (1 - stage_count * eta);
}
