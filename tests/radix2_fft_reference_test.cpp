// SPDX-License-Identifier: MIT
// The transform against FFTW, an independent implementation, for every
// length the engine serves.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "figures.h"
#include "radix2_fft.h"
#include "test_support.h"

namespace {

struct Errors {
    double inf_norm;  // ||X - X_fftw||_inf / ||X_fftw||_inf
    double two_norm;  // ||X - X_fftw||_2 / ||X_fftw||_2
};

Errors compare_with_fftw(int m, std::mt19937_64& random)
{
    int n = 1 << m;
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<ComplexSample> data(n);
    fftw_complex* in = fftw_alloc_complex(n);
    fftw_complex* out = fftw_alloc_complex(n);
    fftw_plan plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int k = 0; k < n; ++k) {
        data[k] = {value(random), value(random)};
        in[k][0] = data[k].re;
        in[k][1] = data[k].im;
    }
    fftw_execute(plan);
    EXPECT_EQ(radix2_fft(data.data(), m), RADIX2_DONE);
    double max_error = 0, max_value = 0, sum_error = 0, sum_value = 0;
    for (int k = 0; k < n; ++k) {
        double error = std::hypot(data[k].re - out[k][0], data[k].im - out[k][1]);
        double magnitude = std::hypot(out[k][0], out[k][1]);
        max_error = std::max(max_error, error);
        max_value = std::max(max_value, magnitude);
        sum_error += error * error;
        sum_value += magnitude * magnitude;
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return Errors{max_error / max_value, std::sqrt(sum_error / sum_value)};
}

TEST(Radix2FftReference, AgreesWithFftwForEveryLength)
{
    // Bounds.  Both transforms obey the proven 2-norm bound of a radix-2
    // transform (radix2_error_bound; FFTW's larger radices do no worse), so
    // the two differ in the 2-norm by at most the sum of both.
    // Rounding errors of random sign add up like a random walk, growing with
    // sqrt(log2 N) rather than log2 N, and for inputs of random phase they
    // spread evenly over the outputs; the inf-norm ratio is therefore held
    // to the much tighter log2(N)*eps, which a wrong twiddle factor, a
    // recurrence or a lost rounding step would exceed.
    std::mt19937_64 random(31);
    for (int m = 1; m <= RADIX2_MAX_STAGE_COUNT; ++m) {
        SCOPED_TRACE(m);
        double worst_inf = 0, worst_two = 0;
        for (int trial = 0; trial < 8; ++trial) {
            Errors e = compare_with_fftw(m, random);
            worst_inf = std::max(worst_inf, e.inf_norm);
            worst_two = std::max(worst_two, e.two_norm);
        }
        double proven_bound = 2 * radix2_error_bound(m);
        double inf_bound = m * DBL_EPSILON;
        EXPECT_LE(worst_two, proven_bound);
        EXPECT_LE(worst_inf, inf_bound);
        figures_record("transform vs FFTW, N = %5d: worst relative error %.2f eps (inf norm, bound %d eps), "
                       "%.2f eps (2-norm, bound %.1f eps)",
                       1 << m, worst_inf / DBL_EPSILON, m, worst_two / DBL_EPSILON, proven_bound / DBL_EPSILON);
    }
}

}  // namespace
