// SPDX-License-Identifier: MIT
// The number rule of the value-line reader: scan the number's text,
// convert it to the nearest double, and tell an overflow from an underflow.

#include <charconv>
#include <cmath>
#include <system_error>

#include "coef_file.h"

static bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Exponents are clamped here: beyond it every nonzero mantissa of a line
// (at most 255 digits) overflows or underflows anyway.
static constexpr long EXPONENT_CLAMP = 100000;

// Where the parts of a number lie in its line.
struct NumberText {
    const char* sign;            // the sign, or the mantissa's start when there is none
    const char* mantissa;        // the first digit or point
    const char* integer_end;     // one past the digits before the point
    const char* fraction_begin;  // the first digit after the point
    const char* mantissa_end;    // one past the mantissa
    const char* end;             // one past the number (its exponent included when it has digits)
    long exponent;               // the exponent's value, clamped
    bool negative;
};

// Scans the number at p (white space already skipped).  Returns false when
// the mantissa has no digit before or after the point.
static bool scan_number(const char* p, NumberText* number)
{
    number->sign = p;
    number->negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    number->mantissa = p;
    while (is_digit(*p))
        ++p;
    number->integer_end = p;
    number->fraction_begin = p;
    if (*p == '.') {
        ++p;
        number->fraction_begin = p;
        while (is_digit(*p))
            ++p;
    }
    number->mantissa_end = p;
    if (number->integer_end == number->mantissa && number->mantissa_end == number->fraction_begin)
        return false;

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
            long exponent = 0;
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
// number were written d.ddd e x), or a large negative value when every
// digit is zero.
static long leading_digit_exponent(const NumberText& number)
{
    const char* digit = number.mantissa;
    while (digit < number.integer_end && *digit == '0')
        ++digit;
    if (digit < number.integer_end)
        return number.integer_end - digit - 1;
    digit = number.fraction_begin;
    while (digit < number.mantissa_end && *digit == '0')
        ++digit;
    if (digit == number.mantissa_end)
        return -2 * EXPONENT_CLAMP;
    return -(digit - number.fraction_begin) - 1;
}

// The nearest double to the number's text.  from_chars reports both an
// overflow and an underflow as out of range; the decimal exponent of the
// leading digit tells which.
static double convert_number(const NumberText& number)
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

CoefParseResult coef_parse_line(const char* line, double* value)
{
    const char* p = line;
    while (is_white_space(*p))
        ++p;
    if (*p == '\0')
        return COEF_PARSE_BLANK;
    NumberText number;
    if (!scan_number(p, &number))
        return COEF_PARSE_NOT_A_NUMBER;
    *value = convert_number(number);
    return COEF_PARSE_NUMBER;
}
