// SPDX-License-Identifier: MIT
// The other layouts of an output: Q integer lines for the fixed-point
// processors.  Everything goes through the writer's block like the value
// lines.

#include <cstdint>
#include <cstring>

#include "coef_file.h"
#include "coef_file_internal.h"

// Adding then subtracting 1.5*2^52 rounds a double of magnitude below 2^51
// to the nearest integer, ties to even, exactly (the rounding mode is to
// nearest, as console_start makes sure).  v*2^q_bits is exact for |v| <= 1:
// a power of two scales without rounding, and nothing underflows upwards.
static constexpr double ROUNDING_CONSTANT = 0x1.8p52;

static double scaled(double value, int q_bits)
{
    return value * static_cast<double>(std::int64_t{1} << q_bits);
}

static double rounded(double x)
{
    return (x + ROUNDING_CONSTANT) - ROUNDING_CONSTANT;
}

bool coef_q_of(double value, int q_bits, std::int32_t* q)
{
    if (!(value >= -1.0 && value <= 1.0) || q_bits < 1 || q_bits > COEF_Q_MAX_BITS)
        return false;
    double r = rounded(scaled(value, q_bits));
    std::int64_t integer = static_cast<std::int64_t>(r);
    std::int64_t top = std::int64_t{1} << q_bits;
    if (integer == top)
        integer = top - 1;
    *q = static_cast<std::int32_t>(integer);
    return true;
}

bool coef_q_halfway(double value, int q_bits)
{
    if (!(value >= -1.0 && value <= 1.0) || q_bits < 1 || q_bits > COEF_Q_MAX_BITS)
        return false;
    double x = scaled(value, q_bits);
    // x - RN(x) is exact: both lie within one unit of each other, and x has
    // no bits below those of its own unit in the last place.
    double rest = x - rounded(x);
    return rest == 0.5 || rest == -0.5;
}

bool coef_parse_format(const char* text, int* q_bits)
{
    if (std::strcmp(text, "text") == 0) {
        *q_bits = 0;
        return true;
    }
    if (text[0] != 'q' || text[1] < '1' || text[1] > '9')
        return false;
    int n = 0;
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || n > COEF_Q_MAX_BITS)
            return false;
        n = n * 10 + (*c - '0');
    }
    if (n > COEF_Q_MAX_BITS)
        return false;
    *q_bits = n;
    return true;
}

int coef_q_field_width(int q_bits)
{
    int digits = 1;
    for (std::int64_t power = std::int64_t{1} << q_bits; power >= 10; power /= 10)
        ++digits;
    return digits + 1;
}

// The integer right-aligned in line[0 .. width), then CR LF.
static void put_q_line(std::int32_t q, int width, char* line)
{
    std::int64_t magnitude = q < 0 ? -static_cast<std::int64_t>(q) : q;
    int at = width;
    do {
        line[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (q < 0)
        line[--at] = '-';
    std::memset(line, ' ', static_cast<std::size_t>(at));
    line[width] = '\r';
    line[width + 1] = '\n';
}

bool coef_write_q_lines(CoefWriter* writer, const std::int32_t* q, std::size_t count, int q_bits)
{
    const int width = coef_q_field_width(q_bits);
    // Lines in runs, so that the block is appended to a run at a time.
    constexpr std::size_t RUN = 256;
    char lines[RUN * 16];
    bool written = true;
    for (std::size_t first = 0; first < count; first += RUN) {
        std::size_t n = count - first < RUN ? count - first : RUN;
        for (std::size_t i = 0; i < n; ++i)
            put_q_line(q[first + i], width, lines + i * static_cast<std::size_t>(width + 2));
        written = coef_write_bytes(writer, lines, n * static_cast<std::size_t>(width + 2));
    }
    return written;
}
