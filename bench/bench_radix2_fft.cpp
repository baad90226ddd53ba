// SPDX-License-Identifier: MIT
// radix2_fft against FFTW's plan for the same complex in-place transform
// (FFTW_ESTIMATE), paired round by round; and the first call's costs, the
// W array built and the pages touched, on their own.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "paired.h"
#include "cpu_features.h"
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

// The array to transform, on a 32-byte boundary as xfercoef places it
// (FFTW's own allocation aligns its array too).
struct Points {
    std::vector<ComplexSample> storage;
    ComplexSample* data;
};

Points aligned_points(int n)
{
    Points points{std::vector<ComplexSample>(n + 2), nullptr};
    void* start = points.storage.data();
    std::size_t space = sizeof(ComplexSample) * points.storage.size();
    points.data = static_cast<ComplexSample*>(std::align(32, sizeof(ComplexSample) * n, start, space));
    return points;
}

#ifdef COEF_BENCH_FFTW
// ratio: radix2_fft's time over FFTW's, each round starting again from the
// input (repeated transforms would overflow); both pay for the same copy.
void BM_radix2_fft_vs_fftw(benchmark::State& state)
{
    int m = static_cast<int>(state.range(0));
    int n = 1 << m;
    Points points = aligned_points(n);
    ComplexSample* data = points.data;
    Input input = random_input(n, data);
    fftw_complex* peer = fftw_alloc_complex(n);
    Input peer_input = random_input(n, peer);
    fftw_plan plan = fftw_plan_dft_1d(n, peer, peer, FFTW_FORWARD, FFTW_ESTIMATE);
    std::memcpy(data, input.data, sizeof(ComplexSample) * n);
    radix2_fft(data, m);  // builds the W array before the rounds
    paired_ratio(
        state, n,
        [&] {
            std::memcpy(peer, peer_input.data, sizeof(fftw_complex) * n);
            fftw_execute(plan);
            benchmark::DoNotOptimize(peer);
        },
        [&] {
            std::memcpy(data, input.data, sizeof(ComplexSample) * n);
            radix2_fft(data, m);
            benchmark::DoNotOptimize(data);
        });
    fftw_destroy_plan(plan);
    fftw_free(peer);
}
BENCHMARK(BM_radix2_fft_vs_fftw)->DenseRange(6, 14)->Iterations(3000);
#endif

// ratio: the 256-bit butterflies' time over the 128-bit ones'.
void BM_radix2_fft_wide_vs_narrow(benchmark::State& state)
{
    int m = static_cast<int>(state.range(0));
    int n = 1 << m;
    Points points = aligned_points(n);
    ComplexSample* data = points.data;
    Input input = random_input(n, data);
    radix2_fft(data, m);
    const CpuFeatures processor = cpu_features();
    CpuFeatures narrow = processor;
    narrow.avx = false;
    auto run = [&](bool wide) {
        cpu_features_override_for_tests(wide ? &processor : &narrow);
        std::memcpy(data, input.data, sizeof(ComplexSample) * n);
        radix2_fft(data, m);
        benchmark::DoNotOptimize(data);
    };
    paired_ratio(state, n, [&] { run(false); }, [&] { run(true); });
    cpu_features_override_for_tests(nullptr);
}
BENCHMARK(BM_radix2_fft_wide_vs_narrow)->Arg(10)->Arg(14)->Iterations(2000);

// The first call of a run, as xfercoef makes it: a fresh zeroed array of
// 16384 entries, the W array built, the transform.  Time per entry.
void BM_radix2_fft_first_call(benchmark::State& state)
{
    const int m = 14;
    const int n = 1 << m;
    for (auto _ : state) {
        radix2_fft_release();
        auto* data = static_cast<ComplexSample*>(std::calloc(n, sizeof(ComplexSample)));
        for (int j = 0; j < 5000; ++j)
            data[j].re = 1.0 / (j + 1);
        radix2_fft(data, m);
        benchmark::DoNotOptimize(data);
        std::free(data);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_radix2_fft_first_call)->Unit(benchmark::kMicrosecond);

}  // namespace
