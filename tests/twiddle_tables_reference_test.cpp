// TRIGLIST's tables against cosines and sines evaluated in long double.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "coef_file.h"
#include "figures.h"
#include "test_files.h"
#include "test_support.h"
#include "reference_line.h"
#include "twiddle_tables.h"

namespace {

// True when line is the rendering of a double within one unit in the last
// place of the exact value; *nearest tells whether it is the nearest one.
bool within_one_ulp(const std::string& line, long double exact, bool* nearest)
{
    double rounded = static_cast<double>(exact);
    *nearest = line == reference_line(rounded);
    return *nearest || line == reference_line(std::nextafter(rounded, -INFINITY)) ||
           line == reference_line(std::nextafter(rounded, INFINITY));
}

TEST(WriteTwiddleTablesReference, EveryValueWithinOneUlpOfLongDouble)
{
    const double pi = std::atan(1.0) * 4.0;
    long lines = 0;
    long off_nearest = 0;
    for (int bits = 4; bits <= 12; ++bits) {
        int nq = 1 << bits;
        int n = 4 * nq;
        SCOPED_TRACE(n);
        ScratchDir dir;
        CoefWriter* cosine_table = nullptr;
        CoefWriter* sine_table = nullptr;
        ASSERT_EQ(coef_create((dir / "c").c_str(), nullptr, &cosine_table), COEF_OPENED);
        ASSERT_EQ(coef_create((dir / "s").c_str(), nullptr, &sine_table), COEF_OPENED);
        write_twiddle_tables(n, pi, cosine_table, sine_table);
        ASSERT_TRUE(coef_close(cosine_table));
        ASSERT_TRUE(coef_close(sine_table));
        std::string cosines = file_read(dir / "c");
        std::string sines = file_read(dir / "s");
        ASSERT_EQ(cosines.size(), 72u * nq);
        ASSERT_EQ(sines.size(), 72u * nq);

        // The angle of each line is a position times a step, in doubles.
        double theta = (pi * 2.0) / n;
        const double steps[3] = {theta, theta * 3.0, theta * 2.0};
        for (int j = 0; j < nq; ++j) {
            double r = bit_reversed(j, bits);
            for (int s = 0; s < 3; ++s) {
                long double angle = r * steps[s];
                int index = 3 * j + s;
                bool nearest = false;
                EXPECT_TRUE(within_one_ulp(cosines.substr(24 * index, 24), std::cos(angle), &nearest))
                    << "cosine line " << index + 1;
                off_nearest += !nearest;
                EXPECT_TRUE(within_one_ulp(sines.substr(24 * index, 24), std::sin(angle), &nearest))
                    << "sine line " << index + 1;
                off_nearest += !nearest;
                lines += 2;
            }
        }
    }
    figures_record("twiddle tables, N = 64 to 16384: %ld values within one ulp of long double, "
                   "%ld of them not the nearest double's rendering",
                   lines, off_nearest);
}

}  // namespace
