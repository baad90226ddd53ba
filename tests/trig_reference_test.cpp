// SPDX-License-Identifier: MIT
// The cosines and sines against GNU MPFR, every argument that the programs
// form and millions more over the whole domain: not one may differ.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "figures.h"
#include "mpfr_reference.h"
#include "radix2_fft.h"
#include "test_support.h"
#include "trig.h"
#include "trig_table.h"
#include "trig_hard_cases.h"
#include "trig_phases.h"
#include "twiddle_tables.h"

namespace {

// Compares trig_cos_sin with MPFR on every argument; reports the first few
// differences and returns how many there were.  *slow_values counts the
// values that trig_cos_sin took to the slow phase (trig_cos and trig_sin,
// called after it on the same angle, would count them again).
long count_differences(const std::vector<double>& arguments, long* slow_values)
{
    long differences = 0;
    *slow_values = 0;
    for (double a : arguments) {
        double cosine, sine, want_cosine, want_sine;
        long slow_before = trig_slow_phase_runs();
        trig_cos_sin(a, &cosine, &sine);
        *slow_values += trig_slow_phase_runs() - slow_before;
        mpfr_cos_sin_nearest(a, &want_cosine, &want_sine);
        bool same = same_bits(cosine, want_cosine) && same_bits(sine, want_sine) &&
                    same_bits(trig_cos(a), want_cosine) && same_bits(trig_sin(a), want_sine);
        if (!same && ++differences <= 5)
            ADD_FAILURE() << std::hexfloat << "a = " << a << ": cos " << cosine << " (want " << want_cosine
                          << "), sin " << sine << " (want " << want_sine << ")";
    }
    return differences;
}

void check(const char* what, const std::vector<double>& arguments)
{
    long slow_values = 0;
    long differences = count_differences(arguments, &slow_values);
    EXPECT_EQ(differences, 0);
    figures_record("cos and sin vs MPFR, %s: %zu arguments, %ld differ, slow phase for %ld of %zu values", what,
                   arguments.size(), differences, slow_values, 2 * arguments.size());
}

TEST(TrigReference, PiIsTheDoubleNearestPi)
{
    mpfr_t pi;
    mpfr_init2(pi, 53);
    mpfr_const_pi(pi, MPFR_RNDN);
    EXPECT_EQ(TRIG_PI, mpfr_get_d(pi, MPFR_RNDN));
    mpfr_clear(pi);
}

TEST(TrigReference, TheSlowPhasesHalfPiIsPiOverTwoTruncated)
{
    // floor(pi/2 * 2^(32n)), limb by limb from the integer part down, from
    // MPFR's pi with 64 bits to spare.
    const int fraction_bits = 32 * TRIG_HALF_PI_FRACTION_LIMBS;
    mpfr_t half_pi, limb;
    mpfr_inits2(fraction_bits + 64, half_pi, limb, static_cast<mpfr_ptr>(nullptr));
    mpfr_const_pi(half_pi, MPFR_RNDN);
    mpfr_div_2ui(half_pi, half_pi, 1, MPFR_RNDN);
    for (int j = 0; j <= TRIG_HALF_PI_FRACTION_LIMBS; ++j) {
        mpfr_floor(limb, half_pi);
        EXPECT_EQ(TRIG_HALF_PI_LIMBS[j], mpfr_get_ui(limb, MPFR_RNDN)) << "limb " << j;
        mpfr_sub(half_pi, half_pi, limb, MPFR_RNDN);
        mpfr_mul_2ui(half_pi, half_pi, 32, MPFR_RNDN);
    }
    mpfr_clears(half_pi, limb, static_cast<mpfr_ptr>(nullptr));
}

TEST(TrigReference, EveryArgumentOfEveryWArray)
{
    // The engine's own W arrays, entry by entry: r*delta with delta = pi/half.
    std::vector<double> arguments;
    long entries = 0;
    long differences = 0;
    for (int m = 1; m <= RADIX2_MAX_STAGE_COUNT; ++m) {
        std::vector<ComplexSample> data(1 << m, ComplexSample{0.0, 0.0});
        ASSERT_EQ(radix2_fft(data.data(), m), RADIX2_DONE);
        Radix2Cache cache = radix2_fft_cache();
        int half = 1 << (m - 1);
        double delta = TRIG_PI / half;
        ASSERT_EQ(cache.w_count, half - 1);
        for (int r = 1; r < half; ++r) {
            double theta = r * delta;
            arguments.push_back(theta);
            double want_cosine, want_sine;
            mpfr_cos_sin_nearest(theta, &want_cosine, &want_sine);
            ++entries;
            if (!same_bits(cache.w_array[r - 1].re, want_cosine) || !same_bits(cache.w_array[r - 1].im, -want_sine))
                if (++differences <= 5)
                    ADD_FAILURE() << "stage count " << m << ", entry " << r - 1;
        }
    }
    radix2_fft_release();
    EXPECT_EQ(differences, 0);
    check("every W array of stage counts 1 to 14", arguments);
}

TEST(TrigReference, EveryAngleOfTheTables)
{
    // The angles of write_twiddle_tables: a stored position times a stored
    // step.
    std::vector<int> lengths = {32767, -32768, -5, 100, 1025};
    for (int n = 4; n <= 16384; n *= 2)
        lengths.push_back(n);
    std::vector<double> arguments;
    std::vector<std::int16_t> positions(MAX_POSITION_COUNT);
    for (int n : lengths) {
        int nq = n / 4;
        fill_position_table(nq, positions.data());
        double theta = (TRIG_PI * 2.0) / n;
        const double steps[3] = {theta, theta * 3.0, theta * 2.0};
        for (int j = 0; j < nq; ++j)
            for (double step : steps)
                arguments.push_back(positions[j] * step);
    }
    check("every table angle of N = 4, 8, ..., 16384, 32767, -32768, -5, 100, 1025", arguments);
}


// 10 million arguments in two halves (ctest runs them side by side).
TEST(TrigReference, FiveMillionUniformArguments)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> uniform(-TRIG_MAX_ARGUMENT, TRIG_MAX_ARGUMENT);
    std::vector<double> arguments(static_cast<size_t>(sweep(5000000)));
    for (double& a : arguments)
        a = uniform(random);
    check("uniform on [-4.8, 4.8]", arguments);
}

TEST(TrigReference, FiveMillionArgumentsUniformInTheExponent)
{
    // Every binade from 2^-1074 up to the domain's edge equally often.
    std::mt19937_64 random(12);
    std::vector<double> arguments;
    while (arguments.size() < static_cast<size_t>(sweep(5000000))) {
        std::uint64_t exponent = random() % (1023 + 3);  // biased exponents 0 .. 1025
        double a = from_bits((exponent << 52) | (random() & ((std::uint64_t{1} << 52) - 1)) |
                             (random() & (std::uint64_t{1} << 63)));
        if (std::fabs(a) <= TRIG_MAX_ARGUMENT)
            arguments.push_back(a);
    }
    check("uniform in the exponent", arguments);
}

TEST(TrigReference, ArgumentsNearEveryMultipleOfAQuarterPi)
{
    // Within 256 ulps of m*pi/4, where a cosine or a sine is near 0, +-1 or
    // +-sqrt(1/2), and the reduction cancels most.
    std::vector<double> arguments;
    for (int m = 1; m * TRIG_PI / 4 <= TRIG_MAX_ARGUMENT; ++m) {
        mpfr_t x;
        mpfr_init2(x, 53);
        mpfr_const_pi(x, MPFR_RNDN);
        mpfr_mul_ui(x, x, m, MPFR_RNDN);
        mpfr_div_ui(x, x, 4, MPFR_RNDN);
        double center = mpfr_get_d(x, MPFR_RNDN);
        mpfr_clear(x);
        double below = center;
        double above = center;
        for (int k = 0; k < 256; ++k) {
            arguments.insert(arguments.end(), {below, above, -below, -above});
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, INFINITY);
        }
    }
    check("within 256 ulps of every multiple of pi/4", arguments);
}

TEST(TrigReference, TheSmallestArgumentsAndZero)
{
    std::vector<double> arguments = {0.0, -0.0, 0x1p-1074, -0x1p-1074, DBL_MIN, -DBL_MIN, TRIG_MAX_ARGUMENT,
                                     -TRIG_MAX_ARGUMENT};
    for (int e = -1074; e <= 2; ++e) {
        double p = std::ldexp(1.0, e);
        arguments.insert(arguments.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1.0), -p});
    }
    // Around 2^-27, where the fast phase takes over from sin a = a.
    double edge = 0x1p-27;
    for (int k = 0; k < 1000; ++k) {
        arguments.insert(arguments.end(), {edge, -edge});
        edge = std::nextafter(edge, 0.0);
    }
    check("powers of two, subnormals and zero", arguments);
}

TEST(TrigReference, EveryPublishedHardCaseBothSigns)
{
    // The hardest arguments that the published searches found: against
    // MPFR for both signs, and, for the file that the cross builds compare
    // with, its bits too.  The slow phase decides each at its first
    // precision, far below its cap.
    std::vector<TrigHardCase> cases = trig_hard_cases();
    ASSERT_EQ(cases.size(), 57803u);
    std::vector<double> arguments;
    int file_differences = 0;
    int most_limbs = 0;
    for (const TrigHardCase& c : cases) {
        arguments.push_back(c.a);
        arguments.push_back(-c.a);
        double want_cosine, want_sine;
        mpfr_cos_sin_nearest(c.a, &want_cosine, &want_sine);
        if (!same_bits(want_cosine, from_bits(c.cosine_bits)) || !same_bits(want_sine, from_bits(c.sine_bits)))
            if (++file_differences <= 5)
                ADD_FAILURE() << std::hexfloat << "the file's line for " << c.a << " is not MPFR's";
        if (std::fabs(c.a) >= 0x1p-27)
            for (bool sine : {false, true})
                most_limbs = std::max(most_limbs, trig_slow_phase(c.a, sine, TRIG_SLOW_FIRST_LIMBS,
                                                                  TRIG_SLOW_MAX_LIMBS).limbs);
    }
    EXPECT_EQ(file_differences, 0);
    EXPECT_EQ(most_limbs, TRIG_SLOW_FIRST_LIMBS);
    check("the published hard cases, both signs", arguments);
    figures_record("cos and sin slow phase: every published hard case decided at %d bits (cap %d bits)",
                   32 * most_limbs, 32 * TRIG_SLOW_MAX_LIMBS);
}

TEST(TrigReference, FastPhaseKeepsItsErrorBound)
{
    // The proven bound against the measured error, on arguments of every
    // kind; and the slow phase alone rounds correctly.
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> uniform(0x1p-27, TRIG_MAX_ARGUMENT);
    mpfr_t x, exact, approximation;
    mpfr_inits2(256, x, exact, approximation, static_cast<mpfr_ptr>(nullptr));
    double worst = 0.0;
    for (long i = 0; i < sweep(200000); ++i) {
        double a = i % 2 == 0 ? uniform(random) : std::ldexp(uniform(random), -static_cast<int>(random() % 25));
        if (i % 3 == 0)
            a = -a;
        TrigDoubleDouble fast[2];
        trig_fast_phase(a, &fast[0], &fast[1]);
        mpfr_set_d(x, a, MPFR_RNDN);
        for (int which = 0; which < 2; ++which) {
            if (which == 0)
                mpfr_cos(exact, x, MPFR_RNDN);
            else
                mpfr_sin(exact, x, MPFR_RNDN);
            mpfr_set_d(approximation, fast[which].hi, MPFR_RNDN);
            mpfr_add_d(approximation, approximation, fast[which].lo, MPFR_RNDN);
            mpfr_sub(approximation, approximation, exact, MPFR_RNDN);
            mpfr_div(approximation, approximation, exact, MPFR_RNDN);
            double error = std::fabs(mpfr_get_d(approximation, MPFR_RNDN));
            worst = std::max(worst, error);
            ASSERT_LE(error, TRIG_FAST_RELATIVE_ERROR) << std::hexfloat << a;
        }
        if (i % 20 == 0) {
            double want_cosine, want_sine;
            mpfr_cos_sin_nearest(a, &want_cosine, &want_sine);
            ASSERT_TRUE(same_bits(trig_slow_phase(a, false, 4, TRIG_SLOW_MAX_LIMBS).value, want_cosine)) << std::hexfloat << a;
            ASSERT_TRUE(same_bits(trig_slow_phase(a, true, 4, TRIG_SLOW_MAX_LIMBS).value, want_sine)) << std::hexfloat << a;
        }
    }
    mpfr_clears(x, exact, approximation, static_cast<mpfr_ptr>(nullptr));
    figures_record("cos and sin fast phase: worst relative error 2^%.2f on %ld values (bound 2^-67)",
                   std::log2(worst), 2 * sweep(200000));
}

}  // namespace
