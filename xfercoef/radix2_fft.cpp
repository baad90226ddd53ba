#include "radix2_fft.h"

#include <cstdlib>

#include "trig.h"
#if defined(__SSE2__) && !defined(RADIX2_PORTABLE_BUTTERFLIES)
#define RADIX2_SSE2_BUTTERFLIES 1
#include <emmintrin.h>
#endif

// The cache: the stage count that the W array was built for (its point
// count is 2^cached_stage_count).
static int cached_stage_count = 0;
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
#ifdef RADIX2_SSE2_BUTTERFLIES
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
    cached_stage_count = 0;
}

// Builds the W array for 2^stage_count points.  Each factor comes from its
// own angle, the correctly rounded cosine and sine of it: no recurrence and
// no symmetry, and none is replaced by an exact 0 or 1 (the factor for pi/2
// keeps its cosine of about 6.1e-17), because the coefficient files must
// carry exactly these bits.  pi/half is exact (half is a power of two).
// N = 2 needs no factor: its W array is empty and held as no allocation.
static bool build_w_array(int stage_count)
{
    int half = (1 << stage_count) / 2;
    if (half > 1) {
        w_array = static_cast<ComplexSample*>(std::malloc(sizeof(ComplexSample) * (half - 1)));
        if (w_array == nullptr)
            return false;
        double delta = TRIG_PI / half;
        for (int r = 1; r < half; ++r) {
            double theta = r * delta;
            double cosine, sine;
            trig_cos_sin(theta, &cosine, &sine);
            w_array[r - 1].re = cosine;
            w_array[r - 1].im = -sine;
        }
    }
    cached_stage_count = stage_count;
    ++w_builds;
    return true;
}

// The butterfly stages.  The span halves from stage to stage; the stride is
// the step between the W entries that one stage uses.  The butterflies of a
// stage touch disjoint pairs, so their order does not change a bit of the
// result; it is chosen for the cache.  Offsets are taken in runs of up to
// TWIDDLE_RUN: the run's factors are fetched once into a local block, then
// every block of the array is swept over that run, so the accesses stay
// contiguous instead of striding through the whole array at a power-of-two
// step once per offset.
static void butterfly_stages(ComplexSample* data, int point_count)
{
    int stride = 1;
    for (int span = point_count / 2; span >= 1; span /= 2, stride *= 2) {
        for (int first = 0; first < span; first += TWIDDLE_RUN) {
            int end = first + TWIDDLE_RUN < span ? first + TWIDDLE_RUN : span;
            Twiddle local[TWIDDLE_RUN];
            for (int offset = first == 0 ? 1 : first; offset < end; ++offset)
                local[offset - first] = twiddle_from(w_array[offset * stride - 1]);
            for (int block_start = 0; block_start < point_count; block_start += 2 * span) {
                ComplexSample* block = data + block_start;
                int offset = first;
                if (offset == 0) {
                    butterfly(block, block + span);  // offset 0: the factor 1
                    offset = 1;
                }
                for (; offset < end; ++offset)
                    butterfly(block + offset, block + offset + span, local[offset - first]);
            }
        }
    }
}

// Reordering into natural order.  reversed is index with its bits
// reversed, advanced by the reversed-carry counter: a carry runs from the
// top bit down, so no table of reversed indexes is needed.  Elements 0 and
// N-1 never move.
static void reorder(ComplexSample* data, int point_count)
{
    int reversed = 0;
    for (int index = 1; index < point_count - 1; ++index) {
        int weight = point_count / 2;
        while (reversed >= weight) {
            reversed -= weight;
            weight /= 2;
        }
        reversed += weight;
        if (index < reversed) {
            ComplexSample t = data[index];
            data[index] = data[reversed];
            data[reversed] = t;
        }
    }
}

bool radix2_fft(ComplexSample* data, int stage_count)
{
    if (stage_count != cached_stage_count) {
        release_w_array();
        if (stage_count == 0)
            return true;
        if (!build_w_array(stage_count))
            return false;
    }
    if (stage_count == 0)
        return true;
    int point_count = 1 << stage_count;
    butterfly_stages(data, point_count);
    reorder(data, point_count);
    return true;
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
