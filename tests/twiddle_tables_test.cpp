// SPDX-License-Identifier: MIT
#include "twiddle_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "coef_file.h"
#include "count.h"
#include "test_files.h"
#include "test_support.h"
#include "trig.h"

namespace {

// The table that fill_position_table makes for nq, in a buffer of the
// largest capacity marked beyond nq.
const std::int16_t UNTOUCHED = -1;

std::vector<int> positions(int nq, std::vector<std::int16_t>* table = nullptr)
{
    std::vector<std::int16_t> buffer(MAX_POSITION_COUNT + 1, UNTOUCHED);
    fill_position_table(nq, buffer.data());
    if (table != nullptr)
        *table = buffer;
    return std::vector<int>(buffer.begin(), buffer.begin() + (nq > 0 ? nq : 0));
}

TEST(FillPositionTable, CountsWithTheReversedCarry)
{
    struct Case {
        int nq;
        std::vector<int> entries;
    };
    const Case cases[] = {
        {1, {0}},
        {2, {0, 1}},
        {4, {0, 2, 1, 3}},
        {16, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}},
        // Weights 12, 6, 3, 1 instead of powers of two: a cycle of 16.
        {25, {0, 12, 6, 18, 3, 15, 9, 21, 1, 13, 7, 19, 4, 16, 10, 22, 0, 12, 6, 18, 3, 15, 9, 21, 1}},
        // Weights 8, 4, 2, 1 (N = 68).
        {17, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nq);
        EXPECT_EQ(positions(c.nq), c.entries);
    }
}

TEST(FillPositionTable, ReversesTwelveBitsForTheLongestConfiguredLength)
{
    std::vector<int> table = positions(MAX_FFT_LENGTH / 4);
    for (int j = 0; j < MAX_FFT_LENGTH / 4; ++j)
        ASSERT_EQ(table[j], bit_reversed(j, 12)) << j;
}

TEST(FillPositionTable, StaysWithinTheTableForTheLargestLength)
{
    // The largest length in the count range has the most positions: the
    // capacity holds them; every entry lies in 0 .. nq-1 and nothing past
    // entry nq-1 is written.
    const int nq = COUNT_MAX / 4;
    ASSERT_LE(nq, MAX_POSITION_COUNT);
    std::vector<std::int16_t> table;
    positions(nq, &table);
    for (int j = 0; j < nq; ++j)
        ASSERT_TRUE(table[j] >= 0 && table[j] < nq) << j;
    EXPECT_EQ(table[nq], UNTOUCHED);

    // A count of zero or below fills nothing; one above the capacity is
    // refused, in every build.
    for (int count : {0, -1, MAX_POSITION_COUNT + 1}) {
        std::vector<std::int16_t> buffer(MAX_POSITION_COUNT + 1, UNTOUCHED);
        EXPECT_EQ(fill_position_table(count, buffer.data()), count <= MAX_POSITION_COUNT);
        EXPECT_EQ(buffer[0], UNTOUCHED);
    }
}

struct Tables {
    std::string cosines;
    std::string sines;
};

Tables write_tables(int n, TwiddleTablesResult expected = TWIDDLE_TABLES_WRITTEN)
{
    ScratchDir dir;
    CoefWriter* cosine_table = nullptr;
    CoefWriter* sine_table = nullptr;
    EXPECT_EQ(coef_create((dir / "cos.txt").c_str(), nullptr, 0, &cosine_table, nullptr), COEF_OPENED);
    EXPECT_EQ(coef_create((dir / "sin.txt").c_str(), nullptr, 0, &sine_table, nullptr), COEF_OPENED);
    CoefTableWriter cosines, sines;
    EXPECT_EQ(coef_table_begin(&cosines, cosine_table, {"", "cos.txt", twiddle_table_lines(n)}, CoefForm{}),
              COEF_TABLE_WRITTEN);
    EXPECT_EQ(coef_table_begin(&sines, sine_table, {"", "sin.txt", twiddle_table_lines(n)}, CoefForm{}),
              COEF_TABLE_WRITTEN);
    EXPECT_EQ(write_twiddle_tables(n, TRIG_PI, &cosines, &sines), expected);
    coef_table_end(&cosines);
    coef_table_end(&sines);
    EXPECT_TRUE(coef_close_writer(cosine_table));
    EXPECT_TRUE(coef_close_writer(sine_table));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    return Tables{file_read(dir / "cos.txt"), file_read(dir / "sin.txt")};
}

std::string line(const std::string& table, int number)
{
    return table.substr(24 * (number - 1), 24);
}

const std::string ONE = " 1.00000000000000e+000\r\n";
const std::string ZERO = " 0.00000000000000e+000\r\n";

TEST(WriteTwiddleTables, WritesThreeLinesPerPositionInTheirOrder)
{
    struct Expected {
        int line;
        const char* cosine;
        const char* sine;
    };
    struct Case {
        int n;
        int lines;
        std::vector<Expected> expected;
    };
    const Case cases[] = {
        {4, 3, {{1, " 1.00000000000000e+000\r\n", " 0.00000000000000e+000\r\n"},
                {3, " 1.00000000000000e+000\r\n", " 0.00000000000000e+000\r\n"}}},
        // Position 1 is r = 8: pi/4, then 3pi/4, then pi/2, whose cosine is
        // computed, not replaced by 0.
        {64, 48, {{3, " 1.00000000000000e+000\r\n", " 0.00000000000000e+000\r\n"},
                  {4, " 7.07106781186548e-001\r\n", " 7.07106781186547e-001\r\n"},
                  {5, "-7.07106781186547e-001\r\n", " 7.07106781186548e-001\r\n"},
                  {6, " 6.12323399573677e-017\r\n", " 1.00000000000000e+000\r\n"},
                  {7, " 9.23879532511287e-001\r\n", " 3.82683432365090e-001\r\n"},
                  {8, " 3.82683432365090e-001\r\n", " 9.23879532511287e-001\r\n"}}},
        // Not a multiple of four: the positions of 64 with theta = 2pi/66.
        {66, 48, {{4, " 7.23734038105070e-001\r\n", " 6.90079011482112e-001\r\n"}}},
        // nq = 25: position 1 is r = 12, and from position 16 on the
        // positions start again at 0.
        {100, 75, {{4, " 7.28968627421412e-001\r\n", nullptr},
                   {49, " 1.00000000000000e+000\r\n", " 0.00000000000000e+000\r\n"},
                   {52, " 7.28968627421412e-001\r\n", nullptr}}},
        {3, 0, {}},
        {1, 0, {}},
        {-7, 0, {}},
        {-32768, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Tables tables = write_tables(c.n);
        ASSERT_EQ(tables.cosines.size(), 24u * c.lines);
        ASSERT_EQ(tables.sines.size(), 24u * c.lines);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE(e.line);
            EXPECT_EQ(line(tables.cosines, e.line), e.cosine);
            if (e.sine != nullptr) {
                EXPECT_EQ(line(tables.sines, e.line), e.sine);
            }
        }
    }
}

TEST(WriteTwiddleTables, RefusesALengthThatItCannotCompute)
{
    // In every build: 0 would divide by zero, a length beyond the count
    // range overrun the position table.  Nothing is written.
    for (int n : {0, COUNT_MAX + 1, COUNT_MIN - 1}) {
        SCOPED_TRACE(n);
        Tables tables = write_tables(n, TWIDDLE_TABLES_BAD_LENGTH);
        EXPECT_EQ(tables.cosines, "");
        EXPECT_EQ(tables.sines, "");
    }
}

}  // namespace
