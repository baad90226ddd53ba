// SPDX-License-Identifier: MIT
#include "cpu_features.h"

#include <cstddef>  // on glibc, defines __GLIBC__ and __GLIBC_MINOR__

#include "code_placement.h"

#if defined(__x86_64__) && defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
// The header is C; clang's C++ lacks the _Bool that GCC's accepts.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif

// The C library has asked the processor (and the system, for the vector
// state) before the program's first instruction: its answers cost nothing,
// where each question of the processor's own costs a trip to the
// hypervisor on a virtual machine.  Active means usable here.
COEF_HOT
static CpuFeatures ask_the_processor()
{
    return CpuFeatures{CPU_FEATURE_ACTIVE(FMA), true, CPU_FEATURE_ACTIVE(AVX),
                       CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(LZCNT)};
}

static const CpuFeatures& processor_features()
{
    static const CpuFeatures features = ask_the_processor();
    return features;
}

#elif defined(__x86_64__)

COEF_HOT
static CpuFeatures ask_the_processor()
{
    // The processor model must be read before the first question, which a
    // caller running before the C++ runtime's own initialization needs.
    __builtin_cpu_init();
    return CpuFeatures{__builtin_cpu_supports("fma") != 0, true, __builtin_cpu_supports("avx") != 0,
                       __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
                           __builtin_cpu_supports("lzcnt") != 0};
}

static const CpuFeatures& processor_features()
{
    static const CpuFeatures features = ask_the_processor();
    return features;
}

#elif defined(__aarch64__)

// Every ARM64 processor has the fused multiply-add; it has no 256-bit vectors.
static const CpuFeatures& processor_features()
{
    static constexpr CpuFeatures features = {true, false, false, false};
    return features;
}

#else

static const CpuFeatures& processor_features()
{
    static constexpr CpuFeatures features = {false, false, false, false};
    return features;
}

#endif

// The override, for tests: set from one thread before the calls it
// concerns.
static CpuFeatures overriding = {};
static bool overridden = false;

COEF_HOT
const CpuFeatures& cpu_features()
{
    return overridden ? overriding : processor_features();
}

void cpu_features_override_for_tests(const CpuFeatures* features)
{
    overridden = features != nullptr;
    if (features != nullptr) {
        const CpuFeatures& processor = processor_features();
        overriding = CpuFeatures{features->fused_multiply_add && processor.fused_multiply_add,
                                 features->sse2 && processor.sse2, features->avx && processor.avx,
                                 features->avx2 && processor.avx2};
    }
}
