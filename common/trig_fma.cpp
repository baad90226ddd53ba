// SPDX-License-Identifier: MIT
// The fast phase with a fused multiply-add for its one exact product,
// compiled with the instruction enabled (-mfma on x86-64; every ARM64
// processor has it) and called only where cpu_features() finds it.  Only
// static code of trig_fast_phase.h is compiled here, so nothing compiled
// for the instruction can stand in for code that the other processors run.

#include "code_placement.h"
#include "trig_fast_phase.h"

#if !defined(__FMA__) && !defined(__aarch64__)
#error "compile this file with the fused multiply-add enabled (-mfma)"
#endif

bool trig_cos_sin_fused(double a, double* cosine, double* sine)
{
    return trig_cos_sin_of<true>(a, cosine, sine);
}

COEF_HOT
bool trig_cos_sin_many_fused(const double* angles, int count, double* cosines, double* sines)
{
    return trig_cos_sin_many_of<true>(angles, count, cosines, sines);
}

void trig_fast_phase_fused(double a, TrigLanes* hi, TrigLanes* lo)
{
    trig_fast_phase_signed<true>(a, hi, lo);
}
