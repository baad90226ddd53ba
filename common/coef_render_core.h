// SPDX-License-Identifier: MIT
// The line renderer's core, which each of its units compiles for itself:
// coef_render.cpp for every processor, coef_render_avx2.cpp for AVX2.
// Internal to the coefficient file module.  Everything here has internal
// linkage (an unnamed namespace and static functions), so that no copy
// compiled for AVX2 can stand in for one that other processors run.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "code_placement.h"
#include "coef_file.h"
#include "pow10_table.h"
#include "wide_multiply.h"

#if defined(__SSE2__)
#define COEF_RENDER_SSE2 1
#include <emmintrin.h>
#endif

// The lines of values[0], values[stride], ... by AVX2 (coef_render_avx2.cpp),
// four at a time, for processors that have it.
void coef_render_lines_avx2(const double* values, std::size_t count, std::size_t stride, char* out);

static constexpr std::uint64_t TEN_TO_14 = 100000000000000u;
static constexpr std::uint64_t TEN_TO_15 = 1000000000000000u;

// A value's 15 digits, from 10^14 to 10^15 - 1 (0 for zero), and the power
// of ten of the first: value = digits * 10^(exponent - 14) up to the rounding.
struct Decimal {
    std::uint64_t digits;
    int exponent;
};

// v's m (normalized, below) and p, the power of ten for its product and
// top_shift.
struct Scaling {
    std::uint64_t m;
    int p;
    const Pow10* power;
    int top_shift;
};

static inline Scaling scaling_of(std::uint64_t bits)
{
    int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = (bits << 11) | (std::uint64_t{1} << 63);
    int e = biased - 1075 - 11;
    if (__builtin_expect(biased == 0, 0)) {
        // A subnormal: its leading one is lower.
        std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        int shift = __builtin_clzll(fraction);
        m = fraction << shift;
        e = 1 - 1075 - shift;
    }
    // floor((e + 63) * log10 2), exact for every exponent here (checked by
    // the table's generator), and one more at or above the threshold.
    int p = ((e + 63) * 78913) >> 18;
    p += m >= DECIMAL_THRESHOLD[e - DECIMAL_THRESHOLD_E_MIN];
    const Pow10& power = POW10_TABLE[14 - p - POW10_K_MIN];
    // P = top*2^128 + middle*2^64 + low.lo; top holds the unit and
    // top_shift = s - 128 fraction bits, from 6 to 17.  The half is added to
    // top alone (s - 1 >= 128); a carry out of top is one more unit.
    return Scaling{m, p, &power, -(e + power.exponent) - 128};
}

// q and p as the answer: 10^14 - 1 is left to the exact conversion (digits
// 0), 10^15 carries into the next exponent.
static inline Decimal decimal_from_rounded(std::uint64_t q, int p)
{
    if (__builtin_expect(q < TEN_TO_14, 0))
        return Decimal{0, 0};
    if (q == TEN_TO_15) {
        q = TEN_TO_14;  // 9.99...95 and above carried into a new exponent
        ++p;
    }
    return Decimal{q, p};
}

// The two functions below give the 15 digits and the decimal exponent p of
// a positive finite double v, correctly rounded, halves to even; digits 0
// where the product cannot decide, and the exact conversion takes over.
//
// With v = m * 2^e, m normalized to [2^63, 2^64): v lies in
// [2^(e+63), 2^(e+64)), so p is p0 = floor((e + 63) * log10 2) or p0 + 1,
// and the table of thresholds tells which: p0 + 1 exactly when m * 2^e >=
// 10^(p0+1).  With k = 14 - p the table gives 10^k = (T + d) * 2^E, T a
// 128-bit integer, 0 <= d < 1 (d = 0 for the k whose power of ten is exact
// in 128 bits).  Then
//   v * 10^k = X * 2^(e + E),  X = m*T + m*d,  P = m*T <= X < P + m < P + 2^64,
// so P, computed exactly in 192 bits, is at most 2^64 below X.  With
// s = -(e + E) bits below the unit (from 134 to 145 here) and
// P = q * 2^s + f, the value's integer part is q (or q + 1 when f is within
// 2^64 of 2^s, which only matters for rounding, below) and its fraction lies
// in [f, f + 2^64) / 2^s; as 10^p <= v < 10^(p+1), q lies from 10^14 - 1 to
// 10^15 - 1.  Rounding to nearest adds half a unit: P + 2^(s-1) = q' * 2^s
// + g, where q' is the rounded q unless the true fraction after the
// addition, in [g, g + 2^64), reaches 2^s (then q' + 1) or is exactly 0 (an
// exact half, which goes to even).  So q' is the answer unless g < 2^64 or
// g >= 2^s - 2^64: within 2^(64-s) <= 2^-70 of a half, exact halves
// included, the product cannot decide.  A rounding up to 10^15 carries
// into the next exponent; 10^14 - 1 is left to the exact conversion (v at a
// power of ten whose product came out low).

// The answer from the whole 192-bit product P.  Out of line, and taking
// the scaling again from the bits, so that the common path below keeps
// nothing alive for it.
COEF_HOT
__attribute__((noinline)) static Decimal whole_product_fifteen_digits(std::uint64_t bits)
{
    Scaling scaling = scaling_of(bits);
    int top_shift = scaling.top_shift;
    std::uint64_t top_mask = (std::uint64_t{1} << top_shift) - 1;
    WideProduct low = wide_multiply(scaling.m, scaling.power->lo);
    WideProduct high = wide_multiply(scaling.m, scaling.power->hi);
    std::uint64_t middle = high.lo + low.hi;
    std::uint64_t top = high.hi + (middle < high.lo);
    std::uint64_t rounded = top + (std::uint64_t{1} << (top_shift - 1));
    std::uint64_t carry = rounded < top;
    std::uint64_t q = (rounded >> top_shift) | (carry << (64 - top_shift));
    std::uint64_t g_top = rounded & top_mask;
    // g < 2^64: g_top and middle 0; g >= 2^s - 2^64: both all ones.
    bool undecided = ((g_top | middle) == 0) | ((g_top == top_mask) & (middle == UINT64_MAX));
    if (undecided)
        return Decimal{0, 0};
    return decimal_from_rounded(q, scaling.p);
}

// The answer from m * T's high word h alone, where it can settle it: top
// is h or h + 1 (the carry of middle = high.lo + low.hi).  Where h + half a
// unit leaves g_top from 1 to top_mask - 1, adding that carry changes no
// bit of q, and the true g_top, from 1 to top_mask, lies outside both
// windows (g_top = top_mask after a carry leaves middle below 2^64 - 1): q
// is the answer.  Otherwise (2 in 2^top_shift of the values) the whole
// product decides.
static inline Decimal direct_fifteen_digits(std::uint64_t bits)
{
    Scaling scaling = scaling_of(bits);
    int top_shift = scaling.top_shift;
    std::uint64_t top_mask = (std::uint64_t{1} << top_shift) - 1;
    std::uint64_t h = wide_multiply(scaling.m, scaling.power->hi).hi;
    std::uint64_t rounded = h + (std::uint64_t{1} << (top_shift - 1));
    std::uint64_t carry = rounded < h;
    std::uint64_t q = (rounded >> top_shift) | (carry << (64 - top_shift));
    std::uint64_t g_top = rounded & top_mask;
    if (__builtin_expect(g_top - 1 >= top_mask - 1, 0))
        return whole_product_fifteen_digits(bits);
    return decimal_from_rounded(q, scaling.p);
}

// The exact conversion, where the product cannot decide (coef_render.cpp,
// which counts its runs).
Decimal coef_render_exact_decimal(std::uint64_t magnitude_bits);

// The last 8 bytes of a line for each decimal exponent from -324 to 308, as
// one little-endian word: a byte that the digits overwrite, then "e", the
// exponent's sign, its three digits, CR and LF.
static constexpr int EXPONENT_MIN = -324;
static constexpr int EXPONENT_MAX = 308;
struct ExponentWords {
    std::uint64_t word[EXPONENT_MAX - EXPONENT_MIN + 1];
};
static constexpr ExponentWords make_exponent_words()
{
    ExponentWords words{};
    for (int p = EXPONENT_MIN; p <= EXPONENT_MAX; ++p) {
        int magnitude = p < 0 ? -p : p;
        const char text[8] = {'0',
                              'e',
                              p < 0 ? '-' : '+',
                              static_cast<char>('0' + magnitude / 100),
                              static_cast<char>('0' + magnitude / 10 % 10),
                              static_cast<char>('0' + magnitude % 10),
                              '\r',
                              '\n'};
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i)
            word = (word << 8) | static_cast<unsigned char>(text[i]);
        words.word[p - EXPONENT_MIN] = word;
    }
    return words;
}
static constexpr ExponentWords EXPONENT_WORDS = make_exponent_words();

// The eight digits of x < 10^8 as the eight bytes of a little-endian word,
// the first digit in the lowest byte, by products within the word's lanes:
// x = a*10^4 + b with a in the low 32-bit half and b in the high one; each
// half's hundreds by ceil(2^20/100) and a shift (exact below 10^4, and the
// products stay within their halves: 9999 * 10486 < 2^27); the
// remainders beside them as four 16-bit lanes; each lane's tens by
// ceil(2^10/10) and a shift (exact below 100, 99 * 103 < 2^14); the ones
// beside them.  A test checks all 10^8 values of x.
static inline std::uint64_t eight_digit_word(std::uint64_t x)
{
    std::uint64_t a = x / 10000;
    std::uint64_t halves = a | ((x - a * 10000) << 32);
    std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007f0000007fu;
    std::uint64_t pairs = hundreds | ((halves - hundreds * 100) << 16);
    std::uint64_t tens = ((pairs * 103) >> 10) & 0x000f000f000f000fu;
    return (tens | ((pairs - tens * 10) << 8)) + 0x3030303030303030u;
}

static_assert(std::endian::native == std::endian::little, "the lines are assembled as little-endian words");

// line[1 .. 16]: the leading digit, the point and 14 digits.  The 15
// digits are 7 of high = digits / 10^8 and 8 of low; each half becomes one
// 8-byte word, high's as "0" and its 7 digits, the leading one then moved
// before the point.
static inline void put_digits_portable(std::uint64_t digits, char* line)
{
    std::uint64_t high = digits / 100000000u;
    std::uint64_t first = eight_digit_word(high);
    std::uint64_t second = eight_digit_word(digits - high * 100000000u);
    first = ((first >> 8) & 0xff) | (std::uint64_t{'.'} << 8) | (first & ~std::uint64_t{0xffff});
    std::memcpy(line + 1, &first, sizeof first);
    std::memcpy(line + 9, &second, sizeof second);
}

#ifdef COEF_RENDER_SSE2
// The eight digits of x < 10^8 as eight 16-bit lanes, by multiplications:
// x = abcd*10^4 + efgh; then a, ab, abc and abcd of abcd (and of efgh) as
// the high halves of products by 2^16/1000, 2^16/100, 2^16/10 and 2^16
// (rounded up, of 4x, which keeps them exact below 10^4) and shifts; then
// the digits as differences (b = ab - 10a, ...).  Exact for every x, which
// a test checks for all 10^8 of them.
static inline __m128i digit_lanes_of(std::uint32_t x)
{
    const __m128i value = _mm_cvtsi32_si128(static_cast<int>(x));
    const __m128i abcd = _mm_srli_epi64(_mm_mul_epu32(value, _mm_set1_epi32(static_cast<int>(0xd1b71759u))), 45);
    const __m128i efgh = _mm_sub_epi32(value, _mm_mul_epu32(abcd, _mm_set1_epi32(10000)));
    const __m128i halves = _mm_slli_epi64(_mm_unpacklo_epi16(abcd, efgh), 2);
    const __m128i spread = _mm_unpacklo_epi32(_mm_unpacklo_epi16(halves, halves), _mm_unpacklo_epi16(halves, halves));
    const __m128i quotients = _mm_mulhi_epu16(_mm_mulhi_epu16(spread, _mm_setr_epi16(8389, 5243, 13108, -32768, 8389,
                                                                                        5243, 13108, -32768)),
                                              _mm_setr_epi16(128, 2048, 8192, -32768, 128, 2048, 8192, -32768));
    const __m128i tens = _mm_slli_epi64(_mm_mullo_epi16(quotients, _mm_set1_epi16(10)), 16);
    return _mm_sub_epi16(quotients, tens);
}

// line[1 .. 16]: the 15 digits as "0" and 15 digits (16 bytes) by SSE2, the
// leading one moved before the point.
static inline void put_digits_sse2(std::uint64_t digits, char* line)
{
    std::uint32_t high = static_cast<std::uint32_t>(digits / 100000000u);
    std::uint32_t low = static_cast<std::uint32_t>(digits - std::uint64_t{high} * 100000000u);
    __m128i text = _mm_add_epi8(_mm_packus_epi16(digit_lanes_of(high), digit_lanes_of(low)), _mm_set1_epi8('0'));
    // text = "0" d0 d1 ... d14; wanted d0 "." d1 ... d14.
    const __m128i first = _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i rest = _mm_setr_epi8(0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i point = _mm_setr_epi8(0, '.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    __m128i field = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_si128(text, 1), first), _mm_and_si128(text, rest)),
                                 point);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 1), field);
}
#endif

static void put_text_right_justified(const char* text, int length, char line[COEF_LINE_BYTES])
{
    std::memset(line, ' ', static_cast<size_t>(COEF_FIELD_WIDTH - length));
    std::memcpy(line + COEF_FIELD_WIDTH - length, text, static_cast<size_t>(length));
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}

// An infinity's or a NaN's line.
__attribute__((noinline, cold)) static void put_not_finite(std::uint64_t magnitude_bits, bool negative, char* line)
{
    if (magnitude_bits > (std::uint64_t{0x7ff} << 52))
        put_text_right_justified("nan", 3, line);
    else if (negative)
        put_text_right_justified("-inf", 4, line);
    else
        put_text_right_justified("inf", 3, line);
}

// The decimal of a finite value: zero of either sign is written unsigned,
// digits 0 and exponent 0.
static inline Decimal decimal_of(std::uint64_t magnitude_bits)
{
    if (magnitude_bits == 0)
        return Decimal{0, 0};
    Decimal decimal = direct_fifteen_digits(magnitude_bits);
    if (__builtin_expect(decimal.digits == 0, 0))
        decimal = coef_render_exact_decimal(magnitude_bits);
    return decimal;
}

static constexpr std::uint64_t NOT_FINITE = std::uint64_t{0x7ff} << 52;

// One line: sign, leading digit, point, 14 digits, e, exponent sign, three
// exponent digits (always 22 characters), CR LF.  The exponent's word goes
// first: the digits overwrite its first byte.
//
// A line but its digits: the sign, the exponent's word, and the digits to
// write; an infinity's or a NaN's whole line, and then no digits to write.
static inline std::uint64_t line_but_digits(std::uint64_t bits, char* line, bool* written)
{
    bool negative = (bits >> 63) != 0;
    std::uint64_t magnitude_bits = bits & ~(std::uint64_t{1} << 63);
    *written = magnitude_bits >= NOT_FINITE;
    if (__builtin_expect(*written, 0)) {
        put_not_finite(magnitude_bits, negative, line);
        return 0;
    }
    Decimal decimal = decimal_of(magnitude_bits);
    line[0] = negative && magnitude_bits != 0 ? '-' : ' ';
    std::uint64_t word = EXPONENT_WORDS.word[decimal.exponent - EXPONENT_MIN];
    std::memcpy(line + 16, &word, sizeof word);
    return decimal.digits;
}

#ifdef COEF_RENDER_SSE2
static constexpr bool BEST_IS_SSE2 = true;
#else
static constexpr bool BEST_IS_SSE2 = false;
#endif

template <bool SSE2>
static inline void put_digits(std::uint64_t digits, char* line)
{
#ifdef COEF_RENDER_SSE2
    if constexpr (SSE2) {
        put_digits_sse2(digits, line);
        return;
    }
#endif
    put_digits_portable(digits, line);
}


template <bool SSE2>
static inline void render_line(double value, char* line)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bool written;
    std::uint64_t digits = line_but_digits(bits, line, &written);
    if (!written)
        put_digits<SSE2>(digits, line);
}

// Two lines at a time, so that the two values' long chains of dependent
// operations stand side by side.  The stride is a constant of each copy
// (1 for the tables, 2 for a part of the complex data), which frees a
// register that the loop would otherwise keep on the stack.
template <bool SSE2, std::size_t STRIDE>
static inline void render_lines_of(const double* values, std::size_t count, char* out)
{
    constexpr std::size_t stride = STRIDE;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, values += 2 * stride, out += 2 * COEF_LINE_BYTES) {
        std::uint64_t bits_a, bits_b;
        std::memcpy(&bits_a, values, sizeof bits_a);
        std::memcpy(&bits_b, values + stride, sizeof bits_b);
        bool written_a, written_b;
        std::uint64_t digits_a = line_but_digits(bits_a, out, &written_a);
        std::uint64_t digits_b = line_but_digits(bits_b, out + COEF_LINE_BYTES, &written_b);
        if (!written_a)
            put_digits<SSE2>(digits_a, out);
        if (!written_b)
            put_digits<SSE2>(digits_b, out + COEF_LINE_BYTES);
    }
    if (i < count)
        render_line<SSE2>(*values, out);
}

template <bool SSE2>
static inline void render_lines(const double* values, std::size_t count, std::size_t stride, char* out)
{
    if (stride == 1) {
        render_lines_of<SSE2, 1>(values, count, out);
    } else if (stride == 2) {
        render_lines_of<SSE2, 2>(values, count, out);
    } else {
        for (std::size_t i = 0; i < count; ++i, values += stride, out += COEF_LINE_BYTES)
            render_line<SSE2>(*values, out);
    }
}
