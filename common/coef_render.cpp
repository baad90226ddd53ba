// SPDX-License-Identifier: MIT
// The line renderer: values as written lines of 24 bytes, one at a time or
// many straight into the writer's block.
//
// The 15 significant digits come straight from the double's bits: the high
// word of one 64x64-bit product with a power of ten from a table settles
// nearly every value, the whole 64x128-bit product the rest, and the
// decimal exponent comes from the table too.  Where even the whole product
// cannot decide the rounding (the digits beyond the 15th within 2^-70 of a
// unit of the 15th from a half, exact halves among them), the exact
// conversion of the C++ library decides instead.  The digits become text
// by SSE2 on x86-64 or eight at a time within a 64-bit word elsewhere;
// where the processor has AVX2, coef_render_avx2.cpp settles and writes
// four values at a time in vector lanes instead.  All write the same bytes.

#include <charconv>
#include <cstdint>
#include <cstring>

#include "code_placement.h"
#include "coef_file.h"
#include "coef_render_core.h"
#include "cpu_features.h"

static long exact_conversions = 0;

long coef_render_exact_conversions()
{
    return exact_conversions;
}

// The exact conversion: to_chars with precision 14 rounds the exact value
// correctly, halves to even ("d.dddddddddddddde+dd", two or three exponent
// digits).
__attribute__((cold)) Decimal coef_render_exact_decimal(std::uint64_t magnitude_bits)
{
    ++exact_conversions;
    double magnitude;
    std::memcpy(&magnitude, &magnitude_bits, sizeof magnitude);
    char text[48];
    std::to_chars_result result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14);
    std::uint64_t d = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 16; ++i)
        d = d * 10 + static_cast<std::uint64_t>(text[i] - '0');
    int value = 0;
    for (const char* c = text + 18; c < result.ptr; ++c)
        value = value * 10 + (*c - '0');
    return Decimal{d, text[17] == '-' ? -value : value};
}

COEF_HOT
void coef_render_line(double value, char line[COEF_LINE_BYTES])
{
    render_line<BEST_IS_SSE2>(value, line);
}

COEF_HOT
void coef_render_lines(const double* values, std::size_t count, std::size_t stride, char* out)
{
    const CpuFeatures& features = cpu_features();
#ifdef COEF_RENDER_HAS_AVX2_UNIT
    if (features.avx2) {
        coef_render_lines_avx2(values, count, stride, out);
        return;
    }
#endif
    if (BEST_IS_SSE2 && features.sse2)
        render_lines<BEST_IS_SSE2>(values, count, stride, out);
    else
        render_lines<false>(values, count, stride, out);
}
