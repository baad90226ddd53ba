// SPDX-License-Identifier: MIT
// The correctly rounded cosine-and-sine pair against glibc for the same
// arguments, two ways: its sincos, which computes both at once, and its cos
// and sin called one after the other: angles uniform over [0, 3*pi/2), the
// range of TRIGLIST's tables, and the angles of the largest W array.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "paired.h"
#include "trig.h"

namespace {

std::vector<double> uniform_angles()
{
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> uniform(0.0, 1.5 * TRIG_PI);
    std::vector<double> angles(4096);
    for (double& a : angles)
        a = uniform(random);
    return angles;
}

std::vector<double> w_array_angles()
{
    std::vector<double> angles;
    double delta = TRIG_PI / 8192;
    for (int r = 1; r < 8192; ++r)
        angles.push_back(r * delta);
    return angles;
}

// The C library's two functions called apart: each through a function of
// its own, so that the compiler cannot merge the pair into one sincos.
__attribute__((noinline)) double libm_cos(double a)
{
    return std::cos(a);
}

__attribute__((noinline)) double libm_sin(double a)
{
    return std::sin(a);
}

enum Baseline { SINCOS, COS_THEN_SIN };

void compare(benchmark::State& state, const std::vector<double>& angles, Baseline baseline)
{
    double sink = 0;
    paired_ratio(
        state, static_cast<long>(angles.size()),
        [&] {
            double sum = 0;
            if (baseline == SINCOS) {
                for (double a : angles) {
                    double cosine, sine;
                    sincos(a, &sine, &cosine);
                    sum += cosine + sine;
                }
            } else {
                for (double a : angles)
                    sum += libm_cos(a) + libm_sin(a);
            }
            sink += sum;
        },
        [&] {
            double sum = 0;
            for (double a : angles) {
                double cosine, sine;
                trig_cos_sin(a, &cosine, &sine);
                sum += cosine + sine;
            }
            sink += sum;
        });
    benchmark::DoNotOptimize(sink);
}

// ratio: trig_cos_sin's time over glibc's sincos, or over its cos and its
// sin called apart.
void BM_trig_cos_sin_vs_sincos_uniform(benchmark::State& state)
{
    compare(state, uniform_angles(), SINCOS);
}
BENCHMARK(BM_trig_cos_sin_vs_sincos_uniform)->Iterations(2000);

void BM_trig_cos_sin_vs_cos_and_sin_uniform(benchmark::State& state)
{
    compare(state, uniform_angles(), COS_THEN_SIN);
}
BENCHMARK(BM_trig_cos_sin_vs_cos_and_sin_uniform)->Iterations(2000);

void BM_trig_cos_sin_vs_sincos_w_array(benchmark::State& state)
{
    compare(state, w_array_angles(), SINCOS);
}
BENCHMARK(BM_trig_cos_sin_vs_sincos_w_array)->Iterations(1000);

void BM_trig_cos_sin_vs_cos_and_sin_w_array(benchmark::State& state)
{
    compare(state, w_array_angles(), COS_THEN_SIN);
}
BENCHMARK(BM_trig_cos_sin_vs_cos_and_sin_w_array)->Iterations(1000);

// ratio: the cosines and sines two at a time, in runs of 128 as the table
// and W-array loops take them, over the same arrays filled one angle at a
// time by pair(angle, &cosine, &sine); b_ns is a pair's time in those loops.
// Its rounds span about a second, more than the slow stretches of a second
// or less that this shared machine has often.
template <typename Pair>
void loops_vs(benchmark::State& state, const std::vector<double>& angles, Pair pair)
{
    std::vector<double> cosines(angles.size()), sines(angles.size());
    double sink = 0;
    paired_ratio(
        state, static_cast<long>(angles.size()),
        [&] {
            for (size_t i = 0; i < angles.size(); ++i)
                pair(angles[i], &cosines[i], &sines[i]);
            sink += cosines[angles.size() / 2];
        },
        [&] {
            constexpr size_t RUN = 128;
            for (size_t first = 0; first < angles.size(); first += RUN) {
                size_t count = std::min(RUN, angles.size() - first);
                trig_cos_sin_many(&angles[first], static_cast<int>(count), &cosines[first], &sines[first]);
            }
            sink += cosines[angles.size() / 2];
        });
    benchmark::DoNotOptimize(sink);
}

// Over trig_cos_sin one at a time.
void many_vs_one(benchmark::State& state, const std::vector<double>& angles)
{
    loops_vs(state, angles, [](double a, double* cosine, double* sine) { trig_cos_sin(a, cosine, sine); });
}

// Over glibc's cos and sin called apart, side by side: the pair's time in
// nanoseconds moves with the machine's load for minutes at a time, and
// glibc's with it.
void many_vs_cos_then_sin(benchmark::State& state, const std::vector<double>& angles)
{
    loops_vs(state, angles, [](double a, double* cosine, double* sine) {
        *cosine = libm_cos(a);
        *sine = libm_sin(a);
    });
}

void BM_trig_many_vs_one_at_a_time_uniform(benchmark::State& state)
{
    many_vs_one(state, uniform_angles());
}
BENCHMARK(BM_trig_many_vs_one_at_a_time_uniform)->Iterations(10000);

void BM_trig_many_vs_one_at_a_time_w_array(benchmark::State& state)
{
    many_vs_one(state, w_array_angles());
}
BENCHMARK(BM_trig_many_vs_one_at_a_time_w_array)->Iterations(5000);

void BM_trig_many_vs_cos_and_sin_uniform(benchmark::State& state)
{
    many_vs_cos_then_sin(state, uniform_angles());
}
BENCHMARK(BM_trig_many_vs_cos_and_sin_uniform)->Iterations(10000);

void BM_trig_many_vs_cos_and_sin_w_array(benchmark::State& state)
{
    many_vs_cos_then_sin(state, w_array_angles());
}
BENCHMARK(BM_trig_many_vs_cos_and_sin_w_array)->Iterations(5000);

}  // namespace
