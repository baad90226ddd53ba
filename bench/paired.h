// SPDX-License-Identifier: MIT
// Paired measurements: two pieces of work timed alternately, A B A B ...,
// in one run, and the median of the per-pair ratios B/A.  On a shared,
// noisy machine a ratio of neighbours is what stays put.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// The median of the values (the upper one of an even count).
template <typename T>
double median(std::vector<T> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return static_cast<double>(values[values.size() / 2]);
}

// Runs a then b once per benchmark iteration, each timed on its own, and
// reports the median of the ratios b/a as the counter "ratio" (and the
// medians of each as a_ns and b_ns per item).
template <typename A, typename B>
void paired_ratio(benchmark::State& state, long items, A a, B b)
{
    std::vector<double> ratios, a_times, b_times;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        a();
        auto t1 = std::chrono::steady_clock::now();
        b();
        auto t2 = std::chrono::steady_clock::now();
        double a_seconds = std::chrono::duration<double>(t1 - t0).count();
        double b_seconds = std::chrono::duration<double>(t2 - t1).count();
        a_times.push_back(a_seconds);
        b_times.push_back(b_seconds);
        ratios.push_back(b_seconds / a_seconds);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["a_ns"] = median(a_times) * 1e9 / items;
    state.counters["b_ns"] = median(b_times) * 1e9 / items;
}
