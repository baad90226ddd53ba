// Cosines and sines of the project's own, correctly rounded: for every
// double a with |a| <= TRIG_MAX_ARGUMENT the result is the double nearest
// the exact cos(a) or sin(a) (round to nearest; for a nonzero double the
// exact value is never halfway between two doubles).  Only IEEE double
// additions, subtractions and multiplications, with no fused multiply-add
// and no wider type, so every platform gives the same bits; no platform
// math library takes part.  Does not allocate for any argument that needs
// fewer than 6144 bits to round (every argument ever met: see trig.cpp).
#pragma once

// The domain: above the largest angle either program forms, 3*pi/2 (the
// triple step of TRIGLIST's tables at its largest position), with a margin.
// Checked by an assertion in builds without NDEBUG.
constexpr double TRIG_MAX_ARGUMENT = 4.8;

// The double nearest pi: atan(1.0)*4.0 when atan rounds correctly.
constexpr double TRIG_PI = 0x1.921fb54442d18p+1;

double trig_cos(double a);
double trig_sin(double a);

// Both of one angle, for about the price of one.
void trig_cos_sin(double a, double* cosine, double* sine);

// How many values needed the slow phase since the program started.
long trig_slow_phase_runs();
