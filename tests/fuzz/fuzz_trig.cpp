// SPDX-License-Identifier: MIT
// Arbitrary doubles of the domain through the correctly rounded cosine and
// sine, against GNU MPFR: every value must be the nearest double, from
// either product of the fast phase and from the slow phase alone.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cpu_features.h"
#include "mpfr_reference.h"
#include "trig.h"
#include "trig_phases.h"

static bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size != sizeof(double))
        return -1;
    double a;
    std::memcpy(&a, data, sizeof a);
    if (!(std::fabs(a) <= TRIG_MAX_ARGUMENT))
        return -1;
    double cosine, sine, want_cosine, want_sine;
    trig_cos_sin(a, &cosine, &sine);
    mpfr_cos_sin_nearest(a, &want_cosine, &want_sine);
    if (!same_bits(cosine, want_cosine) || !same_bits(sine, want_sine))
        std::abort();
    if (std::fabs(a) >= 0x1p-27) {
        // Where the processor has no fused multiply-add both are Dekker's:
        // nothing to compare.
        if (cpu_features().fused_multiply_add) {
            TrigDoubleDouble fused[2], dekker[2];
            trig_fast_phase(a, &fused[0], &fused[1]);
            CpuFeatures no_fused_multiply_add = cpu_features();
            no_fused_multiply_add.fused_multiply_add = false;
            cpu_features_override_for_tests(&no_fused_multiply_add);
            trig_fast_phase(a, &dekker[0], &dekker[1]);
            cpu_features_override_for_tests(nullptr);
            for (int i = 0; i < 2; ++i)
                if (!same_bits(fused[i].hi, dekker[i].hi) || !same_bits(fused[i].lo, dekker[i].lo))
                    std::abort();
        }
        if (!same_bits(trig_slow_phase(a, false, 4, TRIG_SLOW_MAX_LIMBS).value, want_cosine) || !same_bits(trig_slow_phase(a, true, 4, TRIG_SLOW_MAX_LIMBS).value, want_sine))
            std::abort();
    }
    return 0;
}
