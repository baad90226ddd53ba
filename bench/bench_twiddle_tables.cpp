// SPDX-License-Identifier: MIT
// write_twiddle_tables at N = 16384 into null sinks, paired with its two
// essential costs measured alone: the 3*N/4 cosine-and-sine pairs, and the
// value-line writer writing as many values.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "coef_file.h"
#include "paired.h"
#include "trig.h"
#include "twiddle_tables.h"

namespace {

const int N = MAX_FFT_LENGTH;
const int VALUES = 6 * N / 4;  // three angles per position, a cosine and a sine each

// ratio: write_twiddle_tables's time over its parts' time.
void BM_twiddle_tables_vs_its_parts(benchmark::State& state)
{
    CoefWriter* cosine_table = nullptr;
    CoefWriter* sine_table = nullptr;
    coef_create("/dev/null", nullptr, 0, &cosine_table, nullptr);
    coef_create("/dev/null", nullptr, 0, &sine_table, nullptr);
    std::vector<std::int16_t> positions(MAX_POSITION_COUNT);
    fill_position_table(N / 4, positions.data());
    double theta = (TRIG_PI * 2.0) / N;
    const double steps[3] = {theta, theta * 3.0, theta * 2.0};
    // The tables' own values, for the writer alone.
    std::vector<double> values;
    for (int j = 0; j < N / 4; ++j)
        for (double step : steps) {
            double cosine, sine;
            trig_cos_sin(positions[j] * step, &cosine, &sine);
            values.push_back(cosine);
            values.push_back(sine);
        }
    paired_ratio(
        state, VALUES,
        [&] {
            double sum = 0;
            for (int j = 0; j < N / 4; ++j)
                for (double step : steps) {
                    double cosine, sine;
                    trig_cos_sin(positions[j] * step, &cosine, &sine);
                    sum += cosine + sine;
                }
            benchmark::DoNotOptimize(sum);
            for (double v : values)
                coef_write_value(cosine_table, v);
        },
        [&] {
            CoefTableWriter cosines, sines;
            coef_table_begin(&cosines, cosine_table, {"", "c", twiddle_table_lines(N)}, CoefForm{});
            coef_table_begin(&sines, sine_table, {"", "s", twiddle_table_lines(N)}, CoefForm{});
            write_twiddle_tables(N, TRIG_PI, &cosines, &sines);
        });
    coef_close_writer(cosine_table);
    coef_close_writer(sine_table);
}
BENCHMARK(BM_twiddle_tables_vs_its_parts)->Iterations(300);

}  // namespace
