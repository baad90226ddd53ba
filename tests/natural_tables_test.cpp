// SPDX-License-Identifier: MIT
#include "natural_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_support.h"

namespace {

std::vector<int> natural_lengths()
{
    std::vector<int> lengths;
    for (int n = 2; n <= NATURAL_MAX_LENGTH; n *= 2)
        lengths.push_back(n);
    return lengths;
}

TEST(NaturalLength, TellsThePowersOfTwoFromTwoTo16384)
{
    struct Case {
        int n;
        bool natural;
    };
    const Case cases[] = {
        {2, true},     {4, true},      {8, true},      {1024, true},  {16384, true},
        {1, false},    // 2^0, below the shortest
        {0, false},    {-2, false},    {-16384, false},
        {3, false},    {6, false},     {12, false},    {1023, false}, {16383, false}, {16385, false},
        {32768, false},  // the next power of two, beyond the octant table's turn
        {1 << 30, false}, {std::numeric_limits<int>::min(), false}, {std::numeric_limits<int>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(natural_length(c.n), c.natural);
    }
}

TEST(NaturalValue, RefusesWhatLiesOutsideTheTables)
{
    struct Case {
        int k;
        int n;
    };
    const Case cases[] = {
        {-1, 8}, {8, 8}, {16384, 16384}, {2, 2}, {std::numeric_limits<int>::min(), 16},
        {std::numeric_limits<int>::max(), 16384}, {0, 1}, {0, 0}, {0, 3}, {1, 12}, {0, 32768}, {0, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k = " << c.k << ", N = " << c.n);
        for (bool sine : {false, true}) {
            EXPECT_TRUE(std::isnan(natural_value(c.k, c.n, sine)));
            EXPECT_EQ(natural_side(c.k, c.n, sine, 0.5), 0);
            EXPECT_EQ(natural_side(c.k, c.n, sine, 0.0), 0);
        }
    }
    // And the first and last k of each length are taken.
    for (int n : natural_lengths()) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(std::isnan(natural_value(0, n, true)));
        EXPECT_FALSE(std::isnan(natural_value(n - 1, n, false)));
    }
}

TEST(NaturalValue, GivesMpfrsNearestDoubles)
{
    // k, N, cos(2*pi*k/N) and sin(2*pi*k/N) as GNU MPFR rounds them
    // (mpfr_cospi, mpfr_sinpi): one row at least in each octant.
    struct Case {
        int k;
        int n;
        double cosine;
        double sine;
    };
    const Case cases[] = {
        {1, 8, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},  // sqrt(1/2), both from the octant's last row
        {1, 16, 0x1.d906bcf328d46p-1, 0x1.87de2a6aea963p-2},
        {1, 16384, 0x1.fffffd8858675p-1, 0x1.921fb49ee4ea6p-12},  // the octant's first row
        {3, 4096, 0x1.fffe9cb1e2e8dp-1, 0x1.2d97822f996bcp-8},
        {3, 8, -0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp-1},
        {5, 16, -0x1.87de2a6aea963p-2, 0x1.d906bcf328d46p-1},
        {5000, 16384, -0x1.5bee78b9db3b6p-2, 0x1.e18a02fdc66d9p-1},
        {2047, 4096, -0x1.ffffd88586ee6p-1, 0x1.921faaee6472ep-10},  // one row short of the half turn
        {6143, 8192, -0x1.921fb2aecb36p-11, -0x1.fffff62161a34p-1},  // one row short of three quarters
        {12345, 16384, 0x1.661cf04c1c548p-6, -0x1.ffe0afbba7ecep-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k = " << c.k << ", N = " << c.n);
        EXPECT_TRUE(same_bits(natural_value(c.k, c.n, false), c.cosine)) << std::hexfloat << natural_value(c.k, c.n, false);
        EXPECT_TRUE(same_bits(natural_value(c.k, c.n, true), c.sine)) << std::hexfloat << natural_value(c.k, c.n, true);
    }
    // sqrt is correctly rounded by IEEE 754: the nearest double to sqrt(1/2).
    EXPECT_TRUE(same_bits(natural_value(1, 8, false), std::sqrt(0.5)));
}

TEST(NaturalValue, IsExactAtTheQuarterTurns)
{
    // The quarter turn j*N/4, cos and sin: +0.0 where the value is 0, never
    // -0.0.
    struct Case {
        int quarter;
        double cosine;
        double sine;
    };
    const Case cases[] = {{0, 1.0, 0.0}, {1, 0.0, 1.0}, {2, -1.0, 0.0}, {3, 0.0, -1.0}};
    for (int n : natural_lengths()) {
        for (const Case& c : cases) {
            if (n == 2 && c.quarter % 2 == 1)
                continue;  // N = 2 has no quarter turns
            int k = c.quarter * n / 4;
            SCOPED_TRACE(testing::Message() << "k = " << k << ", N = " << n);
            for (bool sine : {false, true}) {
                double exact = sine ? c.sine : c.cosine;
                double d = natural_value(k, n, sine);
                EXPECT_TRUE(same_bits(d, exact)) << d;
                // Equal to the exact value, on its side of either zero,
                // and against its neighbours on either side.
                EXPECT_EQ(natural_side(k, n, sine, exact), 0);
                for (double zero : {0.0, -0.0})
                    EXPECT_EQ(natural_side(k, n, sine, zero), exact > 0.0 ? 1 : exact < 0.0 ? -1 : 0);
                EXPECT_EQ(natural_side(k, n, sine, std::nextafter(exact, 2.0)), -1);
                EXPECT_EQ(natural_side(k, n, sine, std::nextafter(exact, -2.0)), 1);
            }
        }
    }
}

TEST(NaturalValue, SymmetriesHoldBitForBit)
{
    long compared = 0;
    for (int n : natural_lengths()) {
        if (n < 4)
            continue;
        SCOPED_TRACE(n);
        for (int k = 0; k < n; ++k) {
            double cosine = natural_value(k, n, false);
            double sine = natural_value(k, n, true);
            // sin(2*pi*k/N) = cos(2*pi*(N/4 - k)/N).
            int complement = ((n / 4 - k) % n + n) % n;
            ASSERT_TRUE(same_bits(sine, natural_value(complement, n, false))) << k;
            ASSERT_TRUE(same_bits(cosine, natural_value(complement, n, true))) << k;
            // cos is even and sin odd: k and N - k (0.0 has no sign here).
            int mirror = (n - k) % n;
            ASSERT_TRUE(same_bits(cosine, natural_value(mirror, n, false))) << k;
            ASSERT_TRUE(same_bits(sine, sine == 0.0 ? 0.0 : -natural_value(mirror, n, true))) << k;
            // Half a turn on, both change sign.
            int opposite = (k + n / 2) % n;
            ASSERT_TRUE(same_bits(cosine, cosine == 0.0 ? 0.0 : -natural_value(opposite, n, false))) << k;
            ASSERT_TRUE(same_bits(sine, sine == 0.0 ? 0.0 : -natural_value(opposite, n, true))) << k;
            compared += 6;
        }
        // pi/4: the octant's edge, where cos and sin meet.
        if (n >= 8) {
            EXPECT_TRUE(same_bits(natural_value(n / 8, n, false), natural_value(n / 8, n, true)));
        }
    }
    EXPECT_EQ(compared, 6L * (2 * NATURAL_MAX_LENGTH - 4));
}

TEST(NaturalValue, EveryLengthIsTheLongestTakenAtItsStep)
{
    for (int n : natural_lengths()) {
        SCOPED_TRACE(n);
        int step = NATURAL_MAX_LENGTH / n;
        for (int k = 0; k < n; ++k) {
            for (bool sine : {false, true})
                ASSERT_TRUE(same_bits(natural_value(k, n, sine), natural_value(k * step, NATURAL_MAX_LENGTH, sine)))
                    << k << (sine ? " sin" : " cos");
        }
    }
}

TEST(NaturalValue, FallsWithinTheQuartersAsTheCosineDoes)
{
    // Over the first quarter cos falls strictly from 1 to 0 and sin rises
    // from 0 to 1, every double distinct at 16384 points (a neighbour's row
    // or a swapped column would repeat or reverse one).
    for (int k = 0; k < NATURAL_MAX_LENGTH / 4; ++k) {
        ASSERT_GT(natural_value(k, NATURAL_MAX_LENGTH, false), natural_value(k + 1, NATURAL_MAX_LENGTH, false)) << k;
        ASSERT_LT(natural_value(k, NATURAL_MAX_LENGTH, true), natural_value(k + 1, NATURAL_MAX_LENGTH, true)) << k;
    }
}

TEST(NaturalSide, BracketsTheExactValueBetweenNeighbouringDoubles)
{
    // Where the value is inexact, d = natural_value lies within half an
    // ulp of it: the exact value lies strictly between d and its neighbour
    // on the side told, so the neighbour sees the other side, and every
    // double beyond either sees the same side as it.
    const double huge = std::numeric_limits<double>::infinity();
    long inexact = 0;
    for (int n : natural_lengths()) {
        SCOPED_TRACE(n);
        for (int k = 0; k < n; ++k) {
            for (bool sine : {false, true}) {
                double d = natural_value(k, n, sine);
                if (d == 0.0 || d == 1.0 || d == -1.0)
                    continue;
                int side = natural_side(k, n, sine, d);
                ASSERT_TRUE(side == 1 || side == -1) << k << " " << side;
                double toward = std::nextafter(d, side * huge);
                double away = std::nextafter(d, -side * huge);
                ASSERT_EQ(natural_side(k, n, sine, toward), -side) << k;
                ASSERT_EQ(natural_side(k, n, sine, away), side) << k;
                ASSERT_EQ(natural_side(k, n, sine, d + side * 0x1p-20), -side) << k;
                ASSERT_EQ(natural_side(k, n, sine, d - side * 0x1p-20), side) << k;
                // Zero, the other sign, the least subnormal, the edges.
                int sign = d > 0 ? 1 : -1;
                for (double x : {0.0, -0.0, -d, -sign * 0x1p-1074, sign * 0x1p-1074, -sign * 1.0, -sign * huge})
                    ASSERT_EQ(natural_side(k, n, sine, x), sign) << k << " " << x;
                for (double x : {sign * 1.0, sign * 2.0, sign * huge})
                    ASSERT_EQ(natural_side(k, n, sine, x), -sign) << k << " " << x;
                ASSERT_EQ(natural_side(k, n, sine, std::numeric_limits<double>::quiet_NaN()), 0);
                ++inexact;
            }
        }
    }
    // All but the quarter turns' 0 and +-1: 2 of them at N = 2, 8 at every
    // other length.
    EXPECT_EQ(inexact, 2L * (2 * NATURAL_MAX_LENGTH - 2) - 4 - 8 * 13);
}

}  // namespace
