#include "trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "test_support.h"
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

TEST(Trig, CountsTheValuesThatNeedTheSlowPhase)
{
    long before = trig_slow_phase_runs();
    double cosine, sine;
    trig_cos_sin(1.0, &cosine, &sine);
    EXPECT_EQ(trig_slow_phase_runs(), before);
    trig_cos_sin(0x1.2b3e47ffe9a28p+2, &cosine, &sine);
    EXPECT_EQ(trig_slow_phase_runs(), before + 1);
}

TEST(Trig, BothProductsAndBothPhasesAgreeToTheBit)
{
    // The fused multiply-add and Dekker's product give one fast phase; the
    // slow phase alone gives what the fast phase settles.
    std::mt19937_64 random(21);
    std::uniform_real_distribution<double> uniform(-TRIG_MAX_ARGUMENT, TRIG_MAX_ARGUMENT);
    for (int i = 0; i < 200000; ++i) {
        double a = i % 2 == 0 ? uniform(random) : std::ldexp(uniform(random), -static_cast<int>(random() % 27));
        if (std::fabs(a) < 0x1p-27)
            continue;
        TrigDoubleDouble fused_cosine, fused_sine, dekker_cosine, dekker_sine;
        trig_fast_phase(a, &fused_cosine, &fused_sine, true);
        trig_fast_phase(a, &dekker_cosine, &dekker_sine, false);
        ASSERT_TRUE(same_bits(fused_cosine.hi, dekker_cosine.hi) && same_bits(fused_cosine.lo, dekker_cosine.lo) &&
                    same_bits(fused_sine.hi, dekker_sine.hi) && same_bits(fused_sine.lo, dekker_sine.lo))
            << std::hexfloat << a;
        if (i % 50 == 0) {
            double cosine, sine;
            trig_cos_sin(a, &cosine, &sine);
            ASSERT_TRUE(same_bits(trig_slow_phase(a, false, 4), cosine)) << std::hexfloat << a;
            ASSERT_TRUE(same_bits(trig_slow_phase(a, true, 4), sine)) << std::hexfloat << a;
        }
    }
}

TEST(Trig, PiIsAtanOfOneTimesFour)
{
    // With a correctly rounded atan (as the C library here has for 1.0),
    // atan(1.0)*4.0 is the constant the programs use.
    EXPECT_EQ(std::atan(1.0) * 4.0, TRIG_PI);
}

}  // namespace
