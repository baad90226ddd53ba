// SPDX-License-Identifier: MIT
// The transform's narrow stages: the butterflies on 128-bit vectors (SSE2)
// or, where the processor has none, on plain doubles, and the reordering
// one exchange at a time.  Every processor can run these.
#include "radix2_fft_stages.h"

#if defined(__SSE2__) && !defined(RADIX2_PORTABLE_BUTTERFLIES)
#define RADIX2_SSE2_BUTTERFLIES 1
#include <emmintrin.h>
#endif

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
    ComplexSample w[RADIX2_TWIDDLE_RUN];
    ComplexSample rotated[RADIX2_TWIDDLE_RUN];
};

// The factors of offsets first .. end-1 of a stage (exponent (j + offset) *
// stride), and their rotations.
static void fill_run(TwiddleRun* run, const ComplexSample* factors, int first, int end, int stride, int offset)
{
    for (int j = first; j < end; ++j) {
        ComplexSample w = factors[(j + offset) * stride];
        run->w[j - first] = w;
        run->rotated[j - first] = ComplexSample{-w.im, w.re};
    }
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
// Offsets are taken in runs of up to RADIX2_TWIDDLE_RUN: the run's factors are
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

static void stage_pair(ComplexSample* data, int point_count, const ComplexSample* w, int span, int stride,
                       StagePair* f)
{
    int quarter = span / 2;
    for (int first = 0; first < quarter; first += RADIX2_TWIDDLE_RUN) {
        int end = first + RADIX2_TWIDDLE_RUN < quarter ? first + RADIX2_TWIDDLE_RUN : quarter;
        fill_run(&f->first_a, w, first, end, stride, 0);
        fill_run(&f->first_b, w, first, end, stride, quarter);
        fill_run(&f->second, w, first, end, 2 * stride, 0);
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

// The 128-bit butterflies' stages.  Kept out of line, like the 256-bit
// ones, so that the frame of the one that runs starts where the caller's
// ends: the 12 KiB of these runs' factors would otherwise push the other's
// frame onto pages of the stack that nothing else reaches.
__attribute__((noinline)) void radix2_narrow_stages(ComplexSample* data, int point_count, const ComplexSample* w)
{
    StagePair factors;
    int span = point_count / 2;
    int stride = 1;
    for (; span >= 2; span /= 4, stride *= 4)
        stage_pair(data, point_count, w, span, stride, &factors);
    if (span == 1)
        last_single_stage(data, point_count);
}

// Reordering into natural order: data[index] and data[reversed(index)]
// exchange places.  An index of m bits is written as a (the top h = m/2
// bits), a middle bit when m is odd, and b (the bottom h bits); reversed,
// it is rev(b), the middle bit, rev(a).  So the index is below its reverse
// exactly when a < rev(b), and the exchanges are, for each b and middle
// bit, those of every a below rev(b): no test of each index, so no branch
// that the data decide and the processor mispredicts.
void radix2_narrow_reorder(ComplexSample* data, int stage_count)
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
