// SPDX-License-Identifier: MIT
// Cosines and sines of the project's own, correctly rounded: for every
// double a with |a| <= TRIG_MAX_ARGUMENT the result is the double nearest
// the exact cos(a) or sin(a) (for a nonzero double the exact value is never
// halfway between two doubles).  Only IEEE double additions, subtractions
// and multiplications, each rounded once (a fused multiply-add only where
// it gives the same bits), and integer arithmetic: every platform gives the
// same bits, and no platform math library takes part.
//
// What the proof needs, and where each is enforced:
//   - the domain, |a| <= TRIG_MAX_ARGUMENT: checked on every call; outside
//     it (NaN, an infinity, a larger magnitude) a call fails, in every
//     build;
//   - the rounding mode, round to nearest: a precondition, as at every
//     program's start (the programs set it again in console_start); under
//     another mode the results are not those promised, and the one step
//     that could read past the table is checked and fails the call;
//   - no contraction into fused multiply-adds but the one written out:
//     the build gives -ffp-contract=off to every source of trig;
//   - IEEE double arithmetic: -ffast-math, -fassociative-math (and
//     -funsafe-math-optimizations), -ffinite-math-only and x87 arithmetic
//     are refused at compile time (trig_table.h).
// This module holds no state but a counter, safe from any thread.
#pragma once

// The domain: above the largest angle either program forms, 3*pi/2 (the
// triple step of TRIGLIST's tables at its largest position), with a margin.
constexpr double TRIG_MAX_ARGUMENT = 4.8;

// The double nearest pi: atan(1.0)*4.0 when atan rounds correctly.
constexpr double TRIG_PI = 0x1.921fb54442d18p+1;

// Both of one angle, for about the price of one; either pointer may be
// null.  Returns false, with NaN for both, outside the domain, or when the
// slow phase could not decide a value asked for within its precision cap
// or found no memory for its larger attempts (trig_phases.h); no argument
// of the domain is known to need either.
bool trig_cos_sin(double a, double* cosine, double* sine);

// Both of each of angles[0 .. count), as trig_cos_sin gives them, into
// cosines[] and sines[]; two angles at a time, for about the price of one.
// Returns false when trig_cos_sin would for any of them.
bool trig_cos_sin_many(const double* angles, int count, double* cosines, double* sines);

// One of them: NaN where that one value cannot be had (outside the
// domain, or undecided); the other's failure does not touch it.
double trig_cos(double a);
double trig_sin(double a);

// Which side of value the exact cos a (sine false) or sin a lies on: +1
// above it, -1 below it; 0 where that cannot be told (outside the domain,
// a = 0, whose cosine and sine are doubles, or beyond the slow phase's
// precision cap).  For a rounding of a computed value to a coarser grid
// that lands on one of its halfway points.  |value| at least 2^-64.
int trig_side_of(double a, bool sine, double value);

// How many values needed the slow phase since the program started.
long trig_slow_phase_runs();
