// SPDX-License-Identifier: MIT
// The two phases of the correctly rounded cosine and sine on their own: the
// fast phase for the tests that check it against an independent reference,
// the slow phase for trig.cpp and its tests.
#pragma once

struct TrigDoubleDouble {
    double hi;
    double lo;  // |lo| <= ulp(hi)/2
};

// The fast phase's guarantee: |y - (hi + lo)| <= TRIG_FAST_RELATIVE_ERROR * |y|
// for y = cos(a) and y = sin(a), 2^-27 <= |a| <= TRIG_MAX_ARGUMENT, as
// certified by tools/certify_trig.py (a test of the test command).  With
// the fused multiply-add for the one exact product where cpu_features()
// offers it, otherwise with Dekker's product: both give the same bits.
constexpr double TRIG_FAST_RELATIVE_ERROR = 0x1p-67;
void trig_fast_phase(double a, TrigDoubleDouble* cosine, TrigDoubleDouble* sine);

// The slow phase's precision, in 32-bit fraction limbs: its first attempt
// (192 bits, enough for every hard case of the published searches) and its
// cap (12288 bits).  Attempts above 192 limbs take their storage from the
// heap.
constexpr int TRIG_SLOW_FIRST_LIMBS = 6;
constexpr int TRIG_SLOW_MAX_LIMBS = 384;

struct TrigSlowResult {
    bool decided;  // false: the cap was passed, or no memory for an attempt
    double value;  // the correctly rounded value when decided, NaN otherwise
    int limbs;     // the precision of the last attempt
};

// The correctly rounded cosine (sine false) or sine of a, 2^-27 <= |a| <=
// TRIG_MAX_ARGUMENT: attempts at first_limbs (at least 4), doubled until
// one decides or the next would pass max_limbs.
TrigSlowResult trig_slow_phase(double a, bool sine, int first_limbs, int max_limbs);

// Which side of value the exact cos a (sine false) or sin a lies on: +1
// above it, -1 below it; 0 when the slow phase cannot tell within its cap
// or finds no memory, or for a = 0, |a| beyond TRIG_MAX_ARGUMENT or
// |value| below 2^-64.  For a nonzero double a the exact value is never a
// double, so only the cap leaves it undecided.
int trig_slow_phase_side(double a, bool sine, double value);

// The slow phase as the fast phase falls back on it, from the first
// precision to the cap, counted (trig_slow_phase_runs): *value is the
// result, false when undecided.
bool trig_slow_phase_counted(double a, bool sine, double* value);
