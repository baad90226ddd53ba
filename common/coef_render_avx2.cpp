// SPDX-License-Identifier: MIT
// The line renderer where the processor has AVX2 (and BMI2 and LZCNT, which
// the decimals' shifts and products use): the renderer's core compiled for
// them, and the digits of two halves at once.  Run only where cpu_features()
// finds them; everything here but the entry point has internal linkage.
#include "coef_render_core.h"

#if !defined(__AVX2__) || !defined(__BMI2__) || !defined(__LZCNT__)
#error "compile this file with AVX2, BMI2 and LZCNT enabled (-mavx2 -mbmi2 -mlzcnt)"
#endif
#include <immintrin.h>

namespace {

// The constants of put_digits_avx2.
struct alignas(32) DigitConstants {
    std::uint32_t reciprocal[8];   // 0xd1b71759: x / 10^4 by a product and a shift
    std::uint32_t ten_thousand[8];
    std::uint16_t first_factors[16];
    std::uint16_t second_factors[16];
    std::uint16_t ten[16];
    std::uint8_t zero_digit[16];
    std::uint8_t layout[16];  // "0" d0 d1 ... d14 to d0 _ d1 ... d14
    std::uint8_t point[16];
};
static constexpr DigitConstants DIGIT_CONSTANTS = {
    {0xd1b71759u, 0xd1b71759u, 0xd1b71759u, 0xd1b71759u, 0xd1b71759u, 0xd1b71759u, 0xd1b71759u, 0xd1b71759u},
    {10000, 10000, 10000, 10000, 10000, 10000, 10000, 10000},
    {8389, 5243, 13108, 32768, 8389, 5243, 13108, 32768, 8389, 5243, 13108, 32768, 8389, 5243, 13108, 32768},
    {128, 2048, 8192, 32768, 128, 2048, 8192, 32768, 128, 2048, 8192, 32768, 128, 2048, 8192, 32768},
    {10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
    {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'},
    {1, 0x80, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, '.', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The constants of put_digits_avx2 in registers for a whole loop: each is
// hidden from the compiler once, before the loop, since knowing its value
// it would build it again inside the loop (three instructions a constant,
// a value) instead of keeping it.
struct DigitRegisters {
    __m256i reciprocal, ten_thousand, first_factors, second_factors, ten;
    __m128i zero_digit, layout, point;
};

static inline DigitRegisters digit_registers()
{
    DigitRegisters r;
    r.reciprocal = _mm256_load_si256(reinterpret_cast<const __m256i*>(DIGIT_CONSTANTS.reciprocal));
    r.ten_thousand = _mm256_load_si256(reinterpret_cast<const __m256i*>(DIGIT_CONSTANTS.ten_thousand));
    r.first_factors = _mm256_load_si256(reinterpret_cast<const __m256i*>(DIGIT_CONSTANTS.first_factors));
    r.second_factors = _mm256_load_si256(reinterpret_cast<const __m256i*>(DIGIT_CONSTANTS.second_factors));
    r.ten = _mm256_load_si256(reinterpret_cast<const __m256i*>(DIGIT_CONSTANTS.ten));
    r.zero_digit = _mm_load_si128(reinterpret_cast<const __m128i*>(DIGIT_CONSTANTS.zero_digit));
    r.layout = _mm_load_si128(reinterpret_cast<const __m128i*>(DIGIT_CONSTANTS.layout));
    r.point = _mm_load_si128(reinterpret_cast<const __m128i*>(DIGIT_CONSTANTS.point));
    __asm__("" : "+x"(r.reciprocal), "+x"(r.ten_thousand), "+x"(r.first_factors), "+x"(r.second_factors), "+x"(r.ten));
    __asm__("" : "+x"(r.zero_digit), "+x"(r.layout), "+x"(r.point));
    return r;
}

// Where the processor has AVX2 (and BMI2 and LZCNT, which the decimals'
// shifts and products use): the digits of digit_lanes_of for both halves at
// once, the high half in the low 128 bits and the low half in the high
// ones; the same arithmetic lane by lane, so the same bytes.
static inline void put_digits_avx2(std::uint64_t digits, char* line,
                                                                            const DigitRegisters& r)
{
    std::uint32_t high = static_cast<std::uint32_t>(digits / 100000000u);
    std::uint32_t low = static_cast<std::uint32_t>(digits - std::uint64_t{high} * 100000000u);
    const __m256i value = _mm256_set_epi64x(0, low, 0, high);
    const __m256i abcd = _mm256_srli_epi64(_mm256_mul_epu32(value, r.reciprocal), 45);
    const __m256i efgh = _mm256_sub_epi32(value, _mm256_mul_epu32(abcd, r.ten_thousand));
    const __m256i halves = _mm256_slli_epi64(_mm256_unpacklo_epi16(abcd, efgh), 2);
    const __m256i pairs = _mm256_unpacklo_epi16(halves, halves);
    const __m256i spread = _mm256_unpacklo_epi32(pairs, pairs);
    const __m256i quotients = _mm256_mulhi_epu16(_mm256_mulhi_epu16(spread, r.first_factors), r.second_factors);
    const __m256i tens = _mm256_slli_epi64(_mm256_mullo_epi16(quotients, r.ten), 16);
    const __m256i packed = _mm256_packus_epi16(_mm256_sub_epi16(quotients, tens), _mm256_setzero_si256());
    __m128i text = _mm_add_epi8(_mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08)), r.zero_digit);
    // text = "0" d0 d1 ... d14; wanted d0 "." d1 ... d14: one shuffle moves
    // d0 and clears the point's place.
    __m128i field = _mm_or_si128(_mm_shuffle_epi8(text, r.layout), r.point);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 1), field);
}

struct Avx2Digits {
    DigitRegisters registers;
    void put(std::uint64_t digits, char* line) const
    {
        put_digits_avx2(digits, line, registers);
    }
};

}  // namespace

void coef_render_lines_avx2(const double* values, std::size_t count, std::size_t stride, char* out)
{
    render_lines<true>(values, count, stride, out, Avx2Digits{digit_registers()});
}
