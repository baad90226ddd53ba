// SPDX-License-Identifier: MIT
#include "trig.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "test_support.h"
#include "trig_hard_cases.h"
#include "trig_phases.h"

namespace {

TEST(Trig, GivesTheNearestDoubles)
{
    // Expected values from GNU MPFR (trig_reference_test compares millions
    // more); these rows also run where MPFR is not built.
    struct Case {
        double a;
        double cosine;
        double sine;
    };
    const Case cases[] = {
        // a                      cos a                    sin a
        {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, 0x1p+0},   // the double nearest pi/2: cos about 6.1e-17
        {0x1.921fb54442d18p+1, -0x1p+0, 0x1.1a62633145c07p-53},  // the double nearest pi
        {0x1.2d97c7f3321d2p+2, -0x1.a79394c9e8a0ap-53, -0x1p+0}, // the double nearest 3*pi/2
        {0x1p+0, 0x1.14a280fb5068cp-1, 0x1.aed548f090ceep-1},
        {0x1p-1, 0x1.c1528065b7d5p-1, 0x1.eaee8744b05fp-2},
        {TRIG_MAX_ARGUMENT, 0x1.66655584e404p-4, -0x1.fe0949a0c3ep-1},
        // Two whose rounding the fast phase cannot settle.
        {0x1.2b3e47ffe9a28p+2, -0x1.2caeae5f1b7fp-5, -0x1.ffa7ade9e584cp-1},
        {0x1.0a4267cd7fdfcp+1, -0x1.f35130e29b6c8p-2, 0x1.bf019a2cd6cdfp-1},
        // Below 2^-27, sin a rounds to a and cos a to 1.
        {0x1p-27, 0x1p+0, 0x1p-27},
        {0x1p-1074, 0x1p+0, 0x1p-1074},
        {0.0, 1.0, 0.0},
        {-0.0, 1.0, -0.0},
    };
    for (const Case& c : cases) {
        for (double sign : {1.0, -1.0}) {
            double a = sign * c.a;
            SCOPED_TRACE(a);
            double cosine, sine;
            trig_cos_sin(a, &cosine, &sine);
            EXPECT_TRUE(same_bits(cosine, c.cosine)) << std::hexfloat << cosine;
            EXPECT_TRUE(same_bits(sine, sign * c.sine)) << std::hexfloat << sine;
            EXPECT_TRUE(same_bits(trig_cos(a), c.cosine));
            EXPECT_TRUE(same_bits(trig_sin(a), sign * c.sine));
        }
    }
}

TEST(Trig, FailsOutsideTheDomain)
{
    // A failure with NaN at once, in every build: no loop, no read past
    // the table; among many angles, the others still get their values.
    const double cases[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        std::nextafter(TRIG_MAX_ARGUMENT, 5.0),  // the first double above the domain
        5.0,
        1e6,
        1e300,
        std::numeric_limits<double>::max(),
    };
    for (double magnitude : cases) {
        for (double a : {magnitude, -magnitude}) {
            SCOPED_TRACE(a);
            double cosine = 0.0, sine = 0.0;
            EXPECT_FALSE(trig_cos_sin(a, &cosine, &sine));
            EXPECT_TRUE(std::isnan(cosine));
            EXPECT_TRUE(std::isnan(sine));
            EXPECT_TRUE(std::isnan(trig_cos(a)));
            EXPECT_TRUE(std::isnan(trig_sin(a)));
            const double angles[5] = {1.0, 2.0, a, 3.0, 0.5};
            double cosines[5], sines[5];
            EXPECT_FALSE(trig_cos_sin_many(angles, 5, cosines, sines));
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(std::isnan(cosines[i]), i == 2) << i;
                if (i != 2) {
                    EXPECT_TRUE(same_bits(cosines[i], trig_cos(angles[i])) && same_bits(sines[i], trig_sin(angles[i])));
                }
            }
        }
    }
}

TEST(Trig, CountsTheValuesThatNeedTheSlowPhase)
{
    long before = trig_slow_phase_runs();
    double cosine, sine;
    trig_cos_sin(1.0, &cosine, &sine);
    EXPECT_EQ(trig_slow_phase_runs(), before);
    trig_cos_sin(0x1.2b3e47ffe9a28p+2, &cosine, &sine);
    EXPECT_EQ(trig_slow_phase_runs(), before + 1);
}

// Arguments over the whole domain, half of them small.
std::vector<double> sample_arguments(int count)
{
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> uniform(-TRIG_MAX_ARGUMENT, TRIG_MAX_ARGUMENT);
    std::vector<double> arguments;
    while (static_cast<int>(arguments.size()) < count) {
        double a = arguments.size() % 2 == 0 ? uniform(random)
                                             : std::ldexp(uniform(random), -static_cast<int>(random() % 27));
        if (std::fabs(a) >= 0x1p-27)
            arguments.push_back(a);
    }
    return arguments;
}

TEST(Trig, FusedAndDekkersProductsAgreeToTheBit)
{
    // Where the processor has no fused multiply-add both would be Dekker's:
    // nothing to compare (the test command runs this under qemu-user with a
    // processor model that has it and with one that lacks it).
    if (!cpu_features().fused_multiply_add)
        GTEST_SKIP() << "this processor has no fused multiply-add";
    CpuFeatures dekker_only = cpu_features();
    dekker_only.fused_multiply_add = false;
    for (double a : sample_arguments(200000)) {
        TrigDoubleDouble fused_cosine, fused_sine, dekker_cosine, dekker_sine;
        trig_fast_phase(a, &fused_cosine, &fused_sine);
        cpu_features_override_for_tests(&dekker_only);
        trig_fast_phase(a, &dekker_cosine, &dekker_sine);
        cpu_features_override_for_tests(nullptr);
        ASSERT_TRUE(same_bits(fused_cosine.hi, dekker_cosine.hi) && same_bits(fused_cosine.lo, dekker_cosine.lo) &&
                    same_bits(fused_sine.hi, dekker_sine.hi) && same_bits(fused_sine.lo, dekker_sine.lo))
            << std::hexfloat << a;
    }
}

TEST(Trig, ManyAtOnceGiveTheBitsOfOneAtATime)
{
    // Pairs where both go fast, pairs where one needs the slow phase (the
    // hard cases), where one is tiny, zero or outside the domain, and an odd
    // angle at the end.
    std::vector<double> angles = sample_arguments(100000);
    std::vector<TrigHardCase> hard = trig_hard_cases();
    for (size_t i = 0; i < hard.size(); i += 20) {
        angles.push_back(hard[i].a);
        angles.push_back(i % 40 == 0 ? -hard[i].a : 1.25);
    }
    const double specials[] = {0.0, -0.0, 1e-30, -0x1p-27, 0x1.fffffffffffffp-28, TRIG_MAX_ARGUMENT,
                               -TRIG_MAX_ARGUMENT, 5.0, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (double special : specials) {
        angles.push_back(special);
        angles.push_back(0.75);
        angles.push_back(-2.5);
        angles.push_back(special);
    }
    angles.push_back(3.0);
    for (int count : {static_cast<int>(angles.size()), 1, 2, 3, 0}) {
        SCOPED_TRACE(count);
        std::vector<double> cosines(angles.size() + 1, 7.0), sines(angles.size() + 1, 7.0);
        // Those outside the domain fail the call, and only those.
        bool in_domain = true;
        for (int i = 0; i < count; ++i)
            in_domain = in_domain && std::fabs(angles[i]) <= TRIG_MAX_ARGUMENT;
        EXPECT_EQ(trig_cos_sin_many(angles.data(), count, cosines.data(), sines.data()), in_domain);
        int differences = 0;
        for (int i = 0; i < count; ++i) {
            double cosine, sine;
            trig_cos_sin(angles[i], &cosine, &sine);
            if ((!same_bits(cosines[i], cosine) || !same_bits(sines[i], sine)) && ++differences <= 5)
                ADD_FAILURE() << std::hexfloat << "a = " << angles[i] << ": cos " << cosines[i] << " (want " << cosine
                              << "), sin " << sines[i] << " (want " << sine << ")";
        }
        EXPECT_EQ(differences, 0);
        EXPECT_EQ(cosines[count], 7.0);  // nothing written past the count
    }
}

TEST(Trig, UsesTheProductThatTheProcessorHas)
{
    // Under qemu-user the test command names the processor model's answer.
    const char* expected = std::getenv("COEF_EXPECT_FUSED_MULTIPLY_ADD");
    if (expected == nullptr)
        GTEST_SKIP() << "COEF_EXPECT_FUSED_MULTIPLY_ADD is not set";
    EXPECT_EQ(cpu_features().fused_multiply_add, std::string(expected) == "1");
}

TEST(Trig, SlowPhaseGivesWhatTheFastPhaseSettles)
{
    std::vector<double> arguments = sample_arguments(4000);
    for (size_t i = 0; i < arguments.size(); ++i) {
        double a = arguments[i];
        double cosine, sine;
        ASSERT_TRUE(trig_cos_sin(a, &cosine, &sine));
        // From its smallest precision, and from one above the stack's
        // (its storage then comes from the heap).
        int first_limbs = i % 400 == 0 ? 256 : 4;
        TrigSlowResult slow_cosine = trig_slow_phase(a, false, first_limbs, TRIG_SLOW_MAX_LIMBS);
        TrigSlowResult slow_sine = trig_slow_phase(a, true, first_limbs, TRIG_SLOW_MAX_LIMBS);
        ASSERT_TRUE(slow_cosine.decided && slow_sine.decided) << std::hexfloat << a;
        ASSERT_TRUE(same_bits(slow_cosine.value, cosine)) << std::hexfloat << a;
        ASSERT_TRUE(same_bits(slow_sine.value, sine)) << std::hexfloat << a;
    }
}

TEST(Trig, SlowPhaseReportsWhatItCannotDecide)
{
    // A hard case of the published searches, whose sine 128 bits cannot
    // settle.
    const double hard = 0x1.7137449123ef6p-26;
    TrigSlowResult capped = trig_slow_phase(hard, true, 4, 4);
    EXPECT_FALSE(capped.decided);
    EXPECT_TRUE(std::isnan(capped.value));
    TrigSlowResult decided = trig_slow_phase(hard, true, 4, 8);
    EXPECT_TRUE(decided.decided);
    EXPECT_EQ(decided.limbs, 8);
    EXPECT_TRUE(same_bits(decided.value, trig_sin(hard)));
    // Below the slow phase's domain, the sine of 0 sums to 0, which no
    // precision can round with its error bound: undecided at every
    // attempt, the heap's too, reading nothing past its numbers.
    TrigSlowResult zero_sine = trig_slow_phase(0.0, true, TRIG_SLOW_FIRST_LIMBS, TRIG_SLOW_MAX_LIMBS);
    EXPECT_FALSE(zero_sine.decided);
    EXPECT_EQ(zero_sine.limbs, TRIG_SLOW_MAX_LIMBS);
    TrigSlowResult zero_cosine = trig_slow_phase(0.0, false, TRIG_SLOW_FIRST_LIMBS, TRIG_SLOW_MAX_LIMBS);
    EXPECT_TRUE(zero_cosine.decided);
    EXPECT_EQ(zero_cosine.value, 1.0);
}

#if !defined(_WIN32) && !defined(COEF_SANITIZE) && !defined(COEF_EMULATED_TESTS)
TEST(Trig, SlowPhaseReportsMemoryThatRunsOut)
{
    // An attempt whose storage the address space cannot hold, in a child
    // whose address space is limited (the sanitizers need theirs whole, and
    // qemu-user does not pass the limit on).
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit = {64 << 20, 64 << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
        TrigSlowResult result = trig_slow_phase(1.0, false, 1 << 22, 1 << 22);
        _exit(!result.decided && std::isnan(result.value) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

// The published hard cases of correct rounding, with the bits that GNU
// MPFR gives (tests/data/trig_hard_cases.txt): every platform must give
// them, for both signs.
TEST(Trig, GivesTheBitsOfThePublishedHardCases)
{
    std::vector<TrigHardCase> cases = trig_hard_cases();
    ASSERT_EQ(cases.size(), 57803u);
    int differences = 0;
    for (const TrigHardCase& c : cases) {
        for (double sign : {1.0, -1.0}) {
            double cosine, sine;
            ASSERT_TRUE(trig_cos_sin(sign * c.a, &cosine, &sine));
            double want_cosine = from_bits(c.cosine_bits);
            double want_sine = sign * from_bits(c.sine_bits);
            if ((!same_bits(cosine, want_cosine) || !same_bits(sine, want_sine)) && ++differences <= 5)
                ADD_FAILURE() << std::hexfloat << "a = " << sign * c.a << ": cos " << cosine << " (want "
                              << want_cosine << "), sin " << sine << " (want " << want_sine << ")";
        }
    }
    EXPECT_EQ(differences, 0);
}

// Set before main runs, from another file's static initialization: the
// choice of variant must be made on first use, not by an initializer that
// may come later.
const double COSINE_BEFORE_MAIN = trig_cos(1.0);

TEST(Trig, WorksDuringStaticInitialization)
{
    EXPECT_TRUE(same_bits(COSINE_BEFORE_MAIN, 0x1.14a280fb5068cp-1));
}

}  // namespace
