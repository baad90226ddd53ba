// SPDX-License-Identifier: MIT
// The natural-order tables' values against GNU MPFR's cos(pi*x) and
// sin(pi*x), correctly rounded by its own guarantee, at every k of every
// length: the doubles, the sides, and the floats and Q integers that the
// table writer composes from them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mpfr.h>
#include <vector>

#include "coef_file.h"
#include "figures.h"
#include "natural_tables.h"
#include "test_support.h"

namespace {

constexpr mpfr_prec_t BRACKET_BITS = 320;

// The exact cos(2*pi*k/n) or sin(2*pi*k/n): MPFR's roundings of it to a
// double and a float, and the two numbers of BRACKET_BITS bits around it
// (both the value where it is exact).  2k/n is a double, so the argument
// is exact.
class Exact {
public:
    Exact() { mpfr_inits2(BRACKET_BITS, x_, below_, above_, scaled_, static_cast<mpfr_ptr>(nullptr)); }
    ~Exact() { mpfr_clears(x_, below_, above_, scaled_, static_cast<mpfr_ptr>(nullptr)); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;

    void set(int k, int n, bool sine)
    {
        mpfr_set_d(x_, 2.0 * k / n, MPFR_RNDN);
        auto f = sine ? mpfr_sinpi : mpfr_cospi;
        int inexact = f(below_, x_, MPFR_RNDD);
        mpfr_set(above_, below_, MPFR_RNDN);
        if (inexact != 0)
            mpfr_nextabove(above_);
        mpfr_t rounded;
        mpfr_init2(rounded, 53);
        f(rounded, x_, MPFR_RNDN);
        nearest_double = mpfr_get_d(rounded, MPFR_RNDN);
        mpfr_set_prec(rounded, 24);
        f(rounded, x_, MPFR_RNDN);
        nearest_float = mpfr_get_flt(rounded, MPFR_RNDN);
        mpfr_clear(rounded);
    }

    // The sign of (exact - d); 2 where the bracket cannot tell.
    int side(double d) const
    {
        if (mpfr_cmp_d(below_, d) > 0)
            return 1;
        if (mpfr_cmp_d(above_, d) < 0)
            return -1;
        return mpfr_equal_p(below_, above_) ? 0 : 2;
    }

    // The Q integer nearest the exact value times 2^q_bits, 2^q_bits
    // written as 2^q_bits - 1; false where the bracket cannot tell.
    bool q_nearest(int q_bits, long long* q)
    {
        long long ends[2];
        int i = 0;
        for (mpfr_srcptr end : {below_, above_}) {
            mpfr_mul_2si(scaled_, end, q_bits, MPFR_RNDN);
            mpfr_rint(scaled_, scaled_, MPFR_RNDN);
            ends[i++] = mpfr_get_si(scaled_, MPFR_RNDN);
        }
        long long top = 1LL << q_bits;
        *q = ends[0] == top ? top - 1 : ends[0];
        return ends[0] == ends[1];
    }

    double nearest_double = 0;
    float nearest_float = 0;

private:
    mpfr_t x_, below_, above_, scaled_;
};

// The table writer's float of the exact value, from its double d: (float)d
// but where d lies halfway between two floats, and there the float on the
// exact value's side.  Both differences are exact (Sterbenz).
float composed_float(int k, int n, bool sine, double d, bool* halfway)
{
    float f = static_cast<float>(d);
    *halfway = false;
    if (static_cast<double>(f) == d)
        return f;
    float other = std::nextafter(f, d > f ? std::numeric_limits<float>::infinity()
                                          : -std::numeric_limits<float>::infinity());
    if (d - static_cast<double>(f) != static_cast<double>(other) - d)
        return f;
    *halfway = true;
    float below = f < other ? f : other;
    float above = f < other ? other : f;
    return natural_side(k, n, sine, d) > 0 ? above : below;
}

// The table writer's Q integer, as coef_form.cpp composes it.
bool composed_q(int k, int n, bool sine, double d, int q_bits, std::int32_t* q, bool* halfway)
{
    *halfway = coef_q_halfway(d, q_bits);
    if (*halfway)
        return coef_q_of_side(d, q_bits, natural_side(k, n, sine, d), q);
    return coef_q_of(d, q_bits, q);
}

TEST(NaturalTablesReference, EveryValueOfEveryLengthIsMpfrs)
{
    Exact exact;
    long values = 0, double_differences = 0;
    long sides = 0, side_differences = 0;
    long floats = 0, float_differences = 0, float_halfway = 0;
    long qs = 0, q_differences = 0, q_halfway = 0;
    long undecided = 0;
    for (int n = 2; n <= NATURAL_MAX_LENGTH; n *= 2) {
        SCOPED_TRACE(n);
        for (int k = 0; k < n; ++k) {
            for (bool sine : {false, true}) {
                SCOPED_TRACE(testing::Message() << "k = " << k << (sine ? ", sin" : ", cos"));
                exact.set(k, n, sine);
                double d = natural_value(k, n, sine);
                ++values;
                if (!same_bits(d, exact.nearest_double) && ++double_differences <= 5)
                    ADD_FAILURE() << std::hexfloat << d << ", MPFR's " << exact.nearest_double;

                // The sides against d, the doubles around it, and the
                // midpoints near it that a float or a Q integer can land
                // on: the nearest float's two, and each Q grid's nearest.
                std::vector<double> around = {d};
                for (double x = d, y = d, i = 0; i < 3; ++i) {
                    x = std::nextafter(x, 2.0);
                    y = std::nextafter(y, -2.0);
                    around.push_back(x);
                    around.push_back(y);
                }
                float f = static_cast<float>(d);
                for (float g : {std::nextafter(f, 2.0f), std::nextafter(f, -2.0f)})
                    around.push_back((static_cast<double>(f) + g) / 2);
                for (int q_bits = 1; q_bits <= COEF_Q_MAX_BITS; ++q_bits) {
                    double unit = std::ldexp(1.0, -q_bits);
                    around.push_back((std::floor(d / unit) + 0.5) * unit);
                }
                for (double x : around) {
                    int want = exact.side(x);
                    undecided += want == 2;
                    ++sides;
                    if (natural_side(k, n, sine, x) != want && ++side_differences <= 5)
                        ADD_FAILURE() << std::hexfloat << "side against " << x << ": " << natural_side(k, n, sine, x)
                                      << ", MPFR's " << want;
                }

                bool halfway = false;
                float composed = composed_float(k, n, sine, d, &halfway);
                float_halfway += halfway;
                ++floats;
                if (std::bit_cast<std::uint32_t>(composed) != std::bit_cast<std::uint32_t>(exact.nearest_float) &&
                    ++float_differences <= 5)
                    ADD_FAILURE() << std::hexfloat << "float " << composed << ", MPFR's " << exact.nearest_float;

                for (int q_bits = 1; q_bits <= COEF_Q_MAX_BITS; ++q_bits) {
                    long long want = 0;
                    undecided += !exact.q_nearest(q_bits, &want);
                    std::int32_t q = 0;
                    bool written = composed_q(k, n, sine, d, q_bits, &q, &halfway);
                    q_halfway += halfway;
                    ++qs;
                    if ((!written || q != want) && ++q_differences <= 5)
                        ADD_FAILURE() << "Q" << q_bits << " " << q << ", MPFR's " << want;
                }
            }
        }
    }
    EXPECT_EQ(undecided, 0);
    EXPECT_EQ(double_differences, 0);
    EXPECT_EQ(side_differences, 0);
    EXPECT_EQ(float_differences, 0);
    EXPECT_EQ(q_differences, 0);
    // Every k of the longest table, and every shorter table's.
    EXPECT_EQ(values, 2L * (2 * NATURAL_MAX_LENGTH - 2));
    figures_record("natural tables, N = 2 to 16384: %ld values, %ld differ from MPFR's nearest doubles; %ld sides, "
                   "%ld wrong; %ld floats and %ld Q1 to Q31 integers composed, %ld and %ld wrong, %ld and %ld of "
                   "them from a halfway double",
                   values, double_differences, sides, side_differences, floats, qs, float_differences,
                   q_differences, float_halfway, q_halfway);
}

}  // namespace
