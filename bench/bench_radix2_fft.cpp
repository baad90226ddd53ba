// radix2_fft against FFTW's plan for the same complex in-place transform,
// reported per N*log2(N) (the counter ns_per_n_log2n).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "radix2_fft.h"
#ifdef COEF_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

// The input that each round copies from.  A copy between two addresses that
// are equal modulo 4096 runs several times slower (4K aliasing), and large
// buffers come page-aligned; so the input is placed half a page away from
// the destination, whatever the allocators did.
struct Input {
    std::vector<ComplexSample> buffer;
    const ComplexSample* data;
};

Input random_input(int n, const void* destination)
{
    const int PAGE = 4096;
    std::mt19937_64 random(n);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    Input input{std::vector<ComplexSample>(n + PAGE / sizeof(ComplexSample)), nullptr};
    for (ComplexSample& x : input.buffer)
        x = {value(random), value(random)};
    auto base = reinterpret_cast<std::uintptr_t>(input.buffer.data());
    auto target = reinterpret_cast<std::uintptr_t>(destination);
    std::uintptr_t skew = (target + PAGE / 2 - base) % PAGE;
    input.data = input.buffer.data() + skew / sizeof(ComplexSample);
    return input;
}

// Time per N*log2(N), shown as the counter per_n_log2n in seconds.
void report(benchmark::State& state, int m)
{
    double n_log2n = static_cast<double>(1 << m) * m;
    state.counters["per_n_log2n"] = benchmark::Counter(n_log2n * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_radix2_fft(benchmark::State& state)
{
    int m = static_cast<int>(state.range(0));
    int n = 1 << m;
    std::vector<ComplexSample> data(n);
    Input input = random_input(n, data.data());
    std::memcpy(data.data(), input.data, sizeof(ComplexSample) * n);
    radix2_fft(data.data(), m);  // builds the W array outside the timed loop
    // Each round starts again from the input (repeated transforms would
    // overflow); FFTW's rounds pay for the same copy.
    for (auto _ : state) {
        std::memcpy(data.data(), input.data, sizeof(ComplexSample) * n);
        radix2_fft(data.data(), m);
        benchmark::DoNotOptimize(data.data());
    }
    report(state, m);
}
BENCHMARK(BM_radix2_fft)->DenseRange(6, 14);

#ifdef COEF_BENCH_FFTW
void BM_fftw(benchmark::State& state)
{
    int m = static_cast<int>(state.range(0));
    int n = 1 << m;
    fftw_complex* data = fftw_alloc_complex(n);
    Input input = random_input(n, data);
    fftw_plan plan = fftw_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : state) {
        std::memcpy(data, input.data, sizeof(fftw_complex) * n);
        fftw_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    fftw_destroy_plan(plan);
    fftw_free(data);
    report(state, m);
}
BENCHMARK(BM_fftw)->DenseRange(6, 14);
#endif

}  // namespace
