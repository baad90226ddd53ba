// SPDX-License-Identifier: MIT
// Powers of ten as 128-bit integers, shared by the line renderer and the
// value-line reader's conversion; made by tools/make_pow10_table.py into
// pow10_table.cpp.
#pragma once

#include <cstdint>

// 10^k = (hi * 2^64 + lo + d) * 2^exponent with 0 <= d < 1, for
// k = POW10_K_MIN .. POW10_K_MAX; 2^127 <= hi * 2^64 + lo < 2^128.
struct Pow10 {
    std::uint64_t hi;
    std::uint64_t lo;
    int exponent;
};

constexpr int POW10_K_MIN = -295;
constexpr int POW10_K_MAX = 338;
extern const Pow10 POW10_TABLE[POW10_K_MAX - POW10_K_MIN + 1];

// For each binary exponent e of a normalized mantissa m in [2^63, 2^64)
// (e = DECIMAL_THRESHOLD_E_MIN .. DECIMAL_THRESHOLD_E_MAX): the least m with
// m * 2^e >= 10^(p0 + 1), p0 = floor((e + 63) * log10 2); m below it has the
// decimal exponent p0, m at or above it p0 + 1.
constexpr int DECIMAL_THRESHOLD_E_MIN = -1137;
constexpr int DECIMAL_THRESHOLD_E_MAX = 960;
extern const std::uint64_t DECIMAL_THRESHOLD[DECIMAL_THRESHOLD_E_MAX - DECIMAL_THRESHOLD_E_MIN + 1];
