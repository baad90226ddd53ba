// SPDX-License-Identifier: MIT
// The number rule of the value-line reader: scan the number's text,
// convert it to the nearest double, and tell an overflow from an underflow.
//
// The conversion multiplies the number's first 19 significant digits by a
// 128-bit power of ten from a table and rounds the product, which settles
// almost every number; the rest (more digits, halves and numbers within
// 2^-75 of a unit of one, subnormals, overflows) go to the C++ library's
// exact conversion.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "code_placement.h"
#include "coef_file.h"
#include "pow10_table.h"
#include "wide_multiply.h"

static bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Places and exponents are counted in std::ptrdiff_t, the type of a
// difference of the line's pointers.  Exponents are clamped here: beyond
// it every nonzero mantissa of a line (at most 255 digits) overflows or
// underflows anyway.
static constexpr std::ptrdiff_t EXPONENT_CLAMP = 100000;

// Where the parts of a number lie in its line, and its digits as an integer
// while there are at most 19 significant ones.
struct NumberText {
    const char* sign;            // the sign, or the mantissa's start when there is none
    const char* mantissa;        // the first digit or point
    const char* integer_end;     // one past the digits before the point
    const char* fraction_begin;  // the first digit after the point
    const char* mantissa_end;    // one past the mantissa
    const char* end;             // one past the number (its exponent included when it has digits)
    const char* leading;         // the first nonzero digit, or mantissa_end when there is none
    std::ptrdiff_t exponent;               // the exponent's value, clamped
    std::ptrdiff_t significant_digits;     // from the first nonzero digit to the mantissa's end, the point not counted
    std::uint64_t significand;   // those digits as an integer, when there are at most MOST_DIGITS
                                 // and the scan was asked for it
    bool negative;
};

// At most this many decimal digits always fit in 64 bits.
static constexpr std::ptrdiff_t MOST_DIGITS = 19;

// Whether the eight bytes of a little-endian word are all digits: each
// byte's upper half is 3, and still 3 once 6 is added to it.  A carry
// between bytes comes only from a byte that is no digit.
static bool all_eight_digits(std::uint64_t chunk)
{
    return ((chunk & 0xf0f0f0f0f0f0f0f0u) | (((chunk + 0x0606060606060606u) & 0xf0f0f0f0f0f0f0f0u) >> 4)) ==
           0x3333333333333333u;
}

// The value of eight digits in a little-endian word: by pairs, by fours,
// then whole, one product each.
static std::uint64_t eight_digits_value(std::uint64_t chunk)
{
    chunk = ((chunk & 0x0f0f0f0f0f0f0f0fu) * 2561) >> 8;
    chunk = ((chunk & 0x00ff00ff00ff00ffu) * 6553601) >> 16;
    return ((chunk & 0x0000ffff0000ffffu) * 42949672960001u) >> 32;
}

// Passes over the digits at p, eight at a time while eight bytes of the
// line remain, then one at a time up to the zero at end; with VALUE, also
// appends them to *value (which wraps past 19 digits; it is not used then),
// a chain of products a third as long as one digit at a time makes it.
template <bool VALUE>
static const char* take_digits(const char* p, const char* end, std::uint64_t* value)
{
    std::uint64_t w = *value;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if (!all_eight_digits(chunk))
                break;
            if constexpr (VALUE)
                w = w * 100000000 + eight_digits_value(chunk);
            p += 8;
        }
    }
    for (; is_digit(*p); ++p)
        if constexpr (VALUE)
            w = w * 10 + static_cast<unsigned>(*p - '0');
    *value = w;
    return p;
}

// Scans the number at p (white space already skipped; the line ends with a
// zero at end, or earlier), with VALUE its significand too.  Returns false
// when the mantissa has no digit before or after the point.
template <bool VALUE>
__attribute__((always_inline)) static inline bool scan_number(const char* p, const char* end, NumberText* number)
{
    number->sign = p;
    number->negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    number->mantissa = p;
    while (*p == '0')
        ++p;
    const char* leading = p;
    std::uint64_t significand = 0;
    p = take_digits<VALUE>(p, end, &significand);
    number->integer_end = p;
    number->fraction_begin = p;
    if (*p == '.') {
        ++p;
        number->fraction_begin = p;
        if (leading == number->integer_end) {
            while (*p == '0')
                ++p;
            leading = p;
        }
        p = take_digits<VALUE>(p, end, &significand);
    }
    number->mantissa_end = p;
    if (number->integer_end == number->mantissa && number->mantissa_end == number->fraction_begin)
        return false;
    number->leading = leading;
    number->significand = significand;
    number->significant_digits = (p - leading) - (leading < number->integer_end && number->fraction_begin != number->integer_end);

    // An exponent letter without digits contributes nothing; the conversion
    // then sees the mantissa alone.
    number->end = p;
    number->exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exponent_negative = *q == '-';
        if (*q == '+' || *q == '-')
            ++q;
        if (is_digit(*q)) {
            std::ptrdiff_t exponent = 0;
            while (is_digit(*q)) {
                if (exponent < EXPONENT_CLAMP)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            number->exponent = exponent_negative ? -exponent : exponent;
            number->end = q;
        }
    }
    return true;
}

// The decimal exponent of the mantissa's first nonzero digit (as if the
// number were written d.ddd e x); the mantissa has one.
static std::ptrdiff_t leading_digit_exponent(const NumberText& number)
{
    if (number.leading < number.integer_end)
        return number.integer_end - number.leading - 1;
    return -(number.leading - number.fraction_begin) - 1;
}

// The nearest double to the number's text, by the C++ library.  from_chars
// reports both an overflow and an underflow as out of range; the decimal
// exponent of the leading digit tells which.
static double convert_exactly(const NumberText& number)
{
    // from_chars does not take a plus sign.
    const char* first = number.negative ? number.sign : number.mantissa;
    double result = 0.0;
    std::from_chars_result converted = std::from_chars(first, number.end, result, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        result = leading_digit_exponent(number) + number.exponent >= 0 ? HUGE_VAL : 0.0;
        if (number.negative)
            result = -result;
    }
    return result;
}

// The number as w * 10^q with w its first 19 significant digits, when the
// digits beyond them are zeros.
static bool take_significand(const NumberText& number, std::uint64_t* w, std::ptrdiff_t* q)
{
    // Each fraction digit, significant or a leading zero, divides by ten.
    std::ptrdiff_t fraction_digits = number.mantissa_end - number.fraction_begin;
    if (number.significant_digits <= MOST_DIGITS) {
        *w = number.significand;
        *q = number.exponent - fraction_digits;
        return true;
    }
    // The digits beyond the 19th must be zeros: integer ones among them each
    // multiply by ten, fraction ones are simply not taken.
    std::uint64_t value = 0;
    std::ptrdiff_t taken = 0;
    std::ptrdiff_t scale = number.leading > number.fraction_begin ? -(number.leading - number.fraction_begin) : 0;
    for (const char* p = number.leading; p < number.mantissa_end; ++p) {
        if (p == number.integer_end && p < number.fraction_begin)
            continue;  // the point
        bool fraction = p >= number.fraction_begin;
        if (taken < MOST_DIGITS) {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            ++taken;
            scale -= fraction;
        } else if (*p != '0') {
            return false;
        } else {
            scale += !fraction;
        }
    }
    *w = value;
    *q = number.exponent + scale;
    return true;
}

// The nearest double to w * 10^q (w nonzero) when its product settles it.
//
// With W = w * 2^lz in [2^63, 2^64) and 10^q = (T + d) * 2^E from the table
// (0 <= d < 1), the value is (P + delta) * 2^(E - lz), P = W * T exactly and
// 0 <= delta = W * d < 2^64.  P lies in [2^190, 2^192); its top 53 bits are
// the significand and its s = 138 or 139 bits below them the remainder R,
// with the half H = 2^(s-1).  R > H rounds up whatever delta is (a carry
// out of R only makes it the same unit more); R + 2^64 <= H rounds down.
// Between them (exact halves among them) the product cannot decide.  So can
// it not where the double would be subnormal or infinite.
static bool convert_by_product(std::uint64_t w, std::ptrdiff_t q, bool negative, double* result)
{
    if (q < POW10_K_MIN || q > POW10_K_MAX)
        return false;
    const Pow10& power = POW10_TABLE[q - POW10_K_MIN];
    int lz = std::countl_zero(w);
    std::uint64_t m = w << lz;
    // P = top * 2^128 + middle * 2^64 + low.lo with top >= 2^62: the
    // significand is top's upper 53 bits, the remainder's upper part its
    // lower top_shift bits.  First the high word h of m * T alone: the top
    // word of P + delta is h or h + 1, as middle = high.lo + low.hi can carry
    // into it, and so can delta's carry into middle, but not both (after the
    // first, middle is below 2^64 - 1).  Where h's part of the remainder is
    // neither the half's nor one below it, that one carry cannot move the
    // remainder across the half: h decides, down below the half, up above it
    // (where a carry out of the remainder makes the same unit more, as
    // above).  Otherwise (2 in 2^10 of the numbers) the whole product
    // decides.
    WideProduct high = wide_multiply(m, power.hi);
    std::uint64_t top = high.hi;
    int top_shift = 10 + static_cast<int>(top >> 63);
    std::uint64_t remainder_top = top & ((std::uint64_t{1} << top_shift) - 1);
    std::uint64_t half_top = std::uint64_t{1} << (top_shift - 1);
    bool above_half = remainder_top > half_top;
    if (__builtin_expect(remainder_top - (half_top - 1) <= 1, 0)) {
        WideProduct low = wide_multiply(m, power.lo);
        std::uint64_t middle = high.lo + low.hi;
        top = high.hi + (middle < high.lo);
        top_shift = 10 + static_cast<int>(top >> 63);
        remainder_top = top & ((std::uint64_t{1} << top_shift) - 1);
        half_top = std::uint64_t{1} << (top_shift - 1);
        // Without branches: which way a number rounds is a coin toss.
        bool rest = (middle | low.lo) != 0;
        bool at_half = remainder_top == half_top;
        above_half = (remainder_top > half_top) | (at_half & rest);
        bool near_half =
            (at_half & !rest) | ((remainder_top == half_top - 1) & (middle == UINT64_MAX) & (low.lo != 0));
        if (near_half)
            return false;
    }
    std::uint64_t significand = top >> top_shift;
    significand += above_half;
    int biased = top_shift + 128 + power.exponent - lz + 1075;
    if (significand == std::uint64_t{1} << 53) {
        significand >>= 1;
        ++biased;
    }
    if (biased < 1 || biased > 2046)
        return false;
    std::uint64_t bits = (std::uint64_t{negative} << 63) | (static_cast<std::uint64_t>(biased) << 52) |
                         (significand & ((std::uint64_t{1} << 52) - 1));
    *result = std::bit_cast<double>(bits);
    return true;
}

static double convert_number(const NumberText& number)
{
    std::uint64_t w;
    std::ptrdiff_t q;
    if (take_significand(number, &w, &q)) {
        if (w == 0)
            return number.negative ? -0.0 : 0.0;
        double result;
        if (convert_by_product(w, q, number.negative, &result))
            return result;
    }
    return convert_exactly(number);
}

// The number at the start of line[0 .. length), or what the line is instead.
// Always inlined, as scan_number is: the tap file's pass keeps them in
// line (once called from a third place they were not, and the passes over
// the tap file took 8 % longer).
template <bool VALUE>
__attribute__((always_inline)) static inline CoefParseResult scan_line(const char* line, std::size_t length, NumberText* number)
{
    const char* p = line;
    while (is_white_space(*p))
        ++p;
    if (*p == '\0')
        return COEF_PARSE_BLANK;
    return scan_number<VALUE>(p, line + length, number) ? COEF_PARSE_NUMBER : COEF_PARSE_NOT_A_NUMBER;
}

// Whether anything but white space follows the number, before the line's end.
static bool text_after(const NumberText& number, const char* line, std::size_t length)
{
    for (const char* p = number.end; p < line + length && *p != '\0'; ++p)
        if (!is_white_space(*p))
            return true;
    return false;
}

COEF_HOT
CoefParseResult coef_parse_line(const char* line, std::size_t length, double* value, bool* text_after_number)
{
    NumberText number;
    CoefParseResult result = scan_line<true>(line, length, &number);
    if (result == COEF_PARSE_NUMBER) {
        *value = convert_number(number);
        if (text_after_number != nullptr)
            *text_after_number = text_after(number, line, length);
    }
    return result;
}

bool coef_only_number(const char* line, std::size_t length)
{
    NumberText number;
    if (scan_line<false>(line, length, &number) != COEF_PARSE_NUMBER)
        return false;
    const char* end = line + length;
    const char* p = number.end;
    // An exponent letter without digits, and its sign, end the number.
    if (number.end == number.mantissa_end && p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
    }
    for (; p < end && *p != '\0'; ++p)
        if (!is_white_space(*p))
            return false;
    return true;
}
