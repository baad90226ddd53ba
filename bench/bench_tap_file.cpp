// SPDX-License-Identifier: MIT
// Reading a tap file: one pass over 5000 lines of 17-digit taps (CR LF),
// as xfercoef's one pass over its tap file makes it, per line.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coef_file.h"
#include "paired.h"
#include "tap_file.h"

namespace {

const char* tap_file_path()
{
    static const std::string path = [] {
        std::string name = "/tmp/coef_bench_taps.txt";
        std::FILE* file = std::fopen(name.c_str(), "wb");
        for (int i = 0; i < 5000; ++i)
            std::fprintf(file, "%.17g\r\n", std::sin(0.001 * i) / (i + 1));
        std::fclose(file);
        return name;
    }();
    return path.c_str();
}

// The lines alone: coef_read_line.
void BM_tap_file_read_lines(benchmark::State& state)
{
    CoefReader* reader = nullptr;
    coef_open(tap_file_path(), &reader);
    char line[COEF_LINE_BUFFER_SIZE];
    long lines = 0;
    for (auto _ : state) {
        coef_rewind(reader);
        std::size_t length;
        while (coef_read_line(reader, line, &length) == COEF_READ_LINE)
            ++lines;
        benchmark::DoNotOptimize(line);
    }
    coef_close_reader(reader);
    state.SetItemsProcessed(lines);
}
BENCHMARK(BM_tap_file_read_lines);

// The pass as xfercoef makes it, paired round by round with glibc's strtod
// converting each of the same lines once, from memory.  b_ns, the median
// of the pass's rounds per tap, is the figure with a goal; ratio
// shows it side by side, since the time a tap moves with the machine's load
// and strtod's with it.  The rounds span some 3 seconds, more than the slow
// stretches of a second or less that this shared machine has often.
void BM_tap_file_one_pass(benchmark::State& state)
{
    std::string text;
    std::FILE* file = std::fopen(tap_file_path(), "rb");
    for (int c; file != nullptr && (c = std::fgetc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    if (file == nullptr || text.empty())
        std::abort();
    std::fclose(file);
    CoefReader* reader = nullptr;
    coef_open(tap_file_path(), &reader);
    std::vector<double> taps(MAX_TAP_COUNT);
    TapCount count;
    double sink = 0;
    paired_ratio(
        state, 5000,
        [&] {
            const char* line = text.c_str();
            for (int i = 0; i < 5000 && line != nullptr; ++i) {
                char* end;
                sink += std::strtod(line, &end);
                line = std::strchr(end, '\n');
                if (line != nullptr)
                    ++line;
            }
        },
        [&] {
            coef_rewind(reader);
            tap_file_read_lines(reader, &count, taps.data());
            benchmark::DoNotOptimize(count.tap_count);
            benchmark::ClobberMemory();
        });
    coef_close_reader(reader);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_tap_file_one_pass)->Iterations(3000);

}  // namespace
