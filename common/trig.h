// SPDX-License-Identifier: MIT
// Cosines and sines of the project's own, correctly rounded: for every
// double a with |a| <= TRIG_MAX_ARGUMENT the result is the double nearest
// the exact cos(a) or sin(a) (for a nonzero double the exact value is never
// halfway between two doubles).  Only IEEE double additions, subtractions
// and multiplications, each rounded once (a fused multiply-add only where
// it gives the same bits), and integer arithmetic: every platform gives the
// same bits, and no platform math library takes part.
//
// Precondition: the rounding mode is round to nearest, as at every
// program's start (the programs set it again in console_start).  Building
// with -ffast-math or with x87 arithmetic is refused at compile time.
//
// Outside the domain (NaN, an infinity, |a| > TRIG_MAX_ARGUMENT) every
// function returns NaN, in every build.
#pragma once

// The domain: above the largest angle either program forms, 3*pi/2 (the
// triple step of TRIGLIST's tables at its largest position), with a margin.
constexpr double TRIG_MAX_ARGUMENT = 4.8;

// The double nearest pi: atan(1.0)*4.0 when atan rounds correctly.
constexpr double TRIG_PI = 0x1.921fb54442d18p+1;

// Both of one angle, for about the price of one; either pointer may be
// null.  Returns false, with NaN for both, only when the slow phase could
// not decide within its precision cap or found no memory for its larger
// attempts (trig_phases.h); no argument is known to need either.
bool trig_cos_sin(double a, double* cosine, double* sine);

// Both of each of angles[0 .. count), as trig_cos_sin gives them, into
// cosines[] and sines[]; two angles at a time, for about the price of one.
// Returns false when trig_cos_sin would for any of them.
bool trig_cos_sin_many(const double* angles, int count, double* cosines, double* sines);

// One of them: NaN where trig_cos_sin returns false.
double trig_cos(double a);
double trig_sin(double a);

// How many values needed the slow phase since the program started.
long trig_slow_phase_runs();
