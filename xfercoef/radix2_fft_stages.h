// SPDX-License-Identifier: MIT
// The transform's stages, each in the room that compiles it: the narrow
// ones (radix2_fft_narrow.cpp) on every processor, the wide ones
// (radix2_fft_avx.cpp, compiled for AVX) where radix2_fft.cpp finds AVX.
// Internal to radix2_fft.  Each takes the factor table w: w[e] is the
// factor e^(-i*e*2*pi/N) of exponent e = 0 .. N/2 - 1 (w[0] = 1, which no
// butterfly multiplies by).
#pragma once

#include "complex_sample.h"
#include "radix2_fft.h"

// Offsets per run of a stage pair, whose twiddle factors are held in local
// blocks: three factors an offset, each with its rotation, 12 KiB in all,
// well inside the first-level cache.
constexpr int RADIX2_TWIDDLE_RUN = 128;

// The butterfly stages of a transform of point_count = 2^m points, m >= 1
// (the wide ones from 4 points on), in place, in decimation-in-frequency
// order, the results in bit-reversed order.
void radix2_narrow_stages(ComplexSample* data, int point_count, const ComplexSample* w);
void radix2_wide_stages(ComplexSample* data, int point_count, const ComplexSample* w);

// The reordering of 2^stage_count entries from bit-reversed into natural
// order (the wide one from 2 stages on).
void radix2_narrow_reorder(ComplexSample* data, int stage_count);
void radix2_wide_reorder(ComplexSample* data, int stage_count);

// The next count in reversed bit order, in bits bits: adding one to the
// count turns its trailing ones and the zero above them, and the same bits,
// mirrored, turn in the reversed count.
static inline int next_reversed(int reversed, int count, int bits)
{
    int turned = __builtin_ctz(static_cast<unsigned>(count + 1));
    return reversed ^ (((2 << turned) - 1) << (bits - 1 - turned));
}

// rev of every h-bit count, h <= 7.
struct ReversedCounts {
    int of[1 << (RADIX2_MAX_STAGE_COUNT / 2)];
};

static inline void reverse_counts(int h, ReversedCounts* reversed)
{
    reversed->of[0] = 0;
    for (int count = 0; count + 1 < (1 << h); ++count)
        reversed->of[count + 1] = next_reversed(reversed->of[count], count, h);
}
