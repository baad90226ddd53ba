// write_twiddle_tables at N = 16384 into null sinks, against its two
// essential costs measured alone: the 6*N/4 cos and sin calls, and the
// value-line writer rendering as many values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "coef_file.h"
#include "twiddle_tables.h"

namespace {

const int N = MAX_FFT_LENGTH;
const int VALUES = 6 * N / 4;  // three angles per position, a cosine and a sine each

void BM_twiddle_tables(benchmark::State& state)
{
    const double pi = std::atan(1.0) * 4.0;
    CoefWriter* cosine_table = nullptr;
    CoefWriter* sine_table = nullptr;
    coef_create("/dev/null", nullptr, &cosine_table);
    coef_create("/dev/null", nullptr, &sine_table);
    for (auto _ : state)
        write_twiddle_tables(N, pi, cosine_table, sine_table);
    coef_close(cosine_table);
    coef_close(sine_table);
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_twiddle_tables);

// The same angles as the tables, cos and sin of each.
void BM_twiddle_tables_cos_sin_alone(benchmark::State& state)
{
    const double pi = std::atan(1.0) * 4.0;
    double theta = (pi * 2.0) / N;
    const double steps[3] = {theta, theta * 3.0, theta * 2.0};
    std::int16_t positions[MAX_POSITION_COUNT];
    fill_position_table(N / 4, positions);
    for (auto _ : state) {
        for (int j = 0; j < N / 4; ++j) {
            for (double step : steps) {
                double angle = positions[j] * step;
                benchmark::DoNotOptimize(std::cos(angle));
                benchmark::DoNotOptimize(std::sin(angle));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_twiddle_tables_cos_sin_alone);

// The writer rendering as many values of the same kind into a null sink.
void BM_twiddle_tables_writer_alone(benchmark::State& state)
{
    std::vector<double> values(VALUES);
    for (int i = 0; i < VALUES; ++i)
        values[i] = std::cos(i * 0.001);
    CoefWriter* sink = nullptr;
    coef_create("/dev/null", nullptr, &sink);
    for (auto _ : state)
        for (double v : values)
            coef_write_value(sink, v);
    coef_close(sink);
    state.SetItemsProcessed(state.iterations() * VALUES);
}
BENCHMARK(BM_twiddle_tables_writer_alone);

}  // namespace
