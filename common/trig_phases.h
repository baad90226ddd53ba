// The two phases of the correctly rounded cosine and sine, on their own,
// for the tests that check each against an independent reference.
#pragma once

struct TrigDoubleDouble {
    double hi;
    double lo;  // |lo| <= ulp(hi)/2
};

// The fast phase's guarantee: |y - (hi + lo)| <= TRIG_FAST_RELATIVE_ERROR * |y|
// for y = cos(a) and y = sin(a), 2^-27 <= |a| <= TRIG_MAX_ARGUMENT.
// fused: with the fused multiply-add for the one exact product, where the
// processor has it; otherwise, and with false, with Dekker's product.  Both
// give the same bits.
constexpr double TRIG_FAST_RELATIVE_ERROR = 0x1p-67;
void trig_fast_phase(double a, TrigDoubleDouble* cosine, TrigDoubleDouble* sine, bool fused);

// The slow phase alone: the correctly rounded cosine (sine false) or sine
// of a, 2^-27 <= |a| <= TRIG_MAX_ARGUMENT.  first_limbs is the precision
// of its first attempt, in 32-bit fraction limbs (at least 4).
double trig_slow_phase(double a, bool sine, int first_limbs);
