// SPDX-License-Identifier: MIT
// The line renderer against rendering through snprintf("%22.14e") with the
// exponent rewritten to three digits, paired round by round; and the whole
// value-line writer into /dev/null.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "coef_file.h"
#include "cpu_features.h"
#include "paired.h"
#include "radix2_fft.h"
#include "trig.h"
#include "twiddle_tables.h"

namespace {

// The values that the programs write: the spectrum of the benchmarks'
// 5000-tap low-pass at 16384 points (both parts), and triglist's tables
// at 16384.
const std::vector<double>& sample_values()
{
    static const std::vector<double> values = [] {
        std::vector<ComplexSample> data(16384, ComplexSample{0.0, 0.0});
        for (int i = 0; i < 5000; ++i) {
            double t = i - 2499.5;
            double window = 0.54 - 0.46 * std::cos(2 * M_PI * i / 4999);
            data[i].re = 0.1 * std::sin(0.1 * M_PI * t) / (M_PI * t) * window;
        }
        if (radix2_fft(data.data(), 14) != RADIX2_DONE)
            std::abort();
        std::vector<double> v;
        for (const ComplexSample& x : data) {
            v.push_back(x.re);
            v.push_back(x.im);
        }
        std::vector<std::int16_t> positions(4096);
        fill_position_table(4096, positions.data());
        double theta = TRIG_PI * 2.0 / 16384;
        for (std::int16_t r : positions)
            for (double step : {theta, theta * 3.0, theta * 2.0}) {
                double cosine, sine;
                trig_cos_sin(r * step, &cosine, &sine);
                v.push_back(cosine);
                v.push_back(sine);
            }
        return v;
    }();
    return values;
}

// The baseline: the C library's formatter, then the exponent widened to
// three digits in place.
void baseline_render_line(double value, char line[COEF_LINE_BYTES])
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "%22.14e", value == 0.0 ? 0.0 : value);
    char* exponent = text + length - 2;
    if (exponent[-1] == '+' || exponent[-1] == '-') {
        // two exponent digits: drop one leading space, insert a zero
        std::memmove(text, text + 1, exponent - text - 1);
        exponent[-2] = exponent[-1];
        exponent[-1] = '0';
    }
    std::memcpy(line, text, COEF_FIELD_WIDTH);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}

// ratio: the line renderer's time over the snprintf baseline's (its
// inverse is how many times the baseline's rate it renders at), rendering
// lines straight into a block as the writer does.
void BM_line_renderer_vs_snprintf(benchmark::State& state)
{
    const std::vector<double>& values = sample_values();
    std::vector<char> block(values.size() * COEF_LINE_BYTES);
    paired_ratio(
        state, static_cast<long>(values.size()),
        [&] {
            char* out = block.data();
            for (double v : values) {
                baseline_render_line(v, out);
                out += COEF_LINE_BYTES;
            }
            benchmark::DoNotOptimize(block.data());
        },
        [&] {
            coef_render_lines(values.data(), values.size(), 1, block.data());
            benchmark::DoNotOptimize(block.data());
        });
}
BENCHMARK(BM_line_renderer_vs_snprintf)->Iterations(100);

// ratio: the portable renderer's time over the fastest one's on this
// processor (1 where they are one).
void BM_line_renderer_portable_vs_best(benchmark::State& state)
{
    const std::vector<double>& values = sample_values();
    std::vector<char> block(values.size() * COEF_LINE_BYTES);
    const CpuFeatures nothing = {};
    paired_ratio(
        state, static_cast<long>(values.size()),
        [&] {
            coef_render_lines(values.data(), values.size(), 1, block.data());
            benchmark::DoNotOptimize(block.data());
        },
        [&] {
            cpu_features_override_for_tests(&nothing);
            coef_render_lines(values.data(), values.size(), 1, block.data());
            cpu_features_override_for_tests(nullptr);
            benchmark::DoNotOptimize(block.data());
        });
}
BENCHMARK(BM_line_renderer_portable_vs_best)->Iterations(300);

// The value-line writer, rendering and its 64 KiB blocks, into /dev/null.
void BM_value_line_writer_to_file(benchmark::State& state)
{
    const std::vector<double>& values = sample_values();
    CoefWriter* writer = nullptr;
    coef_create("/dev/null", nullptr, 0, &writer, nullptr);
    for (auto _ : state)
        coef_write_values(writer, values.data(), values.size(), 1);
    coef_close_writer(writer);
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_value_line_writer_to_file);

}  // namespace
