// SPDX-License-Identifier: MIT
// TRIGLIST's written tables against the correctly rounded cosines and
// sines of GNU MPFR, line by line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sstream>
#include <vector>

#include "coef_file.h"
#include "figures.h"
#include "mpfr_reference.h"
#include "reference_line.h"
#include "test_files.h"
#include "test_support.h"
#include "trig.h"
#include "twiddle_tables.h"

namespace {

// Both tables for the FFT length n in the form, as the program writes them
// (through the table writer, put in place), into the files c and s.
void write_tables(int n, const CoefForm& form, const std::string& c, const std::string& s)
{
    CoefWriter* cosine_table = nullptr;
    CoefWriter* sine_table = nullptr;
    ASSERT_EQ(coef_create(c.c_str(), nullptr, 0, &cosine_table, nullptr), COEF_OPENED);
    ASSERT_EQ(coef_create(s.c_str(), nullptr, 0, &sine_table, nullptr), COEF_OPENED);
    CoefTableWriter cosines_out, sines_out;
    coef_table_begin(&cosines_out, cosine_table, {"", "c", twiddle_table_lines(n)}, form);
    coef_table_begin(&sines_out, sine_table, {"", "s", twiddle_table_lines(n)}, form);
    ASSERT_EQ(write_twiddle_tables(n, TRIG_PI, &cosines_out, &sines_out), TWIDDLE_TABLES_WRITTEN);
    coef_table_end(&cosines_out);
    coef_table_end(&sines_out);
    ASSERT_TRUE(coef_close_writer(cosine_table));
    ASSERT_TRUE(coef_close_writer(sine_table));
    ASSERT_EQ(coef_commit_outputs(), nullptr);
}

// The angle of each line of the tables for the FFT length n, in line
// order: a position times a step, in doubles, the test's own statement of
// the rows.
std::vector<double> line_angles(int n)
{
    int nq = n / 4;
    std::vector<std::int16_t> positions(MAX_POSITION_COUNT);
    fill_position_table(nq, positions.data());
    double theta = (TRIG_PI * 2.0) / n;
    const double steps[3] = {theta, theta * 3.0, theta * 2.0};
    std::vector<double> angles;
    for (int j = 0; j < nq; ++j)
        for (double step : steps)
            angles.push_back(positions[j] * step);
    return angles;
}

TEST(WriteTwiddleTablesReference, EveryLineIsTheNearestDoublesRendering)
{
    std::vector<int> lengths = {66, 100, 1025, 32767};
    for (int n = 4; n <= 16384; n *= 4)
        lengths.push_back(n);
    long lines = 0;
    long differences = 0;
    for (int n : lengths) {
        SCOPED_TRACE(n);
        ScratchDir dir;
        write_tables(n, CoefForm{}, dir / "c", dir / "s");
        std::string cosines = file_read(dir / "c");
        std::string sines = file_read(dir / "s");
        int nq = n / 4;
        ASSERT_EQ(cosines.size(), 72u * nq);
        ASSERT_EQ(sines.size(), 72u * nq);
        std::vector<double> angles = line_angles(n);
        for (size_t line = 0; line < angles.size(); ++line) {
            double cosine, sine;
            mpfr_cos_sin_nearest(angles[line], &cosine, &sine);
            bool same = cosines.compare(24 * line, 24, reference_line(cosine)) == 0 &&
                        sines.compare(24 * line, 24, reference_line(sine)) == 0;
            if (!same && ++differences <= 5)
                ADD_FAILURE() << "line " << line + 1;
            lines += 2;
        }
    }
    EXPECT_EQ(differences, 0);
    figures_record("twiddle tables, N = 4 to 32767: %ld lines, %ld differ from MPFR's nearest doubles", lines,
                   differences);
}

// The Q integers of both tables for the FFT length n, as the programs write
// them: through the table writer, read back from its lines.
void q_tables(int n, int q_bits, std::vector<std::int32_t>* cosines, std::vector<std::int32_t>* sines)
{
    // One folder for every call, each table a new name in it, removed once
    // read: a folder made and removed for each of the thousands of calls
    // costs more than the tables.
    static ScratchDir dir;
    static long call = 0;
    ++call;
    char names[2][32];
    std::snprintf(names[0], sizeof names[0], "c%ld", call);
    std::snprintf(names[1], sizeof names[1], "s%ld", call);
    const std::string c = dir / names[0];
    const std::string s = dir / names[1];
    write_tables(n, CoefForm{.q_bits = q_bits}, c, s);
    for (auto [name, table] : {std::pair{c, cosines}, std::pair{s, sines}}) {
        std::istringstream lines(file_read(name));
        table->clear();
        for (long long q; lines >> q;)
            table->push_back(static_cast<std::int32_t>(q));
        std::remove(name.c_str());
    }
}

TEST(QTablesReference, EveryIntegerIsTheNearestToTheExactValue)
{
    // The power-of-four lengths and every length from 4 to 1024 in Q15,
    // Q23 and Q31; the edges, Q1 and Q30, at a few lengths.
    struct Run {
        int q_bits;
        std::vector<int> lengths;
    };
    std::vector<int> every;
    for (int n = 4; n <= sweep(1024); ++n)
        every.push_back(n);
    for (int n = 4096; n <= 16384; n *= 4)
        every.push_back(n);
    const Run runs[] = {{15, every}, {23, every}, {31, every}, {1, {4, 64, 1024}}, {30, {64, 1025, 4096}}};
    long values = 0;
    long differences = 0;
    for (const Run& run : runs) {
        for (int n : run.lengths) {
            SCOPED_TRACE(testing::Message() << "Q" << run.q_bits << ", N = " << n);
            int nq = n / 4;
            std::vector<std::int32_t> cosines, sines;
            q_tables(n, run.q_bits, &cosines, &sines);
            ASSERT_EQ(cosines.size(), 3u * nq);
            ASSERT_EQ(sines.size(), 3u * nq);
            std::vector<double> angles = line_angles(n);
            for (size_t line = 0; line < angles.size(); ++line) {
                bool same = cosines[line] == mpfr_q_nearest(angles[line], false, run.q_bits) &&
                            sines[line] == mpfr_q_nearest(angles[line], true, run.q_bits);
                if (!same && ++differences <= 5)
                    ADD_FAILURE() << "line " << line + 1;
                values += 2;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    figures_record("Q tables, Q1 to Q31, N = 4 to 16384: %ld values, %ld differ from MPFR's nearest integers", values,
                   differences);
}

// The float tables of both layouts' radix-4 kind, as the program writes them
// (float lines, read back: 15 digits tell a float apart), against MPFR's
// nearest floats of the exact cosines and sines.
TEST(FloatTablesReference, EveryFloatIsTheNearestToTheExactValue)
{
    std::vector<int> lengths = {100, 1025, 32767};
    for (int n = 4; n <= 16384; n *= 4)
        lengths.push_back(n);
    long values = 0;
    long differences = 0;
    for (int n : lengths) {
        SCOPED_TRACE(n);
        ScratchDir dir;
        write_tables(n, CoefForm{.floats = true}, dir / "c", dir / "s");
        std::istringstream cosines(file_read(dir / "c"));
        std::istringstream sines(file_read(dir / "s"));
        std::vector<double> angles = line_angles(n);
        for (size_t line = 0; line < angles.size(); ++line) {
            double c = 0.0, s = 0.0;
            ASSERT_TRUE(cosines >> c);
            ASSERT_TRUE(sines >> s);
            bool same = static_cast<float>(c) == mpfr_float_nearest(angles[line], false) &&
                        static_cast<float>(s) == mpfr_float_nearest(angles[line], true);
            if (!same && ++differences <= 5)
                ADD_FAILURE() << "line " << line + 1;
            values += 2;
        }
    }
    EXPECT_EQ(differences, 0);
    figures_record("float tables, N = 4 to 32767: %ld values, %ld differ from MPFR's nearest floats", values,
                   differences);
}

// The side of the exact value for the float test below: the angle and
// which function.
struct FloatAngle {
    double angle;
    bool sine;
};

int float_angle_side(const void* context, std::size_t, double d)
{
    const FloatAngle* a = static_cast<const FloatAngle*>(context);
    return trig_side_of(a->angle, a->sine, d);
}

TEST(FloatTablesReference, DecidesTheHalfwayCasesByTheExactValue)
{
    // Angles whose cosine or sine rounds to a double that lies exactly
    // halfway between two floats, found near the inverse of each midpoint,
    // as the Q cases below are; the table writer, given the side that
    // TRIGLIST gives it, must round them to MPFR's nearest float.
    long cases = 0;
    long naive_wrong = 0;
    ScratchDir dir;
    for (int e = 1; e <= 20; ++e) {
        for (long i = 1; i < 40; ++i) {
            float f = std::ldexp(1.0f, -e) * (1.0f + static_cast<float>(i) * 0x1p-12f);
            double midpoint = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f))) / 2;
            for (bool sine : {false, true}) {
                double a = sine ? std::asin(midpoint) : std::acos(midpoint);
                for (int step = -300; step <= 300; ++step) {
                    double b = a + step * std::ldexp(1.0, std::ilogb(a) - 52);
                    double d = sine ? trig_sin(b) : trig_cos(b);
                    if (d != midpoint)
                        continue;
                    const FloatAngle angle = {b, sine};
                    const CoefSides sides = {float_angle_side, &angle};
                    CoefWriter* writer = nullptr;
                    ASSERT_EQ(coef_create((dir / "f").c_str(), nullptr, 0, &writer, nullptr), COEF_OPENED);
                    CoefTableWriter out;
                    coef_table_begin(&out, writer, {"", "f", 1}, CoefForm{.floats = true});
                    ASSERT_EQ(coef_table_add(&out, &d, 1, 1, &sides), COEF_TABLE_WRITTEN);
                    coef_table_end(&out);
                    ASSERT_TRUE(coef_close_writer(writer));
                    ASSERT_EQ(coef_commit_outputs(), nullptr);
                    double written = std::stod(file_read(dir / "f"));
                    float want = mpfr_float_nearest(b, sine);
                    EXPECT_EQ(static_cast<float>(written), want) << std::hexfloat << b << (sine ? " sin" : " cos");
                    naive_wrong += static_cast<float>(d) != want;
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(cases, 50);
    EXPECT_GT(naive_wrong, 5);
    figures_record("float halfway cases: %ld angles whose double is a float midpoint, all decided by the exact "
                   "value (rounding the double gets %ld wrong)",
                   cases, naive_wrong);
}

TEST(QTablesReference, DecidesTheHalfwayCasesByTheExactValue)
{
    // Angles whose cosine or sine rounds to a double that lies exactly
    // halfway between two Q integers: found near the inverse of each
    // midpoint, among a few hundred doubles around it (the test's own
    // libm only points where to look).  There rounding the double, ties to
    // even, is right for about half of them; the exact value's side must
    // be right for all.
    long cases = 0;
    long naive_wrong = 0;
    for (int q_bits : {1, 2, 3, 8, 15, 23, 31}) {
        double unit = std::ldexp(1.0, -q_bits);
        for (long k = 1; k < (1L << q_bits) && k < 400; k += (q_bits > 8 ? 37 : 1)) {
            double midpoint = (static_cast<double>(k) + 0.5) * unit;
            if (midpoint >= 1.0)
                continue;
            for (bool sine : {false, true}) {
                double a = sine ? std::asin(midpoint) : std::acos(midpoint);
                for (int step = -300; step <= 300; ++step) {
                    double b = a + step * std::ldexp(1.0, std::ilogb(a) - 52);
                    double d = sine ? trig_sin(b) : trig_cos(b);
                    if (d != midpoint)
                        continue;
                    // The tables' rule: the exact value's side, where the
                    // double is a midpoint.
                    std::int32_t q = 0;
                    ASSERT_TRUE(coef_q_halfway(d, q_bits));
                    ASSERT_TRUE(coef_q_of_side(d, q_bits, trig_side_of(b, sine, d), &q));
                    long long want = mpfr_q_nearest(b, sine, q_bits);
                    EXPECT_EQ(q, want) << std::hexfloat << b << (sine ? " sin" : " cos") << ", Q" << q_bits;
                    std::int32_t naive = 0;
                    coef_q_of(d, q_bits, &naive);
                    naive_wrong += naive != want;
                    ++cases;
                }
            }
        }
    }
    EXPECT_GT(cases, 100);
    EXPECT_GT(naive_wrong, 10);
    figures_record("Q halfway cases: %ld angles whose double is a Q midpoint, all decided by the exact value "
                   "(rounding the double gets %ld wrong)",
                   cases, naive_wrong);
}

}  // namespace
