// The correctly rounded cosine-and-sine pair against the C library's cos
// plus sin for the same arguments: angles uniform over [0, 3*pi/2), the
// range of TRIGLIST's tables, and the angles of the largest W array.

#include <benchmark/benchmark.h>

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

void compare(benchmark::State& state, const std::vector<double>& angles)
{
    double sink = 0;
    paired_ratio(
        state, static_cast<long>(angles.size()),
        [&] {
            double sum = 0;
            for (double a : angles)
                sum += std::cos(a) + std::sin(a);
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

// ratio: trig_cos_sin's time over the C library's cos plus sin.
void BM_trig_cos_sin_vs_libm_uniform(benchmark::State& state)
{
    compare(state, uniform_angles());
}
BENCHMARK(BM_trig_cos_sin_vs_libm_uniform)->Iterations(2000);

void BM_trig_cos_sin_vs_libm_w_array(benchmark::State& state)
{
    compare(state, w_array_angles());
}
BENCHMARK(BM_trig_cos_sin_vs_libm_w_array)->Iterations(1000);

}  // namespace
