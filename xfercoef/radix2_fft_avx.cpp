// SPDX-License-Identifier: MIT
// The transform's wide stages: the butterflies on 256-bit vectors, in the
// split layout from 32 points on, and the reordering four entries at a
// time.  Compiled for AVX alone and run only where cpu_features() finds it;
// nothing here is inline code that another unit compiles too.
#include "code_placement.h"
#include "radix2_fft_stages.h"

#if !defined(__AVX__)
#error "compile this file with AVX enabled (-mavx)"
#endif
#include <immintrin.h>

// The 256-bit butterflies.  Two elements side by side in 256 bits, with
// the same roundings lane by lane as stage_pair_group: the factor's parts
// exchanged stand for its rotation, and addsub subtracts d.im*w.im where the
// rotation's -w.im would be added, which is the same IEEE operation.

static inline __m256d twiddled_wide(__m256d d, __m256d factors)
{
    __m256d re = _mm256_movedup_pd(d);
    __m256d im = _mm256_permute_pd(d, 0xf);
    return _mm256_addsub_pd(_mm256_mul_pd(re, factors), _mm256_mul_pd(im, _mm256_permute_pd(factors, 0x5)));
}

// The tails: the last two, three or four stages (spans 2 and 1; 4, 2 and
// 1; 8, 4, 2 and 1) on blocks of 4, 8 or 16 points held in registers, so
// that they cost one sweep of the array where stage pairs would cost two: a
// whole transform of up to 16 points, and the end of the split tails below.
// Their factors depend on the point count alone: the factor of offset j at
// span c is w^(j*N/(2c)), at w[j*N/(2c)] (w[0] holds 1 for offset 0, whose
// lane is blended back untwiddled).
struct TailFactors {
    __m256d span8[4];  // offsets (0, 1), (2, 3), (4, 5), (6, 7) of span 8
    __m256d span4[2];  // offsets (0, 1), (2, 3) of span 4
    __m256d span2;     // offset 1 of span 2, in both lanes
};

static inline __m256d factor_pair(const ComplexSample* w, int point_count, int span, int j)
{
    int exponent_step = point_count / (2 * span);
    return _mm256_loadu2_m128d(&w[(j + 1) * exponent_step].re, &w[j * exponent_step].re);
}

COEF_HOT
static TailFactors tail_factors(const ComplexSample* w, int point_count)
{
    TailFactors f = {};
    f.span2 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(&w[point_count / 4].re));
    for (int k = 0; k < 2 && point_count >= 8; ++k)
        f.span4[k] = factor_pair(w, point_count, 4, 2 * k);
    for (int k = 0; k < 4 && point_count >= 16; ++k)
        f.span8[k] = factor_pair(w, point_count, 8, 2 * k);
    return f;
}

// Spans 2 and 1 on (x0, x1) and (x2, x3) in two registers.  Span 2: (x0,
// x2) without a factor and (x1, x3) with offset 1's; span 1: (x0', x1') and
// (x2', x3') without one, formed as v + swapped(v) and v - swapped(v),
// whose low halves hold a + b and a - b (a + b and b + a are the same IEEE
// sum).
static inline void tail4(__m256d v01, __m256d v23, ComplexSample* x,
                                                        const TailFactors& f)
{
    __m256d sums = _mm256_add_pd(v01, v23);
    __m256d differences = _mm256_sub_pd(v01, v23);
    differences = _mm256_blend_pd(differences, twiddled_wide(differences, f.span2), 0xc);
    __m256d sums_swapped = _mm256_permute2f128_pd(sums, sums, 1);
    __m256d differences_swapped = _mm256_permute2f128_pd(differences, differences, 1);
    __m256d first_sum = _mm256_add_pd(sums, sums_swapped);
    __m256d first_difference = _mm256_sub_pd(sums, sums_swapped);
    __m256d second_sum = _mm256_add_pd(differences, differences_swapped);
    __m256d second_difference = _mm256_sub_pd(differences, differences_swapped);
    _mm256_storeu_pd(&x[0].re, _mm256_permute2f128_pd(first_sum, first_difference, 0x20));
    _mm256_storeu_pd(&x[2].re, _mm256_permute2f128_pd(second_sum, second_difference, 0x20));
}

// Span 4 on eight points, v[k] = (x2k, x2k+1), then spans 2 and 1 on each
// half.
static inline void tail8(const __m256d v[4], ComplexSample* x, const TailFactors& f)
{
    __m256d d0 = _mm256_sub_pd(v[0], v[2]);
    __m256d d1 = _mm256_sub_pd(v[1], v[3]);
    tail4(_mm256_add_pd(v[0], v[2]), _mm256_add_pd(v[1], v[3]), x, f);
    tail4(_mm256_blend_pd(twiddled_wide(d0, f.span4[0]), d0, 0x3), twiddled_wide(d1, f.span4[1]), x + 4, f);
}

// Span 8 on sixteen points, then spans 4, 2 and 1 on each half.
static inline void tail16(const __m256d v[8], ComplexSample* x, const TailFactors& f)
{
    __m256d sums[4], differences[4];
    for (int k = 0; k < 4; ++k) {
        sums[k] = _mm256_add_pd(v[k], v[k + 4]);
        __m256d d = _mm256_sub_pd(v[k], v[k + 4]);
        differences[k] = twiddled_wide(d, f.span8[k]);
        if (k == 0)
            differences[k] = _mm256_blend_pd(differences[k], d, 0x3);
    }
    tail8(sums, x, f);
    tail8(differences, x + 8, f);
}

// The tail of BLOCK_POINTS (4, 8 or 16) points over the whole array.
template <int BLOCK_POINTS>
static void tail_wide(ComplexSample* data, int point_count, const ComplexSample* w)
{
    const TailFactors f = tail_factors(w, point_count);
    for (ComplexSample* x = data; x < data + point_count; x += BLOCK_POINTS) {
        __m256d v[static_cast<std::size_t>(BLOCK_POINTS / 2)];
        for (int k = 0; k < BLOCK_POINTS / 2; ++k)
            v[k] = _mm256_loadu_pd(&x[2 * k].re);
        if constexpr (BLOCK_POINTS == 16)
            tail16(v, x, f);
        else if constexpr (BLOCK_POINTS == 8)
            tail8(v, x, f);
        else
            tail4(v[0], v[1], x, f);
    }
}

// The split layout: from 32 points on, the 256-bit butterflies hold each
// group of four consecutive elements as their four real parts, then their
// four imaginary parts (64 bytes in place of the group).  A product with a
// factor then needs no exchange of lanes: re = d.re*w.re - d.im*w.im and
// im = d.re*w.im + d.im*w.re on four elements, each product and each sum
// rounded as in the plain order.  The first pass reads the elements as
// they are and writes them split; the tail reads them split and writes
// them back as they were.
struct Split {
    __m256d re;
    __m256d im;
};

// Four consecutive complex numbers at p, split.
static inline Split split_of(__m256d p01, __m256d p23)
{
    __m256d evens = _mm256_permute2f128_pd(p01, p23, 0x20);  // x0, x2
    __m256d odds = _mm256_permute2f128_pd(p01, p23, 0x31);   // x1, x3
    return Split{_mm256_unpacklo_pd(evens, odds), _mm256_unpackhi_pd(evens, odds)};
}

static inline Split load_interleaved(const ComplexSample* p)
{
    return split_of(_mm256_loadu_pd(&p[0].re), _mm256_loadu_pd(&p[2].re));
}

static inline Split load_split(const ComplexSample* group)
{
    return Split{_mm256_loadu_pd(&group[0].re), _mm256_loadu_pd(&group[2].re)};
}

static inline void store_split(ComplexSample* group, Split v)
{
    _mm256_storeu_pd(&group[0].re, v.re);
    _mm256_storeu_pd(&group[2].re, v.im);
}

static inline Split split_sum(Split p, Split q)
{
    return Split{_mm256_add_pd(p.re, q.re), _mm256_add_pd(p.im, q.im)};
}

static inline Split split_difference(Split p, Split q)
{
    return Split{_mm256_sub_pd(p.re, q.re), _mm256_sub_pd(p.im, q.im)};
}

static inline Split split_twiddled(Split d, Split w)
{
    return Split{_mm256_sub_pd(_mm256_mul_pd(d.re, w.re), _mm256_mul_pd(d.im, w.im)),
                 _mm256_add_pd(_mm256_mul_pd(d.re, w.im), _mm256_mul_pd(d.im, w.re))};
}

// twiddled with lane 0, offset 0's, taken back from untwiddled: offset 0
// has no factor, and a blend rounds nothing.
static inline Split offset_zero_untwiddled(Split twiddled, Split untwiddled)
{
    return Split{_mm256_blend_pd(twiddled.re, untwiddled.re, 1), _mm256_blend_pd(twiddled.im, untwiddled.im, 1)};
}

// The factors of exponents step*i .. step*(i + 3), split.
static inline Split split_factors(const ComplexSample* w, int step, int i)
{
    if (step == 1)
        return load_interleaved(w + i);
    return split_of(_mm256_loadu2_m128d(&w[step * (i + 1)].re, &w[step * i].re),
                    _mm256_loadu2_m128d(&w[step * (i + 3)].re, &w[step * (i + 2)].re));
}

// One group of four of a stage pair (see stage_pair_group), four offsets
// side by side: a0 .. a3 the groups at x, x + c/2, x + c and x + 3c/2.
struct SplitPairFactors {
    Split first_a;
    Split first_b;
    Split second;
};

static inline void split_pair_group(Split a[4], const SplitPairFactors& f,
                                                                    bool offset_zero)
{
    Split d02 = split_difference(a[0], a[2]);
    Split d13 = split_difference(a[1], a[3]);
    a[0] = split_sum(a[0], a[2]);
    a[1] = split_sum(a[1], a[3]);
    a[2] = split_twiddled(d02, f.first_a);
    a[3] = split_twiddled(d13, f.first_b);
    if (offset_zero)
        a[2] = offset_zero_untwiddled(a[2], d02);
    Split d01 = split_difference(a[0], a[1]);
    Split d23 = split_difference(a[2], a[3]);
    a[0] = split_sum(a[0], a[1]);
    a[1] = split_twiddled(d01, f.second);
    a[2] = split_sum(a[2], a[3]);
    a[3] = split_twiddled(d23, f.second);
    if (offset_zero) {
        a[1] = offset_zero_untwiddled(a[1], d01);
        a[3] = offset_zero_untwiddled(a[3], d23);
    }
}

// The first pair of stages (spans N/2 and N/4, one block): the elements
// read as they are, written split; the factors read where the W array holds
// them.
static void first_pair_split(ComplexSample* data, int point_count, const ComplexSample* w)
{
    int quarter = point_count / 4;
    for (int j = 0; j < quarter; j += 4) {
        ComplexSample* x = data + j;
        Split a[4];
        for (int k = 0; k < 4; ++k)
            a[k] = load_interleaved(x + k * quarter);
        SplitPairFactors f = {split_factors(w, 1, j), split_factors(w + quarter, 1, j), split_factors(w, 2, j)};
        split_pair_group(a, f, j == 0);
        for (int k = 0; k < 4; ++k)
            store_split(x + k * quarter, a[k]);
    }
}

// A run's factors split: real parts, then imaginary parts.
struct alignas(32) SplitRun {
    double re[RADIX2_TWIDDLE_RUN];
    double im[RADIX2_TWIDDLE_RUN];
};

struct SplitStagePair {
    SplitRun first_a, first_b, second;
};

static void fill_split_run(SplitRun* run, const ComplexSample* factors, int first, int end, int stride, int offset)
{
    for (int j = first; j < end; ++j) {
        ComplexSample w = factors[(j + offset) * stride];
        run->re[j - first] = w.re;
        run->im[j - first] = w.im;
    }
}

static inline Split run_factors(const SplitRun& run, int i)
{
    return Split{_mm256_load_pd(&run.re[i]), _mm256_load_pd(&run.im[i])};
}

// A later pair of stages (span/2 at least 4), split to split, the factors
// of a run of offsets fetched once into local blocks and every block of the
// array swept over that run, as stage_pair does.
static void stage_pair_split(ComplexSample* data, int point_count, const ComplexSample* w, int span, int stride,
                             SplitStagePair* f)
{
    int quarter = span / 2;
    for (int first = 0; first < quarter; first += RADIX2_TWIDDLE_RUN) {
        int end = first + RADIX2_TWIDDLE_RUN < quarter ? first + RADIX2_TWIDDLE_RUN : quarter;
        fill_split_run(&f->first_a, w, first, end, stride, 0);
        fill_split_run(&f->first_b, w, first, end, stride, quarter);
        fill_split_run(&f->second, w, first, end, 2 * stride, 0);
        for (ComplexSample* block = data + first; block < data + point_count; block += 2 * span) {
            for (int i = 0; i < end - first; i += 4) {
                ComplexSample* x = block + i;
                Split a[4];
                for (int k = 0; k < 4; ++k)
                    a[k] = load_split(x + k * quarter);
                SplitPairFactors factors = {run_factors(f->first_a, i), run_factors(f->first_b, i),
                                            run_factors(f->second, i)};
                split_pair_group(a, factors, first == 0 && i == 0);
                for (int k = 0; k < 4; ++k)
                    store_split(x + k * quarter, a[k]);
            }
        }
    }
}

// The factors of the split tails.
struct SplitTailFactors {
    Split span8_low;   // offsets 0 .. 3 of span 8
    Split span8_high;  // offsets 4 .. 7
    Split span4;       // offsets 0 .. 3 of span 4
};

// The tail of BLOCK_POINTS (8 or 16) points on split groups, written back as
// they were: span 8 pairs group 0 with 2 and 1 with 3; span 4, group 0 with
// 1 and 2 with 3; then each group is put back as two pairs of elements for
// spans 2 and 1 (tail4).
template <int BLOCK_POINTS>
static void tail_split(ComplexSample* data, int point_count, const ComplexSample* w)
{
    SplitTailFactors f = {};
    if constexpr (BLOCK_POINTS == 16) {
        f.span8_low = split_factors(w, point_count / 16, 0);
        f.span8_high = split_factors(w, point_count / 16, 4);
    }
    f.span4 = split_factors(w, point_count / 8, 0);
    const TailFactors interleaved = tail_factors(w, point_count);
    for (ComplexSample* x = data; x < data + point_count; x += BLOCK_POINTS) {
        constexpr int GROUPS = BLOCK_POINTS / 4;
        Split g[static_cast<std::size_t>(GROUPS)];
        for (int k = 0; k < GROUPS; ++k)
            g[k] = load_split(x + 4 * k);
        if constexpr (BLOCK_POINTS == 16) {
            Split d = split_difference(g[0], g[2]);
            g[0] = split_sum(g[0], g[2]);
            g[2] = offset_zero_untwiddled(split_twiddled(d, f.span8_low), d);
            d = split_difference(g[1], g[3]);
            g[1] = split_sum(g[1], g[3]);
            g[3] = split_twiddled(d, f.span8_high);
        }
        for (int k = 0; k < GROUPS; k += 2) {
            Split d = split_difference(g[k], g[k + 1]);
            g[k] = split_sum(g[k], g[k + 1]);
            g[k + 1] = offset_zero_untwiddled(split_twiddled(d, f.span4), d);
        }
        for (int k = 0; k < GROUPS; ++k) {
            __m256d evens = _mm256_unpacklo_pd(g[k].re, g[k].im);  // x0, x2
            __m256d odds = _mm256_unpackhi_pd(g[k].re, g[k].im);   // x1, x3
            tail4(_mm256_permute2f128_pd(evens, odds, 0x20), _mm256_permute2f128_pd(evens, odds, 0x31), x + 4 * k,
                  interleaved);
        }
    }
}

// The 256-bit butterflies' stages.  Their frame holds only the split runs'
// factors (6 KiB): each page of the stack that a frame reaches costs a page
// fault the first time, about 2 microseconds, a few percent of a light run.
COEF_HOT
__attribute__((noinline)) void radix2_wide_stages(ComplexSample* data, int point_count, const ComplexSample* w)
{
    if (point_count == 4) {
        tail_wide<4>(data, point_count, w);
    } else if (point_count == 8) {
        tail_wide<8>(data, point_count, w);
    } else if (point_count == 16) {
        tail_wide<16>(data, point_count, w);
    } else {
        // The first pair of stages splits the elements; stage pairs; the
        // tail of the last four stages (an even stage count) or three (odd)
        // puts them back.
        bool odd = __builtin_ctz(static_cast<unsigned>(point_count)) % 2 == 1;
        SplitStagePair factors;
        first_pair_split(data, point_count, w);
        int span = point_count / 8;
        int stride = 4;
        for (int tail_span = odd ? 4 : 8; span > tail_span; span /= 4, stride *= 4)
            stage_pair_split(data, point_count, w, span, stride, &factors);
        if (odd)
            tail_split<8>(data, point_count, w);
        else
            tail_split<16>(data, point_count, w);
    }
}
// The same exchanges, a block of four entries at a time.  With H = 2^(h-1), b even and a < H,
// the entries (a, b), (a, b+1), (a+H, b) and (a+H, b+1) (a row above the
// middle bit, b the column within it) form a block: two 256-bit loads, one
// from row a and one from row a+H.  Their places reversed are (rev(b),
// rev(a)), (rev(b)+H, rev(a)), (rev(b), rev(a)+1) and (rev(b)+H, rev(a)+1),
// since rev(b+1) = rev(b)+H and rev(a+H) = rev(a)+1: the block of a' =
// rev(b) < H and b' = rev(a), even, transposed.  So each block trades
// places with that one, both transposed, and a block with a = rev(b) is its
// own partner and is transposed where it stands; a block with a > rev(b)
// was traded by its partner.  Timed on its own, this takes about 0.75 to
// 0.9 of the time of one exchange at a time from 1024 to 16384 points,
// except at 4096, where it takes slightly more.
COEF_HOT
__attribute__((noinline)) void radix2_wide_reorder(ComplexSample* data, int stage_count)
{
    int h = stage_count / 2;
    int middle_count = 1 + (stage_count & 1);
    int a_shift = stage_count - h;
    int half = 1 << (h - 1);
    ReversedCounts reversed;
    reverse_counts(h, &reversed);
    std::ptrdiff_t second_row = std::ptrdiff_t{half} << a_shift;
    for (int middle = 0; middle < middle_count; ++middle) {
        ComplexSample* first_column = data + (middle << h);
        for (int a = 0; a < half; ++a) {
            ComplexSample* source = first_column + (std::ptrdiff_t{a} << a_shift);
            for (int b = 0; b < (1 << h); b += 2) {
                int partner_a = reversed.of[b];
                if (partner_a < a)
                    continue;
                ComplexSample* target = first_column + (std::ptrdiff_t{partner_a} << a_shift) + reversed.of[a];
                __m256d p = _mm256_loadu_pd(&source[b].re);
                __m256d q = _mm256_loadu_pd(&source[b + second_row].re);
                __m256d r = _mm256_loadu_pd(&target[0].re);
                __m256d t = _mm256_loadu_pd(&target[second_row].re);
                _mm256_storeu_pd(&target[0].re, _mm256_permute2f128_pd(p, q, 0x20));
                _mm256_storeu_pd(&target[second_row].re, _mm256_permute2f128_pd(p, q, 0x31));
                if (partner_a != a) {
                    _mm256_storeu_pd(&source[b].re, _mm256_permute2f128_pd(r, t, 0x20));
                    _mm256_storeu_pd(&source[b + second_row].re, _mm256_permute2f128_pd(r, t, 0x31));
                }
            }
        }
    }
}
