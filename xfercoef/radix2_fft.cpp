#include "radix2_fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The cache: stage count and point count that the W array was built for.
static int cached_stage_count = 0;
static int cached_point_count = 1;
static ComplexSample* w_array = nullptr;
static long w_builds = 0;

// Offsets per run of a stage, whose twiddle factors are held in a local
// block (16 KiB with SSE2, well inside the first-level cache).
static constexpr int TWIDDLE_RUN = 512;

// The butterflies.  With twiddle factor w, for p = *x and q = *y:
//   *x = p + q,   d = p - q (each part rounded),
//   *y = (d.re*w.re - d.im*w.im, d.re*w.im + d.im*w.re),
// each product rounded and then their difference or sum.  The SSE2 form
// computes the same roundings two lanes at a time: d.re*w.re + d.im*(-w.im)
// equals d.re*w.re - d.im*w.im bit for bit, since negating a product is exact.
#if defined(__SSE2__)
struct Twiddle {
    __m128d w;        // (w.re, w.im)
    __m128d rotated;  // (-w.im, w.re)
};

static inline Twiddle twiddle_from(ComplexSample w)
{
    return Twiddle{_mm_set_pd(w.im, w.re), _mm_set_pd(w.re, -w.im)};
}

static inline void butterfly(ComplexSample* x, ComplexSample* y)
{
    __m128d p = _mm_loadu_pd(&x->re);
    __m128d q = _mm_loadu_pd(&y->re);
    _mm_storeu_pd(&x->re, _mm_add_pd(p, q));
    _mm_storeu_pd(&y->re, _mm_sub_pd(p, q));
}

static inline void butterfly(ComplexSample* x, ComplexSample* y, const Twiddle& w)
{
    __m128d p = _mm_loadu_pd(&x->re);
    __m128d q = _mm_loadu_pd(&y->re);
    __m128d d = _mm_sub_pd(p, q);
    __m128d products = _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(d, d), w.w),
                                  _mm_mul_pd(_mm_unpackhi_pd(d, d), w.rotated));
    _mm_storeu_pd(&x->re, _mm_add_pd(p, q));
    _mm_storeu_pd(&y->re, products);
}
#else
struct Twiddle {
    ComplexSample w;
};

static inline Twiddle twiddle_from(ComplexSample w)
{
    return Twiddle{w};
}

static inline void butterfly(ComplexSample* x, ComplexSample* y)
{
    ComplexSample p = *x;
    ComplexSample q = *y;
    *x = ComplexSample{p.re + q.re, p.im + q.im};
    *y = ComplexSample{p.re - q.re, p.im - q.im};
}

static inline void butterfly(ComplexSample* x, ComplexSample* y, const Twiddle& t)
{
    ComplexSample p = *x;
    ComplexSample q = *y;
    double dr = p.re - q.re;
    double di = p.im - q.im;
    *x = ComplexSample{p.re + q.re, p.im + q.im};
    *y = ComplexSample{dr * t.w.re - di * t.w.im, dr * t.w.im + di * t.w.re};
}
#endif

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
    // step between the W entries that one stage uses.  The butterflies of a
    // stage touch disjoint pairs, so their order does not change a bit of
    // the result; it is chosen for the cache.  Offsets are taken in runs of
    // up to TWIDDLE_RUN: the run's factors are fetched once into a local
    // block, then every block of the array is swept over that run, so the
    // accesses stay contiguous instead of striding through the whole array
    // at a power-of-two step once per offset.
    int b = 1;
    for (int c = n / 2; c >= 1; c /= 2, b *= 2) {
        for (int first = 0; first < c; first += TWIDDLE_RUN) {
            int end = first + TWIDDLE_RUN < c ? first + TWIDDLE_RUN : c;
            Twiddle local[TWIDDLE_RUN];
            for (int j = first == 0 ? 1 : first; j < end; ++j)
                local[j - first] = twiddle_from(w_array[j * b - 1]);
            for (int d = 0; d < n; d += 2 * c) {
                ComplexSample* block = data + d;
                int j = first;
                if (j == 0) {
                    butterfly(block, block + c);  // offset 0: the factor 1
                    j = 1;
                }
                for (; j < end; ++j)
                    butterfly(block + j, block + j + c, local[j - first]);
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
