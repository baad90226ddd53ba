// SPDX-License-Identifier: MIT
// Arbitrary doubles through the line renderer: the input is one to
// sixteen of them.
//
// Invariants: exactly 22 characters and CR LF; finite values give the field
// of the C library's correctly rounded "%.14e" with a three-digit exponent,
// and the field reads back, by strtod and by the number rule alike, to the
// value rounded to 15 significant digits.  Rendered many at a time, in every
// way the processor offers and at strides 1 and 2, the values give the
// lines of one at a time.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coef_file.h"
#include "cpu_features.h"
#include "reference_line.h"

namespace {

void check_line(double value, const char* line)
{
    if (line[22] != '\r' || line[23] != '\n' || line[0] == '\0' || line[21] == ' ')
        std::abort();
    std::string text(line, COEF_LINE_BYTES);
    if (std::isnan(value)) {
        if (text != std::string(19, ' ') + "nan\r\n")
            std::abort();
        return;
    }
    if (std::isinf(value)) {
        if (text != (value > 0 ? std::string(19, ' ') + "inf\r\n" : std::string(18, ' ') + "-inf\r\n"))
            std::abort();
        return;
    }
    if (text != reference_line(value))
        std::abort();
    char digits[40];
    std::snprintf(digits, sizeof digits, "%.14e", value);
    double rounded = std::strtod(digits, nullptr);
    double read_back = 0.0;
    if (std::strtod(text.c_str(), nullptr) != rounded ||
        coef_parse_line(text.c_str(), COEF_LINE_BYTES, &read_back) != COEF_PARSE_NUMBER || read_back != rounded)
        std::abort();
}

constexpr std::size_t MOST_VALUES = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size % sizeof(double) != 0 || size > MOST_VALUES * sizeof(double))
        return -1;
    std::size_t count = size / sizeof(double);
    double values[MOST_VALUES];
    std::memcpy(values, data, size);
    char singles[MOST_VALUES * COEF_LINE_BYTES];
    for (std::size_t i = 0; i < count; ++i) {
        coef_render_line(values[i], singles + i * COEF_LINE_BYTES);
        check_line(values[i], singles + i * COEF_LINE_BYTES);
    }
    // The values every other place too, with the last one's neighbour left
    // out, so that a read beyond it is the sanitizer's.
    double* spaced = new double[2 * count - 1];
    for (std::size_t i = 0; i < 2 * count - 1; ++i)
        spaced[i] = i % 2 == 0 ? values[i / 2] : -1.5;
    const bool avx2[] = {true, false, false};
    const bool sse2[] = {true, true, false};
    char lines[MOST_VALUES * COEF_LINE_BYTES];
    for (int way = 0; way < 3; ++way) {
        CpuFeatures offered = cpu_features();
        offered.avx2 = offered.avx2 && avx2[way];
        offered.sse2 = offered.sse2 && sse2[way];
        cpu_features_override_for_tests(&offered);
        for (std::size_t stride = 1; stride <= 2; ++stride) {
            coef_render_lines(stride == 1 ? values : spaced, count, stride, lines);
            if (std::memcmp(lines, singles, count * COEF_LINE_BYTES) != 0)
                std::abort();
        }
        cpu_features_override_for_tests(nullptr);
    }
    delete[] spaced;
    return 0;
}
