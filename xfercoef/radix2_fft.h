// SPDX-License-Identifier: MIT
// The radix-2 transform engine: an in-place, unscaled, forward complex FFT
// of 2^m samples by decimation in frequency, then a bit-reversal reordering,
// so that the results come out in natural order.
//
// The engine keeps one cache for the whole run: the W array of twiddle
// factors e^(-i*r*2*pi/N), r = 1 .. N/2-1, built for one stage count and
// reused while calls bring that stage count.  A call with another stage
// count releases it and builds a new one; sines and cosines are computed only
// then.  The cache is process-wide and unguarded (the programs have one
// thread); radix2_fft_cache shows it and radix2_fft_release empties it.
// The engine prints nothing and never ends the program.
#pragma once

#include <cstddef>

#include "complex_sample.h"
#include "count.h"

// The alignment that the stages want of the data array (any alignment
// works): the 256-bit butterflies load two entries at a time, and from
// malloc's 16-byte alignment every other such load would span two cache
// lines (8 % slower at 2048 points).  The caller allocates the array.
constexpr std::size_t RADIX2_DATA_ALIGNMENT = 32;

// Largest stage count the engine serves: the largest power of two in the
// count range, so that every FFT size that a Count holds has a stage count
// the engine serves.
constexpr int RADIX2_MAX_STAGE_COUNT = 14;
static_assert((1 << RADIX2_MAX_STAGE_COUNT) <= COUNT_MAX && (2 << RADIX2_MAX_STAGE_COUNT) > COUNT_MAX,
              "the largest stage count must be that of the largest FFT size in the count range");

enum Radix2Result {
    RADIX2_DONE,
    RADIX2_NO_W_ARRAY,        // the W array could not be allocated
    RADIX2_TRIG_FAILED,       // a twiddle factor could not be computed (trig_cos_sin)
    RADIX2_BAD_STAGE_COUNT,   // the stage count lies outside 0 .. RADIX2_MAX_STAGE_COUNT
};

// Transforms data[0 .. 2^stage_count - 1] in place: on return data[k] holds
// the sum over n of x[n]*e^(-2*pi*i*n*k/N).  Elements from 2^stage_count on
// are neither read nor written; stage count 0 leaves the array unchanged
// (and releases a held W array).  The caller guarantees the array's length;
// a stage count outside 0 .. RADIX2_MAX_STAGE_COUNT is refused in every
// build, with the array and the engine untouched.  On any other failure the
// array is untouched and the engine empty.
Radix2Result radix2_fft(ComplexSample* data, int stage_count);

// The stage count for an FFT size: the largest m with 2^m <= fft_size (0 for
// sizes below 2), exact for every size.
int radix2_stage_count(int fft_size);

struct Radix2Cache {
    int stage_count;  // 0: no W array is held
    int w_count;      // entries in the W array: 2^stage_count/2 - 1, or 0
    const ComplexSample* w_array;
    long builds;      // W arrays built since program start
};

// A view of the engine's cache, for tests and diagnostics.
Radix2Cache radix2_fft_cache();

// Releases the W array and returns the engine to its starting state.
void radix2_fft_release();

// Where the processor has them (AVX on x86-64), the butterflies run on
// 256-bit vectors, with the same bits as on 128-bit ones (tests compare
// both through cpu_features_override_for_tests).
