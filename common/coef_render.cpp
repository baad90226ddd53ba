// The line renderer: one value as one written line of 24 bytes.

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "coef_file.h"

static void put_right_justified(const char* text, int length, char line[COEF_LINE_BYTES])
{
    std::memset(line, ' ', COEF_FIELD_WIDTH - length);
    std::memcpy(line + COEF_FIELD_WIDTH - length, text, length);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}

// The digits and decimal exponent of a positive value, taken from the
// scientific form that to_chars writes: "d.ddde+dd", or "de+dd" for a
// single digit, with two or three exponent digits.
struct Decimal {
    char digits[24];
    int count;
    int exponent;
};

static Decimal to_chars_decimal(double magnitude, int precision)
{
    char text[48];
    std::to_chars_result result =
        precision < 0 ? std::to_chars(text, text + 32, magnitude, std::chars_format::scientific)
                      : std::to_chars(text, text + 32, magnitude, std::chars_format::scientific, precision);
    int length = static_cast<int>(result.ptr - text);
    int exponent_digits = text[length - 4] == 'e' ? 2 : 3;
    int e = length - exponent_digits - 2;  // the position of 'e'
    const char* x = text + length - exponent_digits;
    int exponent = exponent_digits == 2 ? (x[0] - '0') * 10 + (x[1] - '0')
                                        : (x[0] - '0') * 100 + (x[1] - '0') * 10 + (x[2] - '0');
    Decimal d;
    d.digits[0] = text[0];
    std::memcpy(d.digits + 1, text + 2, 16);  // the fraction, and what follows it
    d.count = e == 1 ? 1 : e - 1;
    d.exponent = text[e + 1] == '-' ? -exponent : exponent;
    return d;
}

// The 15 significant digits of a positive finite value, correctly rounded
// (halves to even), and its decimal exponent.
//
// The fast way starts from the shortest digits that read back to the value,
// which to_chars gives as the closest such string of that length.  For a
// normal double, 15 digits or fewer are already the 15-digit rounding
// (its error of at most half an ulp is below half a unit of the 15th
// digit).  With 16 or 17 digits, the string is within half a unit of its
// last digit of the exact value, so its digits after the 15th decide the
// rounding unless they read exactly 5 or 50; then, and for subnormals, the
// exact digits at precision 14 are computed instead.
static Decimal fifteen_digits(double magnitude)
{
    if (magnitude >= DBL_MIN) {
        Decimal d = to_chars_decimal(magnitude, -1);
        if (d.count <= 15) {
            while (d.count < 15)
                d.digits[d.count++] = '0';
            return d;
        }
        bool half = d.digits[15] == '5' && (d.count == 16 || d.digits[16] == '0');
        if (!half) {
            d.count = 15;
            if (d.digits[15] >= '5') {
                int i = 14;
                while (i >= 0 && d.digits[i] == '9')
                    d.digits[i--] = '0';
                if (i >= 0) {
                    ++d.digits[i];
                } else {
                    d.digits[0] = '1';  // 9.99...9 carried into 10.0...0
                    ++d.exponent;
                }
            }
            return d;
        }
    }
    return to_chars_decimal(magnitude, 14);
}

void coef_render_line(double value, char line[COEF_LINE_BYTES])
{
    if (std::isnan(value)) {
        put_right_justified("nan", 3, line);
        return;
    }
    if (std::isinf(value)) {
        if (value < 0)
            put_right_justified("-inf", 4, line);
        else
            put_right_justified("inf", 3, line);
        return;
    }
    // Sign, leading digit, point, 14 digits, e, exponent sign, three exponent
    // digits: always 22 characters.  Zero of either sign is written unsigned.
    char* field = line;
    field[0] = value < 0 ? '-' : ' ';
    Decimal d;
    if (value == 0.0) {
        std::memset(d.digits, '0', 15);
        d.exponent = 0;
    } else {
        d = fifteen_digits(std::fabs(value));
    }
    field[1] = d.digits[0];
    field[2] = '.';
    std::memcpy(field + 3, d.digits + 1, 14);
    field[17] = 'e';
    field[18] = d.exponent < 0 ? '-' : '+';
    int exponent = d.exponent < 0 ? -d.exponent : d.exponent;
    field[19] = static_cast<char>('0' + exponent / 100);
    field[20] = static_cast<char>('0' + exponent / 10 % 10);
    field[21] = static_cast<char>('0' + exponent % 10);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}
