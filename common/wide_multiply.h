// SPDX-License-Identifier: MIT
// The full 128-bit product of two 64-bit integers, for the line renderer:
// with the compiler's unsigned __int128 where it has one, and with 32-bit
// halves elsewhere.  Both give the same product; a test compares them.
// Static, so that the renderer's AVX2 unit (compiled with BMI2) keeps its
// own copy and no other caller can get it.
#pragma once

#include <cstdint>

struct WideProduct {
    std::uint64_t hi;
    std::uint64_t lo;
};

static inline WideProduct wide_multiply_portable(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
    std::uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
    std::uint64_t lo_lo = a_lo * b_lo;
    std::uint64_t hi_lo = a_hi * b_lo;
    std::uint64_t lo_hi = a_lo * b_hi;
    std::uint64_t hi_hi = a_hi * b_hi;
    // The middle column cannot overflow: each part is below 2^64 - 2^33 + 1.
    std::uint64_t middle = (lo_lo >> 32) + (hi_lo & 0xffffffffu) + lo_hi;
    return WideProduct{hi_hi + (hi_lo >> 32) + (middle >> 32), (middle << 32) | (lo_lo & 0xffffffffu)};
}

static inline WideProduct wide_multiply(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__) && !defined(COEF_PORTABLE_WIDE_MULTIPLY)
    unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return WideProduct{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    return wide_multiply_portable(a, b);
#endif
}
