#include "radix2_fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The cache: stage count and point count that the W array was built for.
static int cached_stage_count = 0;
static int cached_point_count = 1;
static ComplexSample* w_array = nullptr;
static long w_builds = 0;

static void release_w_array()
{
    std::free(w_array);
    w_array = nullptr;
}

// Builds the W array for the cached point count.  Each factor comes from its
// own angle: no recurrence and no symmetry, and none is replaced by an exact
// 0 or 1 (the factor for pi/2 keeps its cosine of about 6.1e-17), because
// the coefficient files must carry exactly these bits.
static void build_w_array()
{
    int half = cached_point_count / 2;
    ++w_builds;
    if (half == 1)
        return;  // N = 2: the W array is empty and held as no allocation
    w_array = static_cast<ComplexSample*>(std::malloc(sizeof(ComplexSample) * (half - 1)));
    if (w_array == nullptr) {
        std::printf("\nUnable to allocate complex W array\n");
        std::exit(1);
    }
    double delta = 4.0 * std::atan(1.0) / half;
    for (int r = 1; r < half; ++r) {
        double theta = r * delta;
        w_array[r - 1].re = std::cos(theta);
        w_array[r - 1].im = -std::sin(theta);
    }
}

void radix2_fft(ComplexSample* data, int stage_count)
{
    if (stage_count != cached_stage_count) {
        if (cached_stage_count != 0)
            release_w_array();
        cached_stage_count = stage_count;
        if (stage_count == 0) {
            cached_point_count = 1;
            return;
        }
        cached_point_count = 1 << stage_count;
        build_w_array();
    }
    if (stage_count == 0)
        return;
    int n = cached_point_count;

    // Butterfly stages.  Span c halves from stage to stage; stride b is the
    // step between the W entries that one stage uses.  All butterflies of
    // one offset share one twiddle factor, fetched once.
    int b = 1;
    for (int c = n / 2; c >= 1; c /= 2, b *= 2) {
        for (int d = 0; d < n; d += 2 * c) {
            ComplexSample p = data[d];
            ComplexSample q = data[d + c];
            data[d + c].re = p.re - q.re;
            data[d + c].im = p.im - q.im;
            data[d].re = p.re + q.re;
            data[d].im = p.im + q.im;
        }
        for (int j = 1; j < c; ++j) {
            ComplexSample w = w_array[j * b - 1];
            for (int t = j; t < n; t += 2 * c) {
                ComplexSample p = data[t];
                ComplexSample q = data[t + c];
                double dr = p.re - q.re;
                double di = p.im - q.im;
                data[t + c].re = dr * w.re - di * w.im;
                data[t + c].im = dr * w.im + di * w.re;
                data[t].re = p.re + q.re;
                data[t].im = p.im + q.im;
            }
        }
    }

    // Reordering into natural order.  k is j with its bits reversed,
    // advanced by the reversed-carry counter: a carry runs from the top bit
    // down, so no table of reversed indexes is needed.
    int k = 0;
    for (int j = 1; j < n - 1; ++j) {
        int h = n / 2;
        while (k >= h) {
            k -= h;
            h /= 2;
        }
        k += h;
        if (j < k) {
            ComplexSample t = data[j];
            data[j] = data[k];
            data[k] = t;
        }
    }
}

Radix2Cache radix2_fft_cache()
{
    int w_count = cached_stage_count == 0 ? 0 : cached_point_count / 2 - 1;
    return Radix2Cache{cached_stage_count, cached_point_count, w_count, w_array, w_builds};
}

void radix2_fft_release()
{
    release_w_array();
    cached_stage_count = 0;
    cached_point_count = 1;
}
