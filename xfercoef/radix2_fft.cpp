// SPDX-License-Identifier: MIT
#include "radix2_fft.h"

#include <bit>
#include <cstdlib>
#include <memory>

#include "cpu_features.h"
#include "trig.h"
#if defined(__SSE2__) && !defined(RADIX2_PORTABLE_BUTTERFLIES)
#define RADIX2_SSE2_BUTTERFLIES 1
#include <emmintrin.h>
#endif
// 256-bit butterflies, where the processor has AVX, on Linux x86-64 (GCC
// cannot keep 32-byte stack alignment for them on Windows).
#if defined(RADIX2_SSE2_BUTTERFLIES) && defined(__x86_64__) && defined(__linux__)
#define RADIX2_AVX_BUTTERFLIES 1
#include <immintrin.h>
#endif

// The cache: the stage count that the W array was built for (its point
// count is 2^cached_stage_count).
static int cached_stage_count = 0;
static ComplexSample* w_array = nullptr;
static void* w_allocation = nullptr;  // what malloc gave, holding the W array
static long w_builds = 0;

// Offsets per run of a stage pair, whose twiddle factors are held in local
// blocks: three factors an offset, each with its rotation, 12 KiB in all,
// well inside the first-level cache.
static constexpr int TWIDDLE_RUN = 128;

// The butterflies.  With twiddle factor w, for p = *x and q = *y:
//   *x = p + q,   d = p - q (each part rounded),
//   *y = (d.re*w.re - d.im*w.im, d.re*w.im + d.im*w.re),
// each product rounded and then their difference or sum.  The vector forms
// compute the same roundings two or four lanes at a time:
// d.re*w.re + d.im*(-w.im) equals d.re*w.re - d.im*w.im bit for bit, since
// negating a product is exact.  The rotation of w is (-w.im, w.re).
#ifdef RADIX2_SSE2_BUTTERFLIES
typedef __m128d Sample;

static inline Sample load(const ComplexSample* x)
{
    return _mm_loadu_pd(&x->re);
}

static inline void store(ComplexSample* x, Sample v)
{
    _mm_storeu_pd(&x->re, v);
}

static inline Sample twiddled(Sample d, const ComplexSample* w, const ComplexSample* rotated)
{
    return _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(d, d), load(w)), _mm_mul_pd(_mm_unpackhi_pd(d, d), load(rotated)));
}

static inline Sample sum(Sample p, Sample q)
{
    return _mm_add_pd(p, q);
}

static inline Sample difference(Sample p, Sample q)
{
    return _mm_sub_pd(p, q);
}
#else
typedef ComplexSample Sample;

static inline Sample load(const ComplexSample* x)
{
    return *x;
}

static inline void store(ComplexSample* x, Sample v)
{
    *x = v;
}

static inline Sample twiddled(Sample d, const ComplexSample* w, const ComplexSample*)
{
    return Sample{d.re * w->re - d.im * w->im, d.re * w->im + d.im * w->re};
}

static inline Sample sum(Sample p, Sample q)
{
    return Sample{p.re + q.re, p.im + q.im};
}

static inline Sample difference(Sample p, Sample q)
{
    return Sample{p.re - q.re, p.im - q.im};
}
#endif

// A run's twiddle factors, and their rotations, side by side.
struct TwiddleRun {
    ComplexSample w[TWIDDLE_RUN];
    ComplexSample rotated[TWIDDLE_RUN];
};

// The factors of offsets first .. end-1 of a stage (index (j + offset) *
// stride), and their rotations.
static void fill_run(TwiddleRun* run, int first, int end, int stride, int offset)
{
    for (int j = first; j < end; ++j) {
        ComplexSample w = w_array[(j + offset) * stride - 1];
        run->w[j - first] = w;
        run->rotated[j - first] = ComplexSample{-w.im, w.re};
    }
}

static bool wide_vectors_enabled = true;

void radix2_fft_use_wide_vectors(bool enabled)
{
    wide_vectors_enabled = enabled;
}

static void release_w_array()
{
    std::free(w_allocation);
    w_allocation = nullptr;
    w_array = nullptr;
    cached_stage_count = 0;
}

// Builds the W array for 2^stage_count points.  Each factor comes from its
// own angle, the correctly rounded cosine and sine of it: no recurrence and
// no symmetry, and none is replaced by an exact 0 or 1 (the factor for pi/2
// keeps its cosine of about 6.1e-17), because the coefficient files must
// carry exactly these bits.  pi/half is exact (half is a power of two).
// N = 2 needs no factor: its W array is empty and held as no allocation.
// The allocation holds one entry before the array, the factor 1 of index 0,
// so that every index from 0 on has a place to load from (the butterflies
// never multiply by that one).  That entry starts on a 32-byte boundary
// within 32 bytes more: the first pair of stages loads factors 2k and
// 2k + 1 together, in place, and no such load then spans two cache lines.
static Radix2Result build_w_array(int stage_count)
{
    int half = (1 << stage_count) / 2;
    if (half > 1) {
        std::size_t bytes = sizeof(ComplexSample) * static_cast<std::size_t>(half);
        std::size_t space = bytes + 32;
        w_allocation = std::malloc(space);
        if (w_allocation == nullptr)
            return RADIX2_NO_W_ARRAY;
        void* start = w_allocation;
        ComplexSample* storage = static_cast<ComplexSample*>(std::align(32, bytes, start, space));
        storage[0] = ComplexSample{1.0, 0.0};
        w_array = storage + 1;
        double delta = TRIG_PI / half;
        // The angles in runs, whose cosines and sines come two at a time.
        constexpr int RUN = 128;
        double angles[RUN], cosines[RUN], sines[RUN];
        for (int first = 1; first < half; first += RUN) {
            int count = half - first < RUN ? half - first : RUN;
            for (int j = 0; j < count; ++j)
                angles[j] = (first + j) * delta;
            if (!trig_cos_sin_many(angles, count, cosines, sines)) {
                release_w_array();
                return RADIX2_TRIG_FAILED;
            }
            for (int j = 0; j < count; ++j) {
                w_array[first + j - 1].re = cosines[j];
                w_array[first + j - 1].im = -sines[j];
            }
        }
    }
    cached_stage_count = stage_count;
    ++w_builds;
    return RADIX2_DONE;
}

// The butterfly stages, two at a time.  A stage of span c pairs x with
// x + c within blocks of 2c (offset j from the block's start takes the
// factor j*stride); the next, of span c/2, pairs within blocks of c.  So for
// each block start B and j < c/2 the four elements
//   a0 = B + j,  a1 = B + j + c/2,  a2 = B + j + c,  a3 = B + j + 3c/2
// go through both stages among themselves: (a0, a2) with the factor of j
// and (a1, a3) with that of j + c/2, then (a0, a1) and (a2, a3) with the
// factor of j at twice the stride.  Each butterfly computes what it would in
// a pass of its own, so the bits are those of one stage after the other;
// each element is read and written once per pair of stages.  An odd stage
// count leaves the last stage, of span 1, which takes no factor.
//
// Offsets are taken in runs of up to TWIDDLE_RUN: the run's factors are
// fetched once into local blocks, then every block of the array is swept
// over that run, so the accesses stay contiguous.
struct StagePair {
    TwiddleRun first_a;   // stage of span c, offset j
    TwiddleRun first_b;   // stage of span c, offset j + c/2
    TwiddleRun second;    // stage of span c/2, offset j
};

// One group of four, at offset j of a run: x points at a0, quarter = c/2.
// At j = 0 the factors of the first and the last pair are 1: no butterfly
// multiplies by it.
static inline void stage_pair_group(ComplexSample* x, int quarter, const StagePair& f, int i, bool offset_zero)
{
    Sample a0 = load(x);
    Sample a1 = load(x + quarter);
    Sample a2 = load(x + 2 * quarter);
    Sample a3 = load(x + 3 * quarter);
    Sample d02 = difference(a0, a2);
    Sample d13 = difference(a1, a3);
    a0 = sum(a0, a2);
    a1 = sum(a1, a3);
    a2 = offset_zero ? d02 : twiddled(d02, &f.first_a.w[i], &f.first_a.rotated[i]);
    a3 = twiddled(d13, &f.first_b.w[i], &f.first_b.rotated[i]);
    Sample d01 = difference(a0, a1);
    Sample d23 = difference(a2, a3);
    store(x, sum(a0, a1));
    store(x + 2 * quarter, sum(a2, a3));
    store(x + quarter, offset_zero ? d01 : twiddled(d01, &f.second.w[i], &f.second.rotated[i]));
    store(x + 3 * quarter, offset_zero ? d23 : twiddled(d23, &f.second.w[i], &f.second.rotated[i]));
}

#ifdef RADIX2_AVX_BUTTERFLIES
// The 256-bit butterflies.  Two elements side by side in 256 bits, with
// the same roundings lane by lane as stage_pair_group: the factor's parts
// exchanged stand for its rotation, and addsub subtracts d.im*w.im where the
// rotation's -w.im would be added, which is the same IEEE operation.

__attribute__((target("avx"))) static inline __m256d twiddled_wide(__m256d d, __m256d factors)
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
// span c is w^(j*N/(2c)), at w_array[j*N/(2c) - 1] (w_array[-1] holds 1 for
// offset 0, whose lane is blended back untwiddled).
struct TailFactors {
    __m256d span8[4];  // offsets (0, 1), (2, 3), (4, 5), (6, 7) of span 8
    __m256d span4[2];  // offsets (0, 1), (2, 3) of span 4
    __m256d span2;     // offset 1 of span 2, in both lanes
};

__attribute__((target("avx"))) static inline __m256d factor_pair(int point_count, int span, int j)
{
    int exponent_step = point_count / (2 * span);
    return _mm256_loadu2_m128d(&w_array[(j + 1) * exponent_step - 1].re, &w_array[j * exponent_step - 1].re);
}

__attribute__((target("avx"))) static TailFactors tail_factors(int point_count)
{
    TailFactors f = {};
    f.span2 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(&w_array[point_count / 4 - 1].re));
    for (int k = 0; k < 2 && point_count >= 8; ++k)
        f.span4[k] = factor_pair(point_count, 4, 2 * k);
    for (int k = 0; k < 4 && point_count >= 16; ++k)
        f.span8[k] = factor_pair(point_count, 8, 2 * k);
    return f;
}

// Spans 2 and 1 on (x0, x1) and (x2, x3) in two registers.  Span 2: (x0,
// x2) without a factor and (x1, x3) with offset 1's; span 1: (x0', x1') and
// (x2', x3') without one, formed as v + swapped(v) and v - swapped(v),
// whose low halves hold a + b and a - b (a + b and b + a are the same IEEE
// sum).
__attribute__((target("avx"))) static inline void tail4(__m256d v01, __m256d v23, ComplexSample* x,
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
__attribute__((target("avx"))) static inline void tail8(const __m256d v[4], ComplexSample* x, const TailFactors& f)
{
    __m256d d0 = _mm256_sub_pd(v[0], v[2]);
    __m256d d1 = _mm256_sub_pd(v[1], v[3]);
    tail4(_mm256_add_pd(v[0], v[2]), _mm256_add_pd(v[1], v[3]), x, f);
    tail4(_mm256_blend_pd(twiddled_wide(d0, f.span4[0]), d0, 0x3), twiddled_wide(d1, f.span4[1]), x + 4, f);
}

// Span 8 on sixteen points, then spans 4, 2 and 1 on each half.
__attribute__((target("avx"))) static inline void tail16(const __m256d v[8], ComplexSample* x, const TailFactors& f)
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
__attribute__((target("avx"))) static void tail_wide(ComplexSample* data, int point_count)
{
    const TailFactors f = tail_factors(point_count);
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
__attribute__((target("avx"))) static inline Split split_of(__m256d p01, __m256d p23)
{
    __m256d evens = _mm256_permute2f128_pd(p01, p23, 0x20);  // x0, x2
    __m256d odds = _mm256_permute2f128_pd(p01, p23, 0x31);   // x1, x3
    return Split{_mm256_unpacklo_pd(evens, odds), _mm256_unpackhi_pd(evens, odds)};
}

__attribute__((target("avx"))) static inline Split load_interleaved(const ComplexSample* p)
{
    return split_of(_mm256_loadu_pd(&p[0].re), _mm256_loadu_pd(&p[2].re));
}

__attribute__((target("avx"))) static inline Split load_split(const ComplexSample* group)
{
    return Split{_mm256_loadu_pd(&group[0].re), _mm256_loadu_pd(&group[2].re)};
}

__attribute__((target("avx"))) static inline void store_split(ComplexSample* group, Split v)
{
    _mm256_storeu_pd(&group[0].re, v.re);
    _mm256_storeu_pd(&group[2].re, v.im);
}

__attribute__((target("avx"))) static inline Split split_sum(Split p, Split q)
{
    return Split{_mm256_add_pd(p.re, q.re), _mm256_add_pd(p.im, q.im)};
}

__attribute__((target("avx"))) static inline Split split_difference(Split p, Split q)
{
    return Split{_mm256_sub_pd(p.re, q.re), _mm256_sub_pd(p.im, q.im)};
}

__attribute__((target("avx"))) static inline Split split_twiddled(Split d, Split w)
{
    return Split{_mm256_sub_pd(_mm256_mul_pd(d.re, w.re), _mm256_mul_pd(d.im, w.im)),
                 _mm256_add_pd(_mm256_mul_pd(d.re, w.im), _mm256_mul_pd(d.im, w.re))};
}

// twiddled with lane 0, offset 0's, taken back from untwiddled: offset 0
// has no factor, and a blend rounds nothing.
__attribute__((target("avx"))) static inline Split offset_zero_untwiddled(Split twiddled, Split untwiddled)
{
    return Split{_mm256_blend_pd(twiddled.re, untwiddled.re, 1), _mm256_blend_pd(twiddled.im, untwiddled.im, 1)};
}

// The factors of exponents step*i .. step*(i + 3), from the W array (w[e]
// is the factor of exponent e), split.
__attribute__((target("avx"))) static inline Split split_factors(const ComplexSample* w, int step, int i)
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

__attribute__((target("avx"))) static inline void split_pair_group(Split a[4], const SplitPairFactors& f,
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
__attribute__((target("avx"))) static void first_pair_split(ComplexSample* data, int point_count)
{
    int quarter = point_count / 4;
    const ComplexSample* w = w_array - 1;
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
    double re[TWIDDLE_RUN];
    double im[TWIDDLE_RUN];
};

struct SplitStagePair {
    SplitRun first_a, first_b, second;
};

static void fill_split_run(SplitRun* run, int first, int end, int stride, int offset)
{
    for (int j = first; j < end; ++j) {
        ComplexSample w = w_array[(j + offset) * stride - 1];
        run->re[j - first] = w.re;
        run->im[j - first] = w.im;
    }
}

__attribute__((target("avx"))) static inline Split run_factors(const SplitRun& run, int i)
{
    return Split{_mm256_load_pd(&run.re[i]), _mm256_load_pd(&run.im[i])};
}

// A later pair of stages (span/2 at least 4), split to split, the factors
// of a run of offsets fetched once into local blocks and every block of the
// array swept over that run, as stage_pair does.
__attribute__((target("avx"))) static void stage_pair_split(ComplexSample* data, int point_count, int span, int stride,
                                                            SplitStagePair* f)
{
    int quarter = span / 2;
    for (int first = 0; first < quarter; first += TWIDDLE_RUN) {
        int end = first + TWIDDLE_RUN < quarter ? first + TWIDDLE_RUN : quarter;
        fill_split_run(&f->first_a, first, end, stride, 0);
        fill_split_run(&f->first_b, first, end, stride, quarter);
        fill_split_run(&f->second, first, end, 2 * stride, 0);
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
__attribute__((target("avx"))) static void tail_split(ComplexSample* data, int point_count)
{
    const ComplexSample* w = w_array - 1;
    SplitTailFactors f = {};
    if constexpr (BLOCK_POINTS == 16) {
        f.span8_low = split_factors(w, point_count / 16, 0);
        f.span8_high = split_factors(w, point_count / 16, 4);
    }
    f.span4 = split_factors(w, point_count / 8, 0);
    const TailFactors interleaved = tail_factors(point_count);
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

#endif

static void stage_pair(ComplexSample* data, int point_count, int span, int stride, StagePair* f)
{
    int quarter = span / 2;
    for (int first = 0; first < quarter; first += TWIDDLE_RUN) {
        int end = first + TWIDDLE_RUN < quarter ? first + TWIDDLE_RUN : quarter;
        fill_run(&f->first_a, first, end, stride, 0);
        fill_run(&f->first_b, first, end, stride, quarter);
        fill_run(&f->second, first, end, 2 * stride, 0);
        int count = end - first;
        for (int block_start = 0; block_start < point_count; block_start += 2 * span) {
            ComplexSample* x = data + block_start + first;
            int i = 0;
            if (first == 0) {
                stage_pair_group(x, quarter, *f, 0, true);
                i = 1;
            }
            for (; i < count; ++i)
                stage_pair_group(x + i, quarter, *f, i, false);
        }
    }
}

// The last stage of an odd stage count: span 1, no factor.
static void last_single_stage(ComplexSample* data, int point_count)
{
    for (int block_start = 0; block_start < point_count; block_start += 2) {
        Sample p = load(data + block_start);
        Sample q = load(data + block_start + 1);
        store(data + block_start, sum(p, q));
        store(data + block_start + 1, difference(p, q));
    }
}

#ifdef RADIX2_AVX_BUTTERFLIES
// The 256-bit butterflies' stages.  Their frame holds only the split runs'
// factors (6 KiB): each page of the stack that a frame reaches costs a page
// fault the first time, about 2 microseconds, a few percent of a light run.
__attribute__((target("avx"), noinline)) static void wide_butterfly_stages(ComplexSample* data, int point_count)
{
    if (point_count == 4) {
        tail_wide<4>(data, point_count);
    } else if (point_count == 8) {
        tail_wide<8>(data, point_count);
    } else if (point_count == 16) {
        tail_wide<16>(data, point_count);
    } else {
        // The first pair of stages splits the elements; stage pairs; the
        // tail of the last four stages (an even stage count) or three (odd)
        // puts them back.
        bool odd = std::countr_zero(static_cast<unsigned>(point_count)) % 2 == 1;
        SplitStagePair factors;
        first_pair_split(data, point_count);
        int span = point_count / 8;
        int stride = 4;
        for (int tail_span = odd ? 4 : 8; span > tail_span; span /= 4, stride *= 4)
            stage_pair_split(data, point_count, span, stride, &factors);
        if (odd)
            tail_split<8>(data, point_count);
        else
            tail_split<16>(data, point_count);
    }
}
#endif

// The 128-bit butterflies' stages.  Kept out of line, like the 256-bit
// ones, so that the frame of the one that runs starts where the caller's
// ends: the 12 KiB of these runs' factors would otherwise push the other's
// frame onto pages of the stack that nothing else reaches.
__attribute__((noinline)) static void narrow_butterfly_stages(ComplexSample* data, int point_count)
{
    StagePair factors;
    int span = point_count / 2;
    int stride = 1;
    for (; span >= 2; span /= 4, stride *= 4)
        stage_pair(data, point_count, span, stride, &factors);
    if (span == 1)
        last_single_stage(data, point_count);
}

// The next count in reversed bit order, in bits bits: adding one to the
// count turns its trailing ones and the zero above them, and the same bits,
// mirrored, turn in the reversed count.
static inline int next_reversed(int reversed, int count, int bits)
{
    int turned = std::countr_zero(static_cast<unsigned>(count + 1));
    return reversed ^ (((2 << turned) - 1) << (bits - 1 - turned));
}

// rev of every h-bit count, h <= 7.
struct ReversedCounts {
    int of[1 << (RADIX2_MAX_STAGE_COUNT / 2)];
};

static void reverse_counts(int h, ReversedCounts* reversed)
{
    reversed->of[0] = 0;
    for (int count = 0; count + 1 < (1 << h); ++count)
        reversed->of[count + 1] = next_reversed(reversed->of[count], count, h);
}

// Reordering into natural order: data[index] and data[reversed(index)]
// exchange places.  An index of m bits is written as a (the top h = m/2
// bits), a middle bit when m is odd, and b (the bottom h bits); reversed,
// it is rev(b), the middle bit, rev(a).  So the index is below its reverse
// exactly when a < rev(b), and the exchanges are, for each b and middle
// bit, those of every a below rev(b): no test of each index, so no branch
// that the data decide and the processor mispredicts.
static void narrow_reorder(ComplexSample* data, int stage_count)
{
    int h = stage_count / 2;
    int middle_count = 1 + (stage_count & 1);
    int a_shift = stage_count - h;
    ReversedCounts reversed;
    reverse_counts(h, &reversed);
    for (int b = 0; b < (1 << h); ++b) {
        for (int middle = 0; middle < middle_count; ++middle) {
            ComplexSample* x = data + ((middle << h) | b);
            ComplexSample* row = data + ((reversed.of[b] << a_shift) | (middle << h));
            for (int a = 0; a < reversed.of[b]; ++a, x += 1 << a_shift) {
                ComplexSample* y = row + reversed.of[a];
                ComplexSample t = *x;
                *x = *y;
                *y = t;
            }
        }
    }
}

#ifdef RADIX2_AVX_BUTTERFLIES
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
__attribute__((target("avx"), noinline)) static void wide_reorder(ComplexSample* data, int stage_count)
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
#endif

Radix2Result radix2_fft(ComplexSample* data, int stage_count)
{
    if (stage_count < 0 || stage_count > RADIX2_MAX_STAGE_COUNT)
        return RADIX2_BAD_STAGE_COUNT;
    if (stage_count != cached_stage_count) {
        release_w_array();
        if (stage_count == 0)
            return RADIX2_DONE;
        Radix2Result built = build_w_array(stage_count);
        if (built != RADIX2_DONE)
            return built;
    }
    if (stage_count == 0)
        return RADIX2_DONE;
    int point_count = 1 << stage_count;
#ifdef RADIX2_AVX_BUTTERFLIES
    // The 256-bit butterflies and reordering, from 4 points on.
    if (wide_vectors_enabled && cpu_features().avx && point_count >= 4) {
        wide_butterfly_stages(data, point_count);
        wide_reorder(data, stage_count);
        return RADIX2_DONE;
    }
#endif
    narrow_butterfly_stages(data, point_count);
    narrow_reorder(data, stage_count);
    return RADIX2_DONE;
}

int radix2_stage_count(int fft_size)
{
    int stage_count = 0;
    while (stage_count < 30 && (2 << stage_count) <= fft_size)
        ++stage_count;
    return stage_count;
}

Radix2Cache radix2_fft_cache()
{
    int w_count = cached_stage_count == 0 ? 0 : (1 << cached_stage_count) / 2 - 1;
    return Radix2Cache{cached_stage_count, w_count, w_array, w_builds};
}

void radix2_fft_release()
{
    release_w_array();
}
