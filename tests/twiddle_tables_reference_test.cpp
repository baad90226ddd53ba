// SPDX-License-Identifier: MIT
// TRIGLIST's written tables against the correctly rounded cosines and
// sines of GNU MPFR, line by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coef_file.h"
#include "figures.h"
#include "mpfr_reference.h"
#include "reference_line.h"
#include "test_files.h"
#include "trig.h"
#include "twiddle_tables.h"

namespace {

TEST(WriteTwiddleTablesReference, EveryLineIsTheNearestDoublesRendering)
{
    std::vector<int> lengths = {66, 100, 1025, 32767};
    for (int n = 4; n <= 16384; n *= 4)
        lengths.push_back(n);
    long lines = 0;
    long differences = 0;
    std::vector<std::int16_t> positions(MAX_POSITION_COUNT);
    for (int n : lengths) {
        SCOPED_TRACE(n);
        ScratchDir dir;
        CoefWriter* cosine_table = nullptr;
        CoefWriter* sine_table = nullptr;
        ASSERT_EQ(coef_create((dir / "c").c_str(), nullptr, 0, &cosine_table, nullptr), COEF_OPENED);
        ASSERT_EQ(coef_create((dir / "s").c_str(), nullptr, 0, &sine_table, nullptr), COEF_OPENED);
        write_twiddle_tables(n, TRIG_PI, cosine_table, sine_table);
        ASSERT_TRUE(coef_close_writer(cosine_table));
        ASSERT_TRUE(coef_close_writer(sine_table));
        ASSERT_EQ(coef_commit_outputs(), nullptr);
        std::string cosines = file_read(dir / "c");
        std::string sines = file_read(dir / "s");
        int nq = n / 4;
        ASSERT_EQ(cosines.size(), 72u * nq);
        ASSERT_EQ(sines.size(), 72u * nq);

        // The angle of each line: a position times a step, in doubles.
        fill_position_table(nq, positions.data());
        double theta = (TRIG_PI * 2.0) / n;
        const double steps[3] = {theta, theta * 3.0, theta * 2.0};
        for (int j = 0; j < nq; ++j) {
            for (int s = 0; s < 3; ++s) {
                double cosine, sine;
                mpfr_cos_sin_nearest(positions[j] * steps[s], &cosine, &sine);
                size_t at = 24 * (3 * j + s);
                bool same = cosines.compare(at, 24, reference_line(cosine)) == 0 &&
                            sines.compare(at, 24, reference_line(sine)) == 0;
                if (!same && ++differences <= 5)
                    ADD_FAILURE() << "line " << 3 * j + s + 1;
                lines += 2;
            }
        }
    }
    EXPECT_EQ(differences, 0);
    figures_record("twiddle tables, N = 4 to 32767: %ld lines, %ld differ from MPFR's nearest doubles", lines,
                   differences);
}

}  // namespace
