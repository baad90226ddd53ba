// SPDX-License-Identifier: MIT
// The line renderer: one value as one written line of 24 bytes.
//
// The 15 significant digits come straight from the double's bits: one
// 64x128-bit product with a power of ten from a table.  Where that product
// cannot decide the rounding (a value within 2^-73 of a unit of the
// 15th digit of a half, exact halves among them), the exact conversion of
// the C++ library decides instead.

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "coef_file.h"
#include "wide_multiply.h"

struct Pow10 {
    std::uint64_t hi;
    std::uint64_t lo;
    int exponent;
};

#include "pow10_table.inc"

static long exact_conversions = 0;

long coef_render_exact_conversions()
{
    return exact_conversions;
}

static constexpr std::uint64_t TEN_TO_14 = 100000000000000u;
static constexpr std::uint64_t TEN_TO_15 = 1000000000000000u;

static const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

static inline void put_pair(char* out, unsigned value)
{
    std::memcpy(out, DIGIT_PAIRS + 2 * value, 2);
}

static inline int leading_zeros(std::uint64_t x)
{
    return __builtin_clzll(x);
}

// The 15 digits (from 10^14 to 10^15 - 1) and the decimal exponent p of a
// positive finite double v, correctly rounded, halves to even:
// v = digits * 10^(p - 14) up to the rounding.  Returns false where the
// product cannot decide; the exact conversion takes over.
//
// With v = m * 2^e, m normalized to [2^63, 2^64), and k = 14 - p, the table
// gives 10^k = (T + d) * 2^E, T a 128-bit integer, 0 <= d < 1 (d = 0 for
// the k whose power of ten is exact in 128 bits).  Then
//   v * 10^k = X * 2^(e + E),  X = m*T + m*d,  P = m*T <= X < P + m < P + 2^64,
// so P, computed exactly in 192 bits, is at most 2^64 below X.  With
// s = -(e + E) bits below the unit (from 137 to 145 here) and
// P = q * 2^s + f, the value's integer part is q (or q + 1 when f is within
// 2^64 of 2^s, which only matters for rounding, below) and its fraction lies
// in [f, f + 2^64) / 2^s.  Rounding to nearest:
//   f > 2^(s-1)               the fraction exceeds 1/2: q + 1;
//   f + 2^64 <= 2^(s-1) - 1   the fraction is below 1/2: q;
//   otherwise (within 2^(64-s) <= 2^-73 of 1/2, an exact half included):
//                             undecided.
// p starts as floor(log10 2^(e+63)), which is p or p - 1 of v; when q
// reaches 10^15 the true p is one more, and the product is taken again.
static bool direct_fifteen_digits(std::uint64_t bits, std::uint64_t* digits, int* exponent)
{
    std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    int e = (biased == 0 ? 1 : biased) - 1075;
    int shift = leading_zeros(m);
    m <<= shift;
    e -= shift;
    // floor((e + 63) * log10 2), exact for every exponent here (checked by
    // the table's generator).
    int p = ((e + 63) * 78913) >> 18;
    for (int attempt = 0; attempt < 2; ++attempt, ++p) {
        const Pow10& power = POW10_TABLE[14 - p - POW10_K_MIN];
        WideProduct low = wide_multiply(m, power.lo);
        WideProduct high = wide_multiply(m, power.hi);
        std::uint64_t middle = high.lo + low.hi;
        std::uint64_t top = high.hi + (middle < high.lo);
        // P = top*2^128 + middle*2^64 + low.lo; top holds the unit and
        // top_shift fraction bits.
        int top_shift = -(e + power.exponent) - 128;  // from 9 to 17
        assert(top_shift >= 1 && top_shift <= 63);
        std::uint64_t q = top >> top_shift;
        if (q >= TEN_TO_15)
            continue;
        std::uint64_t f_top = top & ((std::uint64_t{1} << top_shift) - 1);
        std::uint64_t half_top = std::uint64_t{1} << (top_shift - 1);
        bool up = f_top > half_top || (f_top == half_top && (middle | low.lo) != 0);
        bool down = f_top < half_top - 1 || (f_top == half_top - 1 && middle != UINT64_MAX);
        if (up == down)
            return false;  // within 2^64 of the half: undecided
        q += up;
        if (q < TEN_TO_14)
            return false;  // cannot happen; the exact conversion would say
        if (q == TEN_TO_15) {
            q = TEN_TO_14;  // 9.99...95 and above carried into a new exponent
            ++p;
        }
        *digits = q;
        *exponent = p;
        return true;
    }
    return false;
}

// The exact conversion: to_chars with precision 14 rounds the exact value
// correctly, halves to even ("d.dddddddddddddde+dd", two or three exponent
// digits).
static void exact_fifteen_digits(double magnitude, std::uint64_t* digits, int* exponent)
{
    ++exact_conversions;
    char text[48];
    std::to_chars_result result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14);
    std::uint64_t d = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 16; ++i)
        d = d * 10 + static_cast<std::uint64_t>(text[i] - '0');
    int value = 0;
    for (const char* c = text + 18; c < result.ptr; ++c)
        value = value * 10 + (*c - '0');
    *digits = d;
    *exponent = text[17] == '-' ? -value : value;
}

static void put_right_justified(const char* text, int length, char line[COEF_LINE_BYTES])
{
    std::memset(line, ' ', COEF_FIELD_WIDTH - length);
    std::memcpy(line + COEF_FIELD_WIDTH - length, text, length);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}

void coef_render_line(double value, char line[COEF_LINE_BYTES])
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 63) != 0;
    std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    if (magnitude_bits >= (std::uint64_t{0x7ff} << 52)) {
        if (magnitude_bits > (std::uint64_t{0x7ff} << 52))
            put_right_justified("nan", 3, line);
        else if (negative)
            put_right_justified("-inf", 4, line);
        else
            put_right_justified("inf", 3, line);
        return;
    }
    // Sign, leading digit, point, 14 digits, e, exponent sign, three exponent
    // digits: always 22 characters.  Zero of either sign is written unsigned.
    std::uint64_t digits = 0;
    int exponent = 0;
    if (magnitude_bits != 0) {
        if (!direct_fifteen_digits(magnitude_bits, &digits, &exponent)) {
            double magnitude;
            std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
            exact_fifteen_digits(magnitude, &digits, &exponent);
        }
    }
    line[0] = negative && magnitude_bits != 0 ? '-' : ' ';
    // digits = leading * 10^14 + six digits * 10^8 + eight digits.
    std::uint64_t leading = digits / TEN_TO_14;
    std::uint64_t rest = digits - leading * TEN_TO_14;
    std::uint32_t upper = static_cast<std::uint32_t>(rest / 100000000u);
    std::uint32_t lower = static_cast<std::uint32_t>(rest - std::uint64_t{upper} * 100000000u);
    line[1] = static_cast<char>('0' + leading);
    line[2] = '.';
    put_pair(line + 3, upper / 10000);
    put_pair(line + 5, upper / 100 % 100);
    put_pair(line + 7, upper % 100);
    std::uint32_t lower_high = lower / 10000;
    std::uint32_t lower_low = lower % 10000;
    put_pair(line + 9, lower_high / 100);
    put_pair(line + 11, lower_high % 100);
    put_pair(line + 13, lower_low / 100);
    put_pair(line + 15, lower_low % 100);
    line[17] = 'e';
    line[18] = exponent < 0 ? '-' : '+';
    unsigned magnitude_exponent = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    line[19] = static_cast<char>('0' + magnitude_exponent / 100);
    put_pair(line + 20, magnitude_exponent % 100);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}
