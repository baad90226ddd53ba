// SPDX-License-Identifier: MIT
// The line renderer against rendering through snprintf("%22.14e") with the
// exponent rewritten to three digits, paired round by round; and the whole
// value-line writer into /dev/null.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "coef_file.h"
#include "paired.h"

namespace {

// Values like the ones the programs write: transform results and
// trigonometric values over many binades, both signs.
const std::vector<double>& sample_values()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 random(5);
        std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
        std::uniform_int_distribution<int> exponent(-30, 30);
        std::vector<double> v(4096);
        for (double& x : v)
            x = std::ldexp(mantissa(random), exponent(random));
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
// inverse is how many times the baseline's rate it renders at).
void BM_line_renderer_vs_snprintf(benchmark::State& state)
{
    const std::vector<double>& values = sample_values();
    char line[COEF_LINE_BYTES];
    paired_ratio(
        state, static_cast<long>(values.size()),
        [&] {
            for (double v : values) {
                baseline_render_line(v, line);
                benchmark::DoNotOptimize(line);
            }
        },
        [&] {
            for (double v : values) {
                coef_render_line(v, line);
                benchmark::DoNotOptimize(line);
            }
        });
}
BENCHMARK(BM_line_renderer_vs_snprintf)->Iterations(300);

// The value-line writer, rendering and its 64 KiB blocks, into /dev/null.
void BM_value_line_writer_to_file(benchmark::State& state)
{
    const std::vector<double>& values = sample_values();
    CoefWriter* writer = nullptr;
    coef_create("/dev/null", nullptr, 0, &writer, nullptr);
    for (auto _ : state)
        for (double v : values)
            coef_write_value(writer, v);
    coef_close_writer(writer);
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_value_line_writer_to_file);

}  // namespace
