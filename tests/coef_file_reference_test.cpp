// SPDX-License-Identifier: MIT
// The line renderer and the number rule against the C library: the
// renderer against snprintf("%.14e"), the number rule against strtod applied to
// exactly the text that a regular expression of the rule's grammar accepts.

#include <gtest/gtest.h>
#include <regex.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coef_file.h"
#include "cpu_features.h"
#include "figures.h"
#include "reference_line.h"
#include "test_support.h"

namespace {

std::uint64_t to_bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Ten million doubles in two halves, drawn to cover every hard class of
// rounding to 15 digits.

// The double nearest the decimal "<mantissa>e<exponent>".
double from_decimal(const char* mantissa, int exponent)
{
    char text[64];
    std::snprintf(text, sizeof text, "%se%d", mantissa, exponent);
    return std::strtod(text, nullptr);
}

void push_with_neighbours(std::vector<double>* values, double v, int ulps)
{
    values->push_back(v);
    double below = v, above = v;
    for (int i = 0; i < ulps; ++i) {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        values->push_back(below);
        values->push_back(above);
    }
}

std::string random_digits(std::mt19937_64& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits.push_back(static_cast<char>('0' + random() % 10));
    return digits;
}

// Uniform bit patterns, subnormals, the limits of every decimal exponent,
// the nines that carry into the next one, and the extremes.
std::vector<double> writer_values_broad()
{
    std::mt19937_64 random(15);
    std::vector<double> values = {0.0, -0.0, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 0x1p-1074, -0x1p-1074,
                                  0x0.fffffffffffffp-1022, 0x1.fffffffffffffp-1};
    // Every binade equally often.
    while (values.size() < static_cast<size_t>(sweep(3000000))) {
        double v = from_bits(random());
        if (std::isfinite(v))
            values.push_back(v);
    }
    for (long i = 0; i < sweep(500000); ++i)
        values.push_back(from_bits(random() & 0x800fffffffffffffULL));
    for (int e = -324; e <= 308; ++e) {
        // Powers of ten: the lower limit of each decimal exponent.
        push_with_neighbours(&values, from_decimal("1", e), 16);
        // Nines that round up into the next exponent, and those just below.
        push_with_neighbours(&values, from_decimal("9.999999999999995", e), 16);
        push_with_neighbours(&values, from_decimal("9.99999999999999", e), 4);
    }
    // Nines with random digits after the 15th.
    std::uniform_int_distribution<int> exponent(-300, 300);
    char mantissa[32];
    for (long i = 0; i < sweep(500000); ++i) {
        std::snprintf(mantissa, sizeof mantissa, "9.99999999999999%s", random_digits(random, 4).c_str());
        values.push_back(from_decimal(mantissa, exponent(random)));
    }
    // Exact halves at the 15th digit, which go to even: D + 0.5 with 15
    // digits before the point, and 16-digit integers ending in 5.
    for (long i = 0; i < sweep(500000); ++i) {
        double d = 100000000000000.0 + static_cast<double>(random() % 900000000000000ULL);
        values.push_back(d + 0.5);
        values.push_back(-(d * 10.0 + 5.0));
    }
    return values;
}

// d.dddddddddddddd5 x 10^e: a 5 in the 16th digit followed by zeros, a half
// at the 15th digit that no double holds exactly but small integers; the
// nearest doubles lie just above or just below it.
std::vector<double> writer_values_near_halves()
{
    std::mt19937_64 random(16);
    std::uniform_int_distribution<int> exponent(-323, 308);
    std::vector<double> values;
    char mantissa[32];
    while (values.size() < static_cast<size_t>(sweep(5200000))) {
        std::string digits = random_digits(random, 15);
        std::snprintf(mantissa, sizeof mantissa, "%c.%s5", static_cast<char>('1' + random() % 9), digits.c_str() + 1);
        double v = from_decimal(mantissa, exponent(random));
        if (v == 0.0 || !std::isfinite(v))
            continue;
        push_with_neighbours(&values, random() % 2 ? v : -v, 1);
    }
    return values;
}

// The renderer's ways, each chosen through the override for tests: all the
// processor offers (AVX2 where it has it), no AVX2 (SSE2 on x86-64), and
// nothing (the portable way).
enum RenderWay { BEST_WAY, NO_AVX2_WAY, PORTABLE_WAY };

void render_lines_by(RenderWay way, const double* values, size_t count, char* out)
{
    CpuFeatures offered = cpu_features();
    offered.avx2 = offered.avx2 && way == BEST_WAY;
    offered.sse2 = offered.sse2 && way != PORTABLE_WAY;
    cpu_features_override_for_tests(&offered);
    coef_render_lines(values, count, 1, out);
    cpu_features_override_for_tests(nullptr);
}

// Every way of rendering gives the same lines: one line at a time, and
// many straight into a block in each way.  Returns how many lines of the
// batches differ from the single lines.
size_t batch_mismatches(const std::vector<double>& values, const std::string& singles, bool portable_too = true)
{
    size_t mismatches = 0;
    std::string batch(singles.size(), '\0');
    for (RenderWay way : {BEST_WAY, NO_AVX2_WAY, PORTABLE_WAY}) {
        if (way == PORTABLE_WAY && !portable_too)
            continue;
        render_lines_by(way, values.data(), values.size(), batch.data());
        if (batch == singles)
            continue;
        for (size_t i = 0; i < values.size(); ++i)
            if (batch.compare(COEF_LINE_BYTES * i, COEF_LINE_BYTES, singles, COEF_LINE_BYTES * i, COEF_LINE_BYTES) != 0 &&
                ++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << values[i] << ": a batch renders "
                              << batch.substr(COEF_LINE_BYTES * i, COEF_LINE_BYTES);
    }
    return mismatches;
}

void expect_renderings_match(const char* what, const std::vector<double>& values)
{
    long exact_before = coef_render_exact_conversions();
    size_t mismatches = 0;
    std::string singles;
    char line[COEF_LINE_BYTES];
    for (double v : values) {
        coef_render_line(v, line);
        singles.append(line, COEF_LINE_BYTES);
        std::string want = reference_line(v);
        if (std::string(line, COEF_LINE_BYTES) != want) {
            if (++mismatches <= 10)
                ADD_FAILURE() << std::hexfloat << v << ": got " << std::string(line, COEF_LINE_BYTES)
                              << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    long exact = coef_render_exact_conversions() - exact_before;
    EXPECT_EQ(batch_mismatches(values, singles), 0u);
    figures_record("line renderer, %s: %zu doubles, %zu differ from snprintf(\"%%.14e\"), %ld by the exact conversion; "
                   "every way of rendering the same",
                   what, values.size(), mismatches, exact);
}

TEST(CoefRenderLineReference, EveryWayGivesTheDigitsOfEveryEightDigitGroup)
{
    // The 15 digits are rendered as a group of 7 and a group of 8: the
    // integers 10^14 + x give every low group x, and y * 10^8 + 12345678
    // every high group y; exact doubles, so the portable way, which makes
    // each group's digits by its own products, must agree with the others on
    // each.  In pieces of a million values.
    const long low_groups = sweep(100000000);
    const long high_groups = sweep(9000000);
    const long piece = 1000000;
    size_t mismatches = 0;
    std::vector<double> values;
    std::string portable;
    for (long first = 0; first < low_groups + high_groups && mismatches == 0; first += piece) {
        values.clear();
        for (long i = first; i < first + piece && i < low_groups + high_groups; ++i)
            values.push_back(i < low_groups ? 1e14 + static_cast<double>(i)
                                            : static_cast<double>(1000000 + i - low_groups) * 1e8 + 12345678.0);
        portable.assign(values.size() * COEF_LINE_BYTES, '\0');
        render_lines_by(PORTABLE_WAY, values.data(), values.size(), portable.data());
        mismatches += batch_mismatches(values, portable, false);
    }
    EXPECT_EQ(mismatches, 0u);
    // And the portable way against the exact digits of a few.
    for (double v : {1e14, 1e14 + 98765432.0, 999999912345678.0, 123456712345678.0}) {
        std::string line(COEF_LINE_BYTES, '\0');
        render_lines_by(PORTABLE_WAY, &v, 1, line.data());
        EXPECT_EQ(line, reference_line(v));
    }
}

TEST(CoefRenderLineReference, MatchesTheCLibraryOnEveryBinadeAndEdge)
{
    std::vector<double> values = writer_values_broad();
    ASSERT_GE(values.size(), static_cast<size_t>(sweep(5000000)));
    expect_renderings_match("every binade, subnormals, decimal limits, nines, exact halves", values);
}

TEST(CoefRenderLineReference, MatchesTheCLibraryNearHalvesOfTheFifteenthDigit)
{
    std::vector<double> values = writer_values_near_halves();
    ASSERT_GE(values.size(), static_cast<size_t>(sweep(5000000)));
    expect_renderings_match("a 5 in the 16th digit and zeros after it", values);
}

// Strings of the number rule's grammar and its near misses.
std::string random_line(std::mt19937_64& random)
{
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char>('0' + pick(10)));
        return s;
    };
    static const char* const WHITE = " \t\n\v\f\r";
    static const char* const NEAR_MISSES[] = {
        "0x1A", "0X1p3", "inf", "INF", "nan", "NaN(1)", "infinity", "1d5", "1D+03", "+", "-", ".", "+.", "-.",
        ".e5", "- 1", "+ .5", "e5", "E-3", "1e", "1e+", "1e-", "1E+x", "1,5", "--1", "+-1", "0x", "1.2.3",
        "1e5e5", "\x1a" "1", "#1", "",
    };
    std::string line;
    for (int n = pick(4); n > 0; --n)
        line.push_back(WHITE[pick(6)]);
    if (pick(8) == 0) {
        line += NEAR_MISSES[pick(sizeof NEAR_MISSES / sizeof NEAR_MISSES[0])];
    } else {
        int sign = pick(3);
        if (sign > 0)
            line.push_back(sign == 1 ? '+' : '-');
        int length_kind = pick(10);
        int integer_digits = length_kind == 0 ? pick(120) : pick(8);
        if (pick(6) == 0)
            line += std::string(pick(30), '0');  // leading zeros
        line += digits(integer_digits);
        if (pick(2) == 0) {
            line.push_back('.');
            line += digits(length_kind == 1 ? pick(120) : pick(20));
        }
        if (pick(2) == 0) {
            line.push_back(pick(2) ? 'e' : 'E');
            int exponent_sign = pick(3);
            if (exponent_sign > 0)
                line.push_back(exponent_sign == 1 ? '+' : '-');
            int exponent_kind = pick(10);
            line += digits(exponent_kind == 0 ? pick(3) : exponent_kind == 1 ? 3 + pick(8) : 1 + pick(3));
        }
    }
    static const char* const TAILS[] = {"", "", "", "\n", "\r\n", " word", "x", "d+3", "e", ".", "5", "\r2.5"};
    line += TAILS[pick(sizeof TAILS / sizeof TAILS[0])];
    return line.substr(0, COEF_LINE_MAX);
}

TEST(CoefQReference, RoundsAsTheCLibraryRoundsExactly)
{
    // The Q integer of a double against the C library's exact rounding of
    // its exact scaling (ldexp and nearbyint, both exact by IEEE), for
    // every Q format: uniform values, values next to every halfway point
    // of a few scales, and the edges.
    std::mt19937_64 random(28);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    long values = 0;
    long differences = 0;
    for (int q_bits = 1; q_bits <= COEF_Q_MAX_BITS; ++q_bits) {
        std::vector<double> sample = {1.0, -1.0, 0.0, -0.0, 0x1p-1074, std::nextafter(1.0, 0.0)};
        for (long i = 0; i < sweep(30000); ++i)
            sample.push_back(uniform(random));
        for (long k = -40; k < 40; ++k) {
            double half = std::ldexp(static_cast<double>(k) + 0.5, -q_bits);
            for (double v : {half, std::nextafter(half, 2.0), std::nextafter(half, -2.0)})
                if (std::fabs(v) <= 1.0)
                    sample.push_back(v);
        }
        for (double v : sample) {
            std::int32_t q = 0;
            ASSERT_TRUE(coef_q_of(v, q_bits, &q));
            double want = std::nearbyint(std::ldexp(v, q_bits));
            if (want == std::ldexp(1.0, q_bits))
                want -= 1.0;
            if (static_cast<double>(q) != want && ++differences <= 5)
                ADD_FAILURE() << std::hexfloat << v << " Q" << q_bits << ": " << q << " want " << want;
            ++values;
        }
    }
    EXPECT_EQ(differences, 0);
    figures_record("Q integers, Q1 to Q31: %ld doubles, %ld differ from the C library's exact rounding", values,
                   differences);
}

TEST(CoefParseLineReference, MatchesStrtodOnTheAcceptedTextForAMillionLines)
{
    // The rule as a POSIX extended regular expression: leftmost-longest
    // matching takes the whole number.
    regex_t rule;
    ASSERT_EQ(regcomp(&rule, "^[\t\n\v\f\r ]*([+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?)",
                      REG_EXTENDED),
              0);
    regex_t blank;
    ASSERT_EQ(regcomp(&blank, "^[\t\n\v\f\r ]*$", REG_EXTENDED | REG_NOSUB), 0);

    std::mt19937_64 random(1091);
    const long LINES = sweep(1000000);
    size_t numbers = 0;
    size_t mismatches = 0;
    for (long i = 0; i < LINES; ++i) {
        std::string line = random_line(random);
        regmatch_t match[2];
        int want_result;
        double want = 0.0;
        if (regexec(&rule, line.c_str(), 2, match, 0) == 0) {
            want_result = 1;
            std::string accepted = line.substr(match[1].rm_so, match[1].rm_eo - match[1].rm_so);
            want = std::strtod(accepted.c_str(), nullptr);
            ++numbers;
        } else {
            want_result = regexec(&blank, line.c_str(), 0, nullptr, 0) == 0 ? -1 : 0;
        }
        double got = 0.0;
        int result = coef_parse_line(line.c_str(), line.size(), &got);
        if (result != want_result || to_bits(got) != to_bits(want)) {
            if (++mismatches <= 10)
                ADD_FAILURE() << "line \"" << line << "\": got " << result << " " << std::hexfloat << got << ", want "
                              << want_result << " " << want;
        }
    }
    regfree(&rule);
    regfree(&blank);
    EXPECT_EQ(mismatches, 0u);
    EXPECT_GT(numbers, LINES / 2u);
    figures_record("number rule: %ld lines parsed (%zu of them numbers), %zu differ from strtod", LINES, numbers,
                   mismatches);
}

TEST(CoefParseLineReference, MatchesStrtodOnNumbersNextToTheHalvesBetweenDoubles)
{
    // The conversion's one product decides where a number is not within
    // 2^-75 of a unit from the half between two doubles.  The halves,
    // exact in long double, written to 19 and 18 digits fall well inside a
    // hundredth of a unit of them, on either side; each double's own
    // 17 digits are far from every half.  Doubles from every binade, the
    // subnormals and the largest among them.
    std::mt19937_64 random(2029);
    const long DOUBLES = sweep(1000000);
    long mismatches = 0;
    for (long i = 0; i < DOUBLES; ++i) {
        std::uint64_t bits = random() & ~(std::uint64_t{0x7ff} << 52);
        bits |= static_cast<std::uint64_t>(i % 2047) << 52;
        double x;
        std::memcpy(&x, &bits, sizeof x);
        long double half = (static_cast<long double>(x) + std::nextafter(x, HUGE_VAL)) / 2;
        char texts[3][48];
        std::snprintf(texts[0], sizeof texts[0], "%.18Le", half);
        std::snprintf(texts[1], sizeof texts[1], "%.17Le", half);
        std::snprintf(texts[2], sizeof texts[2], "%.16e", x);
        for (const char* text : texts) {
            double got = 0.0;
            double want = std::strtod(text, nullptr);
            if (coef_parse_line(text, std::strlen(text), &got) != COEF_PARSE_NUMBER || to_bits(got) != to_bits(want)) {
                if (++mismatches <= 10)
                    ADD_FAILURE() << text << ": got " << std::hexfloat << got << ", want " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
