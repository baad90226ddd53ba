// SPDX-License-Identifier: MIT
// write_twiddle_tables at N = 16384 into null sinks, paired with its two
// essential costs measured alone: the 3*N/4 cosine-and-sine pairs, and the
// value-line writer writing as many values.  And both 16384-point tables in
// each form and layout, whole, into null sinks: each takes a few
// milliseconds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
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

// The forms, by the benchmark's first argument; the second is 1 for the
// natural layout.
const CoefForm FORMS[] = {
    {},
    {.q_bits = 15},
    {.q_bits = 31, .hex = true},
    {.floats = true},
    {.c_array = true},
    {.q_bits = 15, .c_array = true},
    {.q_bits = 23, .assembler = COEF_ASSEMBLER_DC},
    {.assembler = COEF_ASSEMBLER_GAS},
    {.floats = true, .assembler = COEF_ASSEMBLER_GAS},
};
const char* const FORM_NAMES[] = {"text", "q15", "q31 hex", "float", "C doubles", "C q15", "dc q23", "gas doubles",
                                  "gas floats"};

void BM_tables_in_each_form(benchmark::State& state)
{
    const CoefForm& form = FORMS[state.range(0)];
    bool natural = state.range(1) != 0;
    std::size_t lines = natural ? static_cast<std::size_t>(N) : twiddle_table_lines(N);
    state.SetLabel(std::string(FORM_NAMES[state.range(0)]) + (natural ? ", natural" : ", radix-4"));
    for (auto _ : state) {
        CoefWriter* cosine_table = nullptr;
        CoefWriter* sine_table = nullptr;
        coef_create("/dev/null", nullptr, 0, &cosine_table, nullptr);
        coef_create("/dev/null", nullptr, 0, &sine_table, nullptr);
        CoefTableWriter cosines, sines;
        coef_table_begin(&cosines, cosine_table, {"cosine table", "c.h", lines}, form);
        coef_table_begin(&sines, sine_table, {"sine table", "s.h", lines}, form);
        if (natural)
            write_natural_tables(N, &cosines, &sines);
        else
            write_twiddle_tables(N, TRIG_PI, &cosines, &sines);
        coef_table_end(&cosines);
        coef_table_end(&sines);
        coef_close_writer(cosine_table);
        coef_close_writer(sine_table);
    }
    coef_discard_outputs();
}
BENCHMARK(BM_tables_in_each_form)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
