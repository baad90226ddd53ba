// SPDX-License-Identifier: MIT
// The line renderer where the processor has AVX2 (and BMI2 and LZCNT, which
// the one-at-a-time path's shifts and products use): four lines at a time,
// the decimals and the digits of four values in the lanes of 256-bit
// vectors.  Run only where cpu_features() finds them; everything here but
// the entry point has internal linkage.
//
// A group of four values is settled in its lanes where every lane can be:
// each lane computes what direct_fifteen_digits computes (the same high
// word of the same product, the same rounding, the same test of whether it
// decides), and a group with a lane that it cannot settle (zero, a
// subnormal, an infinity or a NaN, a product that does not decide, 15
// digits that come out as 10^14 - 1 or carry to 10^15) is written one line
// at a time by the core's path instead, which settles it as every other
// way does.  So every line is the one that the other ways write.
#include <cstddef>

#include "code_placement.h"
#include "coef_render_core.h"

#if !defined(__AVX2__) || !defined(__BMI2__) || !defined(__LZCNT__)
#error "compile this file with AVX2, BMI2 and LZCNT enabled (-mavx2 -mbmi2 -mlzcnt)"
#endif
#include <immintrin.h>

namespace {

// The decimal exponent p travels as p + 324, the index of its exponent
// word: (b * 78913 + DECIMAL_BIAS) >> 18 is floor((e + 63) * log10 2) + 325
// for the biased exponent b (e = b - 1086), since DECIMAL_BIAS adds 325 *
// 2^18 to (b - 1023) * 78913, which keeps the sum positive (AVX2 shifts
// 64-bit lanes only as unsigned) and below 2^31.
constexpr int EXPONENT_INDEX_BIAS = -EXPONENT_MIN;  // 324
constexpr std::int64_t DECIMAL_BIAS = (EXPONENT_INDEX_BIAS + 1) * (std::int64_t{1} << 18) - 1023 * 78913;
static_assert(DECIMAL_BIAS > 0 && 2046 * 78913 + DECIMAL_BIAS < (std::int64_t{1} << 31));
// The power of ten's row for k = 14 - p: 14 - p - POW10_K_MIN.
constexpr std::int64_t POWER_ROW_OF_INDEX = 14 - POW10_K_MIN + EXPONENT_INDEX_BIAS;
static_assert(sizeof(Pow10) == 24 && offsetof(Pow10, hi) == 0, "the rows are gathered as 8-byte words, three a row");
// A row's binary exponent, power.exponent = floor(k * log2 10) - 127, is
// ((row * 1741647 + POWER_EXPONENT_BIAS) >> 19) - 1000 - 127: floor(k *
// 1741647 / 2^19) is floor(k * log2 10) for every k of the table (checked by
// its generator), and POWER_EXPONENT_BIAS adds 1000 * 2^19 to (row +
// POW10_K_MIN) * 1741647, which keeps the sum positive.
constexpr std::int64_t POWER_EXPONENT_BIAS = 1000 * (std::int64_t{1} << 19) + POW10_K_MIN * std::int64_t{1741647};
static_assert(POWER_EXPONENT_BIAS > 0);

// The threshold row for b: e - DECIMAL_THRESHOLD_E_MIN = b - 1086 - E_MIN.
constexpr int THRESHOLD_ROW_OF_B = -1086 - DECIMAL_THRESHOLD_E_MIN;
static_assert(THRESHOLD_ROW_OF_B >= 0 && 2046 + THRESHOLD_ROW_OF_B <= DECIMAL_THRESHOLD_E_MAX - DECIMAL_THRESHOLD_E_MIN);

inline __m256i splat(std::int64_t x)
{
    return _mm256_set1_epi64x(x);
}

// The high 64 bits of each lane's 64x64-bit product, exactly, from four
// 32x32-bit products: a*b = hh*2^64 + (lh + hl)*2^32 + ll.  t = (ll >> 32)
// + lh and u = (t mod 2^32) + hl stay below 2^64 (each at most
// (2^32 - 1) + (2^32 - 1)^2), and a*b = (hh + (t >> 32) + (u >> 32))*2^64 +
// (u mod 2^32)*2^32 + (ll mod 2^32), the last two below 2^64.
inline __m256i high_products(__m256i a, __m256i b)
{
    __m256i a_high = _mm256_srli_epi64(a, 32);
    __m256i b_high = _mm256_srli_epi64(b, 32);
    __m256i ll = _mm256_mul_epu32(a, b);
    __m256i lh = _mm256_mul_epu32(a, b_high);
    __m256i hl = _mm256_mul_epu32(a_high, b);
    __m256i hh = _mm256_mul_epu32(a_high, b_high);
    __m256i t = _mm256_add_epi64(_mm256_srli_epi64(ll, 32), lh);
    __m256i u = _mm256_add_epi64(_mm256_and_si256(t, splat(0xffffffff)), hl);
    return _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(t, 32)), _mm256_srli_epi64(u, 32));
}

// Four values' 15 digits and exponent words, where all four settle.
struct FourDecimals {
    __m256i digits;  // from 10^14 to 10^15 - 1
    __m256i words;   // EXPONENT_WORDS of each lane's p
};

// The lanes of scaling_of and direct_fifteen_digits for four values' bits;
// true where all four are settled.  Lanes of values that are not normal
// take the largest normal exponent's rows or the smallest one's, so that
// every gather stays within its table; their results are never used.
inline bool settle_four(__m256i bits, FourDecimals* out)
{
    const __m256i one = splat(1);
    __m256i magnitude = _mm256_and_si256(bits, splat(INT64_MAX));
    // b = 0 (zero, subnormals) and b = 2047 (infinities, NaNs) are not settled here.
    __m256i not_normal = _mm256_or_si256(_mm256_cmpgt_epi64(splat(std::int64_t{1} << 52), magnitude),
                                         _mm256_cmpgt_epi64(magnitude, splat(static_cast<std::int64_t>(NOT_FINITE - 1))));
    __m256i b = _mm256_min_epu32(_mm256_srli_epi64(magnitude, 52), splat(2046));
    __m256i m = _mm256_or_si256(_mm256_slli_epi64(bits, 11), splat(INT64_MIN));
    // p: one more at or above the threshold.  m and every threshold lie
    // from 2^63 to 2^64 - 1, where the signed order is the unsigned one.
    __m256i threshold = _mm256_i64gather_epi64(
        reinterpret_cast<const long long*>(DECIMAL_THRESHOLD + THRESHOLD_ROW_OF_B), b, 8);
    __m256i below = _mm256_cmpgt_epi64(threshold, m);
    // The rows of both candidates are gathered beside the threshold, and
    // the threshold then chooses: p + 1 takes the row before p's.
    __m256i first_index = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(b, splat(78913)), splat(DECIMAL_BIAS)), 18);
    __m256i upper_row = _mm256_sub_epi64(splat(POWER_ROW_OF_INDEX), first_index);
    __m256i upper_row_words = _mm256_add_epi64(upper_row, _mm256_add_epi64(upper_row, upper_row));
    __m256i upper_hi = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(&POW10_TABLE[0].hi), upper_row_words, 8);
    __m256i lower_hi = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(&POW10_TABLE[1].hi), upper_row_words, 8);
    __m256i power_hi = _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(upper_hi), _mm256_castsi256_pd(lower_hi), _mm256_castsi256_pd(below)));
    __m256i exponent_index = _mm256_add_epi64(first_index, below);
    __m256i row = _mm256_sub_epi64(upper_row, below);
    out->words = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(EXPONENT_WORDS.word), exponent_index, 8);
    // top_shift = -(e + power.exponent) - 128 = 958 - b - power.exponent.
    __m256i top_shift = _mm256_sub_epi64(
        _mm256_sub_epi64(splat(958 + 1000 + 127), b),
        _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epu32(row, splat(1741647)), splat(POWER_EXPONENT_BIAS)), 19));
    __m256i h = high_products(m, power_hi);
    // q = (h + 2^(top_shift-1)) >> top_shift, as ((h >> (top_shift - 1)) + 1) >> 1,
    // which no carry out of 64 bits can lose.  g_top = (h + 2^(top_shift-1)) &
    // top_mask decides where it is neither 0 nor top_mask, that is where
    // (g_top + 1) & top_mask, which is (h + 2^(top_shift-1) + 1) & top_mask, is
    // at least 2.
    __m256i top_mask = _mm256_sub_epi64(_mm256_sllv_epi64(one, top_shift), one);
    __m256i half_and_one = _mm256_add_epi64(_mm256_srli_epi64(top_mask, 1), splat(2));
    __m256i decided = _mm256_cmpgt_epi64(_mm256_and_si256(_mm256_add_epi64(h, half_and_one), top_mask), one);
    __m256i q = _mm256_srli_epi64(_mm256_add_epi64(_mm256_srlv_epi64(h, _mm256_sub_epi64(top_shift, one)), one), 1);
    // From 10^14 to 10^15 - 1: q + 2^63 - 10^14, taken as signed, lies
    // below -2^63 + 9*10^14 there and nowhere else.
    __m256i in_range = _mm256_cmpgt_epi64(splat(INT64_MIN + 900000000000000),
                                          _mm256_add_epi64(q, splat(static_cast<std::int64_t>((std::uint64_t{1} << 63) - TEN_TO_14))));
    __m256i settled = _mm256_andnot_si256(not_normal, _mm256_and_si256(decided, in_range));
    out->digits = q;
    return _mm256_movemask_pd(_mm256_castsi256_pd(settled)) == 0xf;
}

// The constants of the digits, each 32 bytes, made once.
struct alignas(32) DigitConstants {
    std::uint8_t spread[4][32];        // a value's four groups, each in four 16-bit lanes
    std::uint16_t first_factors[16];   // of digit_lanes_of, which see
    std::uint16_t second_factors[16];
    std::uint8_t layout[32];           // "0" d0 d1 ... d14 to d0 _ d1 ... d14, in each half
    std::uint8_t text[32];             // then the digits' "0" and the point
};
constexpr DigitConstants make_digit_constants()
{
    DigitConstants c{};
    for (int value = 0; value < 4; ++value)
        for (int half = 0; half < 2; ++half)
            for (int lane = 0; lane < 8; ++lane) {
                // 16-bit lane `value` of the first group of the half, then of the second.
                int element = (lane < 4 ? 0 : 4) + value;
                c.spread[value][16 * half + 2 * lane] = static_cast<std::uint8_t>(2 * element);
                c.spread[value][16 * half + 2 * lane + 1] = static_cast<std::uint8_t>(2 * element + 1);
            }
    const std::uint16_t first[4] = {8389, 5243, 13108, 32768};
    const std::uint16_t second[4] = {128, 2048, 8192, 32768};
    for (int lane = 0; lane < 16; ++lane) {
        c.first_factors[lane] = first[lane % 4];
        c.second_factors[lane] = second[lane % 4];
    }
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 16; ++i) {
            c.layout[16 * half + i] = static_cast<std::uint8_t>(i == 0 ? 1 : i == 1 ? 0x80 : i);
            c.text[16 * half + i] = static_cast<std::uint8_t>(i == 1 ? '.' : '0');
        }
    return c;
}
constexpr DigitConstants DIGIT_CONSTANTS = make_digit_constants();

inline __m256i constant(const void* row)
{
    return _mm256_load_si256(static_cast<const __m256i*>(row));
}

// One value's 16 digits (a 0, then its 15) as 16-bit lanes, from its four
// groups of four digits spread by `spread`: the arithmetic of
// digit_lanes_of, on four groups at once.
inline __m256i digit_lanes(__m256i groups_times_4, int value)
{
    __m256i spread = _mm256_shuffle_epi8(groups_times_4, constant(DIGIT_CONSTANTS.spread[value]));
    __m256i quotients = _mm256_mulhi_epu16(_mm256_mulhi_epu16(spread, constant(DIGIT_CONSTANTS.first_factors)),
                                           constant(DIGIT_CONSTANTS.second_factors));
    __m256i tens = _mm256_slli_epi64(_mm256_mullo_epi16(quotients, _mm256_set1_epi16(10)), 16);
    return _mm256_sub_epi16(quotients, tens);
}

// line[1 .. 16] of two values, from their digit lanes: the bytes "0" d0
// d1 ... d14 of the first in the low half and of the second in the high
// one, then d0, the point and d1 ... d14 in each.
inline void put_two_fields(__m256i first, __m256i second, char* first_line, char* second_line)
{
    __m256i text = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xd8);
    __m256i fields = _mm256_add_epi8(_mm256_shuffle_epi8(text, constant(DIGIT_CONSTANTS.layout)),
                                     constant(DIGIT_CONSTANTS.text));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first_line + 1), _mm256_castsi256_si128(fields));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(second_line + 1), _mm256_extracti128_si256(fields, 1));
}

// The integer part of x * factor, where x holds an integer plus one half
// (below 2^52) and factor is 10^-8, 10^-12 or 10^-4: the exact quotient lies
// at least 1/2 * 10^-8, 10^-12 or 10^-4 from an integer, while the computed
// product differs from it by less than three parts in 2^53 (the factor's
// rounding and the product's, in any rounding mode), which is below
// 10^7 * 2^-51, 10^3 * 2^-51 and 10^4 * 2^-51 in turn: far enough, and the
// quotient's integer part is the truncated product.
inline __m256d whole_part_of_product(__m256d x, double factor)
{
    return _mm256_round_pd(_mm256_mul_pd(x, _mm256_set1_pd(factor)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Four lines of settled values: the sign, the exponent's word, then the
// digits, which overwrite its first byte.  The 15 digits of each are four
// groups, of 3, 4, 4 and 4 digits (q / 10^12, then the next ones of 10^4
// each), taken in doubles from q + 1/2 (q < 2^50) by products with
// reciprocals, which whole_part_of_product truncates, and by exact
// differences; each group then becomes four digits as digit_lanes_of makes
// them.
inline void put_four(__m256i bits, const FourDecimals& decimals, char* out)
{
    char* line[4] = {out, out + COEF_LINE_BYTES, out + 2 * COEF_LINE_BYTES, out + 3 * COEF_LINE_BYTES};
    __m128i low_words = _mm256_castsi256_si128(decimals.words);
    __m128i high_words = _mm256_extracti128_si256(decimals.words, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line[0] + 16), low_words);
    _mm_storeh_pd(reinterpret_cast<double*>(line[1] + 16), _mm_castsi128_pd(low_words));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(line[2] + 16), high_words);
    _mm_storeh_pd(reinterpret_cast<double*>(line[3] + 16), _mm_castsi128_pd(high_words));
    // ' ' or '-' in the low byte of each lane.
    __m256i signs = _mm256_add_epi64(_mm256_and_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), bits), splat('-' - ' ')),
                                     splat(' '));
    __m128i low_signs = _mm256_castsi256_si128(signs);
    __m128i high_signs = _mm256_extracti128_si256(signs, 1);
    line[0][0] = static_cast<char>(_mm_extract_epi8(low_signs, 0));
    line[1][0] = static_cast<char>(_mm_extract_epi8(low_signs, 8));
    line[2][0] = static_cast<char>(_mm_extract_epi8(high_signs, 0));
    line[3][0] = static_cast<char>(_mm_extract_epi8(high_signs, 8));

    // 2^52 + q as a double's bits, less 2^52 - 1/2: q + 1/2 exactly (q < 2^50).
    __m256d q = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(decimals.digits, _mm256_castpd_si256(_mm256_set1_pd(0x1p52)))),
                              _mm256_set1_pd(0x1p52 - 0.5));
    // high = q / 10^8 and group0 = q / 10^12, truncated; low + 1/2 and
    // group3 + 1/2 as the differences, exact.
    __m256d high = whole_part_of_product(q, 1e-8);
    __m256d group0 = whole_part_of_product(q, 1e-12);
    __m256d low = _mm256_sub_pd(q, _mm256_mul_pd(high, _mm256_set1_pd(1e8)));
    __m256d group1 = _mm256_sub_pd(high, _mm256_mul_pd(group0, _mm256_set1_pd(1e4)));
    __m256d group2 = whole_part_of_product(low, 1e-4);
    __m256d group3 = _mm256_sub_pd(low, _mm256_mul_pd(group2, _mm256_set1_pd(1e4)));
    // 16-bit lanes: the first half holds groups 0 and 1 of the four values,
    // the second groups 2 and 3; each times 4, as digit_lanes_of takes them.
    __m128i first = _mm_packs_epi32(_mm256_cvttpd_epi32(group0), _mm256_cvttpd_epi32(group1));
    __m128i second = _mm_packs_epi32(_mm256_cvttpd_epi32(group2), _mm256_cvttpd_epi32(group3));
    __m256i groups_times_4 = _mm256_slli_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), 2);
    put_two_fields(digit_lanes(groups_times_4, 0), digit_lanes(groups_times_4, 1), line[0], line[1]);
    put_two_fields(digit_lanes(groups_times_4, 2), digit_lanes(groups_times_4, 3), line[2], line[3]);
}

// Four values' bits: consecutive ones, or every other one (without
// reading beyond the last of them).
template <std::size_t STRIDE>
inline __m256i load_four(const double* values)
{
    if constexpr (STRIDE == 1) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    } else {
        static_assert(STRIDE == 2);
        __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));       // v0 v1 v2 v3
        __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 3));  // v3 v4 v5 v6
        // v0 v4 v2 v6, then v0 v2 v4 v6.
        return _mm256_permute4x64_epi64(_mm256_blend_epi32(first, second, 0xcc), 0xd8);
    }
}

// Four lines: settled in the lanes, or one at a time.
template <std::size_t STRIDE>
inline void put_or_render_four(bool settled, __m256i bits, const FourDecimals& decimals, const double* values,
                               char* out)
{
    if (__builtin_expect(settled, 1)) {
        put_four(bits, decimals, out);
    } else {
        for (std::size_t j = 0; j < 4; ++j)
            render_line<true>(values[j * STRIDE], out + j * COEF_LINE_BYTES);
    }
}

// Two groups at a time, both settled before either is written, so that
// the second's gathers and products overlap the first's.
template <std::size_t STRIDE>
void render_fours(const double* values, std::size_t count, char* out)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, values += 8 * STRIDE, out += 8 * COEF_LINE_BYTES) {
        __m256i first_bits = load_four<STRIDE>(values);
        __m256i second_bits = load_four<STRIDE>(values + 4 * STRIDE);
        FourDecimals first, second;
        bool first_settled = settle_four(first_bits, &first);
        bool second_settled = settle_four(second_bits, &second);
        put_or_render_four<STRIDE>(first_settled, first_bits, first, values, out);
        put_or_render_four<STRIDE>(second_settled, second_bits, second, values + 4 * STRIDE, out + 4 * COEF_LINE_BYTES);
    }
    if (i + 4 <= count) {
        __m256i bits = load_four<STRIDE>(values);
        FourDecimals decimals;
        bool settled = settle_four(bits, &decimals);
        put_or_render_four<STRIDE>(settled, bits, decimals, values, out);
        i += 4;
        values += 4 * STRIDE;
        out += 4 * COEF_LINE_BYTES;
    }
    for (; i < count; ++i, values += STRIDE, out += COEF_LINE_BYTES)
        render_line<true>(*values, out);
}

}  // namespace

COEF_HOT
void coef_render_lines_avx2(const double* values, std::size_t count, std::size_t stride, char* out)
{
    if (stride == 1) {
        render_fours<1>(values, count, out);
    } else if (stride == 2) {
        render_fours<2>(values, count, out);
    } else {
        for (std::size_t i = 0; i < count; ++i, values += stride, out += COEF_LINE_BYTES)
            render_line<true>(*values, out);
    }
}
