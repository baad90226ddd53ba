// SPDX-License-Identifier: MIT
#include "radix2_fft.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "cpu_features.h"
#include "test_support.h"

namespace {

// Every test starts from the engine's state at program start.
class Radix2Fft : public ::testing::Test {
protected:
    void SetUp() override { radix2_fft_release(); }
    void TearDown() override { radix2_fft_release(); }
};

std::vector<ComplexSample> real_input(std::initializer_list<double> values)
{
    std::vector<ComplexSample> data;
    for (double v : values)
        data.push_back({v, 0.0});
    return data;
}

void expect_exact(const std::vector<ComplexSample>& got, const std::vector<ComplexSample>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(same_bits(got[k].re, want[k].re)) << got[k].re << " want " << want[k].re;
        EXPECT_TRUE(same_bits(got[k].im, want[k].im)) << got[k].im << " want " << want[k].im;
    }
}

// The cosine that the W array holds for pi/2: the cosine of the double
// nearest pi/2, about 6.1e-17, correctly rounded.
const double COS_HALF_PI = 0x1.1a62633145c07p-54;

TEST_F(Radix2Fft, SmallTransformsGiveTheirExactBits)
{
    struct Case {
        const char* name;
        int stage_count;
        std::vector<ComplexSample> input;
        std::vector<ComplexSample> output;
    };
    const Case cases[] = {
        {"two points", 1, real_input({1, 2}), {{3, 0}, {-1, 0}}},
        // X[1].re is the double next above -2: the factor for pi/2 has a
        // cosine of about 6.1e-17, not 0.
        {"four real points", 2, real_input({1, 2, 3, 0}),
         {{6, 0}, {-0x1.fffffffffffffp+0, -2}, {2, 0}, {-2, 2}}},
        {"shifted impulse", 2, real_input({0, 1, 0, 0}),
         {{1, 0}, {COS_HALF_PI, -1}, {-1, 0}, {-COS_HALF_PI, 1}}},
        {"imaginary parts take part", 1, {{0, 1}, {0, 2}}, {{0, 3}, {0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ComplexSample> data = c.input;
        ASSERT_EQ(radix2_fft(data.data(), c.stage_count), RADIX2_DONE);
        expect_exact(data, c.output);
    }
}

TEST_F(Radix2Fft, StageCountIsTheLargestPowerOfTwoThatFits)
{
    struct Case {
        int fft_size;
        int stage_count;
    };
    const Case cases[] = {
        {1, 0}, {2, 1}, {3, 1}, {8, 3}, {64, 6}, {100, 6}, {1023, 9}, {1024, 10}, {2048, 11},
        {16384, 14}, {COUNT_MAX, RADIX2_MAX_STAGE_COUNT}, {0, 0}, {-5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fft_size);
        EXPECT_EQ(radix2_stage_count(c.fft_size), c.stage_count);
    }
}

TEST_F(Radix2Fft, ImpulseAndAllOnesAreExactForEveryLength)
{
    for (int m = 1; m <= RADIX2_MAX_STAGE_COUNT; ++m) {
        SCOPED_TRACE(m);
        int n = 1 << m;
        std::vector<ComplexSample> impulse(n, ComplexSample{0.0, 0.0});
        impulse[0].re = 1.0;
        ASSERT_EQ(radix2_fft(impulse.data(), m), RADIX2_DONE);
        expect_exact(impulse, std::vector<ComplexSample>(n, ComplexSample{1.0, 0.0}));

        std::vector<ComplexSample> ones(n, ComplexSample{1.0, 0.0});
        ASSERT_EQ(radix2_fft(ones.data(), m), RADIX2_DONE);
        std::vector<ComplexSample> want(n, ComplexSample{0.0, 0.0});
        want[0].re = n;
        expect_exact(ones, want);
    }
}

TEST_F(Radix2Fft, StageCountZeroLeavesTheArrayAndReleasesTheWArray)
{
    long builds = radix2_fft_cache().builds;
    std::vector<ComplexSample> data = {{-0.0, std::nan("")}, {7, 8}};
    ASSERT_EQ(radix2_fft(data.data(), 0), RADIX2_DONE);
    expect_exact(data, {{-0.0, std::nan("")}, {7, 8}});
    EXPECT_EQ(radix2_fft_cache().builds, builds);

    std::vector<ComplexSample> eight(8, ComplexSample{1, 0});
    ASSERT_EQ(radix2_fft(eight.data(), 3), RADIX2_DONE);
    ASSERT_EQ(radix2_fft_cache().stage_count, 3);
    ASSERT_EQ(radix2_fft(data.data(), 0), RADIX2_DONE);
    Radix2Cache cache = radix2_fft_cache();
    EXPECT_EQ(cache.stage_count, 0);
    EXPECT_EQ(cache.w_array, nullptr);
    expect_exact(data, {{-0.0, std::nan("")}, {7, 8}});
}

TEST_F(Radix2Fft, KeepsTheWArrayForOneStageCountAndRebuildsForAnother)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<ComplexSample> input(64);
    for (ComplexSample& x : input)
        x = {value(random), value(random)};

    long builds = radix2_fft_cache().builds;
    std::vector<ComplexSample> first = input;
    ASSERT_EQ(radix2_fft(first.data(), 6), RADIX2_DONE);
    std::vector<ComplexSample> second = input;
    ASSERT_EQ(radix2_fft(second.data(), 6), RADIX2_DONE);
    expect_exact(second, first);
    Radix2Cache cache = radix2_fft_cache();
    EXPECT_EQ(cache.builds, builds + 1);
    EXPECT_EQ(cache.stage_count, 6);
    EXPECT_EQ(cache.w_count, 31);

    ASSERT_EQ(radix2_fft(second.data(), 5), RADIX2_DONE);
    cache = radix2_fft_cache();
    EXPECT_EQ(cache.builds, builds + 2);
    EXPECT_EQ(cache.stage_count, 5);
    EXPECT_EQ(cache.w_count, 15);

    ASSERT_EQ(radix2_fft(second.data(), 1), RADIX2_DONE);  // N = 2: an empty W array is no failure
    EXPECT_EQ(radix2_fft_cache().w_count, 0);
}

TEST_F(Radix2Fft, RefusesAStageCountOutsideItsRange)
{
    // In every build: a wrong stage count would transform past the array.
    std::vector<ComplexSample> data(4, ComplexSample{1, 0});
    ASSERT_EQ(radix2_fft(data.data(), 2), RADIX2_DONE);
    std::vector<ComplexSample> kept = data;
    long builds = radix2_fft_cache().builds;
    for (int m : {-1, RADIX2_MAX_STAGE_COUNT + 1, 31}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(radix2_fft(data.data(), m), RADIX2_BAD_STAGE_COUNT);
        expect_exact(data, kept);
        EXPECT_EQ(radix2_fft_cache().stage_count, 2);
        EXPECT_EQ(radix2_fft_cache().builds, builds);
    }
}

TEST_F(Radix2Fft, TouchesNothingBeyondItsPoints)
{
    const ComplexSample GUARD = {-123.25, std::nan("7")};
    for (int m = 0; m <= 5; ++m) {
        SCOPED_TRACE(m);
        int n = 1 << m;
        std::vector<ComplexSample> data(n + 5, GUARD);
        for (int k = 0; k < n; ++k)
            data[k] = {1.0 * k, -0.5 * k};
        ASSERT_EQ(radix2_fft(data.data(), m), RADIX2_DONE);
        expect_exact(std::vector<ComplexSample>(data.begin() + n, data.end()),
                     std::vector<ComplexSample>(5, GUARD));
    }
}

// The engine's arithmetic in its plainest order: offset by offset within
// each stage, one butterfly after another, then the reordering by a table of
// reversed indexes.  Any faster order must give the same bits.  The twiddle
// factors are the engine's own W array (its values are checked against an
// independent reference elsewhere).
void plain_order_fft(std::vector<ComplexSample>& x, int m, const ComplexSample* w_array)
{
    int n = 1 << m;
    int half = n / 2;
    for (int c = half, b = 1; c >= 1; c /= 2, b *= 2) {
        for (int j = 0; j < c; ++j) {
            double wr = 1, wi = 0;
            if (j > 0) {
                wr = w_array[j * b - 1].re;
                wi = w_array[j * b - 1].im;
            }
            for (int t = j; t < n; t += 2 * c) {
                ComplexSample p = x[t], q = x[t + c];
                x[t] = {p.re + q.re, p.im + q.im};
                double dr = p.re - q.re, di = p.im - q.im;
                x[t + c] = j == 0 ? ComplexSample{dr, di} : ComplexSample{dr * wr - di * wi, dr * wi + di * wr};
            }
        }
    }
    for (int j = 0; j < n; ++j) {
        int k = bit_reversed(j, m);
        if (j < k)
            std::swap(x[j], x[k]);
    }
}

TEST_F(Radix2Fft, GivesTheBitsOfThePlainOrderOfOperations)
{
    // With 256-bit butterflies where the processor has them, and without; on
    // random inputs and on negative zeros, whose signs a butterfly that
    // multiplied by an exact 1 instead of none would change.
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (bool wide : {true, false}) {
        CpuFeatures features = cpu_features();
        features.avx = features.avx && wide;
        cpu_features_override_for_tests(&features);
        for (int m = 1; m <= RADIX2_MAX_STAGE_COUNT; ++m) {
            SCOPED_TRACE(testing::Message() << "stage count " << m << (wide ? ", wide" : ", narrow"));
            std::vector<ComplexSample> data(1 << m);
            for (ComplexSample& x : data)
                x = {value(random), value(random)};
            for (const std::vector<ComplexSample>& input :
                 {data, std::vector<ComplexSample>(1 << m, ComplexSample{-0.0, -0.0})}) {
                std::vector<ComplexSample> got = input;
                std::vector<ComplexSample> want = input;
                ASSERT_EQ(radix2_fft(got.data(), m), RADIX2_DONE);
                plain_order_fft(want, m, radix2_fft_cache().w_array);
                expect_exact(got, want);
            }
        }
    }
    cpu_features_override_for_tests(nullptr);
}

// Independent reference: the defining sum in long double, with each twiddle
// angle reduced to n*k mod N before it is evaluated.
std::vector<std::complex<long double>> reference_dft(const std::vector<ComplexSample>& x)
{
    const long double PI = 3.141592653589793238462643383279502884L;
    size_t n = x.size();
    std::vector<std::complex<long double>> result(n);
    for (size_t k = 0; k < n; ++k) {
        std::complex<long double> sum = 0;
        for (size_t j = 0; j < n; ++j) {
            long double angle = -2.0L * PI * static_cast<long double>((j * k) % n) / n;
            sum += std::complex<long double>(x[j].re, x[j].im) *
                   std::complex<long double>(std::cos(angle), std::sin(angle));
        }
        result[k] = sum;
    }
    return result;
}

TEST_F(Radix2Fft, AgreesWithTheDefiningSumWithinTheRoundingBound)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
#ifdef COEF_EMULATED_TESTS
    // Under an emulator a long double may be done in software (binary128
    // on ARM): the sums of N^2 terms stop at N = 256 there.
    const int LARGEST = 8;
#else
    const int LARGEST = 11;
#endif
    for (int m = 1; m <= LARGEST; ++m) {
        SCOPED_TRACE(m);
        int n = 1 << m;
        std::vector<ComplexSample> data(n);
        for (ComplexSample& x : data)
            x = {value(random), value(random)};
        std::vector<std::complex<long double>> want = reference_dft(data);
        ASSERT_EQ(radix2_fft(data.data(), m), RADIX2_DONE);
        long double error = 0;
        long double norm = 0;
        for (int k = 0; k < n; ++k) {
            error += std::norm(std::complex<long double>(data[k].re, data[k].im) - want[k]);
            norm += std::norm(want[k]);
        }
        double relative_error = static_cast<double>(std::sqrt(error / norm));
        EXPECT_LE(relative_error, radix2_error_bound(m));
    }
}

}  // namespace
