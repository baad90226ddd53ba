// SPDX-License-Identifier: MIT
// Arbitrary doubles through the line renderer.
//
// Invariants: exactly 22 characters and CR LF; finite values give the field
// of the C library's correctly rounded "%.14e" with a three-digit exponent,
// and the field reads back, by strtod and by the number rule alike, to the
// value rounded to 15 significant digits.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coef_file.h"
#include "reference_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size != sizeof(double))
        return -1;
    double value;
    std::memcpy(&value, data, sizeof value);
    char line[COEF_LINE_BYTES + 1];
    coef_render_line(value, line);
    line[COEF_LINE_BYTES] = '\0';
    if (line[22] != '\r' || line[23] != '\n' || line[0] == '\0' || line[21] == ' ')
        std::abort();
    if (std::isnan(value)) {
        if (std::string(line) != std::string(19, ' ') + "nan\r\n")
            std::abort();
        return 0;
    }
    if (std::isinf(value)) {
        if (std::string(line) != (value > 0 ? std::string(19, ' ') + "inf\r\n" : std::string(18, ' ') + "-inf\r\n"))
            std::abort();
        return 0;
    }
    if (std::string(line) != reference_line(value))
        std::abort();
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.14e", value);
    double rounded = std::strtod(digits, nullptr);
    double read_back = 0.0;
    if (std::strtod(line, nullptr) != rounded || coef_parse_line(line, COEF_LINE_BYTES, &read_back) != COEF_PARSE_NUMBER || read_back != rounded)
        std::abort();
    return 0;
}
