// SPDX-License-Identifier: MIT
#include "cpu_features.h"

#if defined(__x86_64__)

static CpuFeatures ask_the_processor()
{
    // The processor model must be read before the first question, which a
    // caller running before the C++ runtime's own initialization needs.
    __builtin_cpu_init();
    return CpuFeatures{__builtin_cpu_supports("fma") != 0, __builtin_cpu_supports("avx") != 0,
                       __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
                           __builtin_cpu_supports("lzcnt") != 0};
}

const CpuFeatures& cpu_features()
{
    static const CpuFeatures features = ask_the_processor();
    return features;
}

#elif defined(__aarch64__)

// Every ARM64 processor has the fused multiply-add; it has no 256-bit vectors.
const CpuFeatures& cpu_features()
{
    static constexpr CpuFeatures features = {true, false, false};
    return features;
}

#else

const CpuFeatures& cpu_features()
{
    static constexpr CpuFeatures features = {false, false, false};
    return features;
}

#endif
