// SPDX-License-Identifier: MIT
// The transform's contract, its cache of the W array and the choice of its
// stages (radix2_fft_stages.h).
#include "radix2_fft.h"

#include <cstdlib>
#include <memory>

#include "code_placement.h"
#include "cpu_features.h"
#include "radix2_fft_stages.h"
#include "trig.h"

// The cache: the stage count that the W array was built for (its point
// count is 2^cached_stage_count), and the factor table, factors[e] for
// e = 0 .. N/2 - 1: factors[0] = 1, then the W array.
static int cached_stage_count = 0;
static ComplexSample* factors = nullptr;
static void* w_allocation = nullptr;  // what malloc gave, holding the table
static long w_builds = 0;

static void release_w_array()
{
    std::free(w_allocation);
    w_allocation = nullptr;
    factors = nullptr;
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
// never multiply by that one).  That entry starts on a boundary of
// RADIX2_DATA_ALIGNMENT within as many bytes more: the first pair of
// stages loads factors 2k and 2k + 1 together, in place, and no such load
// then spans two cache lines.
COEF_HOT
static Radix2Result build_w_array(int stage_count)
{
    int half = (1 << stage_count) / 2;
    if (half > 1) {
        std::size_t bytes = sizeof(ComplexSample) * static_cast<std::size_t>(half);
        std::size_t space = bytes + RADIX2_DATA_ALIGNMENT;
        w_allocation = std::malloc(space);
        if (w_allocation == nullptr)
            return RADIX2_NO_W_ARRAY;
        void* start = w_allocation;
        ComplexSample* storage =
            static_cast<ComplexSample*>(std::align(RADIX2_DATA_ALIGNMENT, bytes, start, space));
        storage[0] = ComplexSample{1.0, 0.0};
        factors = storage;
        double delta = TRIG_PI / half;
        // The angles in runs, whose cosines and sines come two at a time.
        // A short run keeps the frame small: the cosines' frames below it
        // then reach fewer pages of the stack (with 128, the light run
        // took 0.7 more page faults, on average over 101 runs).
        constexpr int RUN = 32;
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
                factors[first + j].re = cosines[j];
                factors[first + j].im = -sines[j];
            }
        }
    }
    cached_stage_count = stage_count;
    ++w_builds;
    return RADIX2_DONE;
}

COEF_HOT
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
#ifdef RADIX2_FFT_HAS_AVX_UNIT
    // The 256-bit butterflies and reordering, from 4 points on.
    if (cpu_features().avx && point_count >= 4) {
        radix2_wide_stages(data, point_count, factors);
        radix2_wide_reorder(data, stage_count);
        return RADIX2_DONE;
    }
#endif
    radix2_narrow_stages(data, point_count, factors);
    radix2_narrow_reorder(data, stage_count);
    return RADIX2_DONE;
}

COEF_HOT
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
    return Radix2Cache{cached_stage_count, w_count, factors == nullptr ? nullptr : factors + 1, w_builds};
}

COEF_HOT
void radix2_fft_release()
{
    release_w_array();
}
