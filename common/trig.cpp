// SPDX-License-Identifier: MIT
// Correctly rounded cosine and sine on |a| <= TRIG_MAX_ARGUMENT.
//
// A fast phase (trig_fast_phase.h) computes cos a and sin a as
// double-doubles within a certified relative error; a rounding test tells
// whether that error can change the nearest double; when it can, a slow
// phase (trig_slow_phase.cpp) computes the value again in fixed-point
// arithmetic of growing precision, carrying a bound on its own error, until
// the rounding is decided.  This file holds the fast phase with Dekker's
// product and chooses, on each call, between it and the fused
// multiply-add's (trig_fma.cpp) by what cpu_features() says the processor
// has.

#include "trig.h"

#include "code_placement.h"
#include "cpu_features.h"
#include "trig_fast_phase.h"
#include "trig_phases.h"

bool trig_cos_sin_dekker(double a, double* cosine, double* sine)
{
    return trig_cos_sin_of<false>(a, cosine, sine);
}

bool trig_cos_sin_many_dekker(const double* angles, int count, double* cosines, double* sines)
{
    return trig_cos_sin_many_of<false>(angles, count, cosines, sines);
}

void trig_fast_phase_dekker(double a, TrigLanes* hi, TrigLanes* lo)
{
    trig_fast_phase_signed<false>(a, hi, lo);
}

#ifndef TRIG_HAS_FMA_UNIT
// No fused multiply-add on this architecture: cpu_features() never offers
// it, and these are never called.
bool trig_cos_sin_fused(double a, double* cosine, double* sine)
{
    return trig_cos_sin_dekker(a, cosine, sine);
}

COEF_HOT
bool trig_cos_sin_many_fused(const double* angles, int count, double* cosines, double* sines)
{
    return trig_cos_sin_many_dekker(angles, count, cosines, sines);
}

void trig_fast_phase_fused(double a, TrigLanes* hi, TrigLanes* lo)
{
    trig_fast_phase_dekker(a, hi, lo);
}
#endif

void trig_fast_phase(double a, TrigDoubleDouble* cosine, TrigDoubleDouble* sine)
{
    TrigLanes hi, lo;
    if (cpu_features().fused_multiply_add)
        trig_fast_phase_fused(a, &hi, &lo);
    else
        trig_fast_phase_dekker(a, &hi, &lo);
    *sine = TrigDoubleDouble{hi[0], lo[0]};
    *cosine = TrigDoubleDouble{hi[1], lo[1]};
}

bool trig_cos_sin(double a, double* cosine, double* sine)
{
    if (cpu_features().fused_multiply_add)
        return trig_cos_sin_fused(a, cosine, sine);
    return trig_cos_sin_dekker(a, cosine, sine);
}

COEF_HOT
bool trig_cos_sin_many(const double* angles, int count, double* cosines, double* sines)
{
    if (cpu_features().fused_multiply_add)
        return trig_cos_sin_many_fused(angles, count, cosines, sines);
    return trig_cos_sin_many_dekker(angles, count, cosines, sines);
}

double trig_cos(double a)
{
    double cosine;
    trig_cos_sin(a, &cosine, nullptr);
    return cosine;
}

double trig_sin(double a)
{
    double sine;
    trig_cos_sin(a, nullptr, &sine);
    return sine;
}

int trig_side_of(double a, bool sine, double value)
{
    return trig_slow_phase_side(a, sine, value);
}
