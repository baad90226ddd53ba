// SPDX-License-Identifier: MIT
// The slow phase of the correctly rounded cosine and sine: fixed-point
// arithmetic of growing precision, carrying a bound on its own error, until
// the rounding is decided or the precision cap is reached.  It runs where
// the fast phase's rounding test cannot decide (docs/design.md says how
// often), and for every hard case of the published searches (all decided
// at its first precision).

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "code_placement.h"
#include "trig.h"
#include "trig_phases.h"
#include "trig_table.h"

// Fixed-point numbers of any precision on 32-bit limbs.
//
// A number is limb[0] + limb[1]*2^-32 + ... + limb[n]*2^-32n, limb[0] its
// integer part; an ULP is 2^-32n.  Every operation truncates, and every
// quantity carries a bound on its error in ULPs, an integer kept as the
// computation runs, so the rounding decision rests on no estimate.

// The bytes of count limbs (count >= 0).
static std::size_t limb_bytes(int count)
{
    return sizeof(std::uint32_t) * static_cast<std::size_t>(count);
}

struct Fixed {
    std::uint32_t* limb;
    int n;  // fraction limbs
};

static void fixed_set_integer(Fixed a, std::uint32_t value)
{
    std::memset(a.limb, 0, limb_bytes(a.n + 1));
    a.limb[0] = value;
}

static void fixed_copy(Fixed to, Fixed from)
{
    std::memcpy(to.limb, from.limb, limb_bytes(to.n + 1));
}

// x >= 0 with at most 53 significant bits down to 2^-32n: exact, by exact
// double operations (scaling by 2^32 and removing the integer part).
static void fixed_set_double(Fixed a, double x)
{
    fixed_set_integer(a, static_cast<std::uint32_t>(x));
    double fraction = x - a.limb[0];
    for (int j = 1; j <= a.n && fraction != 0.0; ++j) {
        fraction *= 4294967296.0;
        a.limb[j] = static_cast<std::uint32_t>(fraction);
        fraction -= a.limb[j];
    }
}

static bool fixed_is_zero(Fixed a)
{
    for (int j = 0; j <= a.n; ++j)
        if (a.limb[j] != 0)
            return false;
    return true;
}

static int fixed_compare(Fixed a, Fixed b)
{
    for (int j = 0; j <= a.n; ++j)
        if (a.limb[j] != b.limb[j])
            return a.limb[j] < b.limb[j] ? -1 : 1;
    return 0;
}

// a += b
static void fixed_add(Fixed a, Fixed b)
{
    std::uint64_t carry = 0;
    for (int j = a.n; j >= 0; --j) {
        carry += static_cast<std::uint64_t>(a.limb[j]) + b.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a -= b, for a >= b
static void fixed_subtract(Fixed a, Fixed b)
{
    std::uint64_t borrow = 0;
    for (int j = a.n; j >= 0; --j) {
        std::uint64_t subtrahend = static_cast<std::uint64_t>(b.limb[j]) + borrow;
        borrow = a.limb[j] < subtrahend ? 1 : 0;
        a.limb[j] = static_cast<std::uint32_t>((static_cast<std::uint64_t>(a.limb[j]) + (borrow << 32)) - subtrahend);
    }
}

// a += ulps * ULP
static void fixed_add_ulps(Fixed a, std::uint64_t ulps)
{
    std::uint64_t carry = ulps;
    for (int j = a.n; j >= 0 && carry != 0; --j) {
        carry += a.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a -= ulps * ULP, for a >= ulps * ULP
static void fixed_subtract_ulps(Fixed a, std::uint64_t ulps)
{
    std::uint64_t borrow = ulps;
    for (int j = a.n; j >= 0 && borrow != 0; --j) {
        std::uint64_t take = borrow & 0xffffffffu;
        borrow >>= 32;
        if (a.limb[j] < take)
            ++borrow;
        a.limb[j] = static_cast<std::uint32_t>(a.limb[j] - take);
    }
}

// a <= ulps * ULP
static bool fixed_at_most_ulps(Fixed a, std::uint64_t ulps)
{
    for (int j = 0; j <= a.n - 2; ++j)
        if (a.limb[j] != 0)
            return false;
    std::uint64_t low = (static_cast<std::uint64_t>(a.limb[a.n - 1]) << 32) | a.limb[a.n];
    return low <= ulps;
}

// a *= m, exact while the integer part stays below 2^32
static void fixed_multiply_small(Fixed a, std::uint32_t m)
{
    std::uint64_t carry = 0;
    for (int j = a.n; j >= 0; --j) {
        carry += static_cast<std::uint64_t>(a.limb[j]) * m;
        a.limb[j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// a = trunc(a / d): within 1 ULP below a/d
static void fixed_divide_small(Fixed a, std::uint32_t d)
{
    std::uint64_t remainder = 0;
    for (int j = 0; j <= a.n; ++j) {
        std::uint64_t dividend = (remainder << 32) | a.limb[j];
        a.limb[j] = static_cast<std::uint32_t>(dividend / d);
        remainder = dividend % d;
    }
}

// out = trunc(a * b), within 1 ULP below a*b; product holds 2n + 2 limbs.
COEF_HOT
static void fixed_multiply(Fixed out, Fixed a, Fixed b, std::uint32_t* product)
{
    int n = a.n;
    std::memset(product, 0, limb_bytes(2 * n + 2));
    for (int i = n; i >= 0; --i) {
        std::uint64_t carry = 0;
        for (int j = n; j >= 0; --j) {
            carry += static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + product[i + j + 1];
            product[i + j + 1] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        product[i] = static_cast<std::uint32_t>(carry);
    }
    // product[p] has weight 2^(32 - 32p): limb j of the result is product[j + 1].
    std::memcpy(out.limb, product + 1, limb_bytes(n + 1));
}

// The double nearest a, for a = 0 and 2^-1000 < a < 2^32 (ties to even,
// though a bound of a true value is never one: the caller only compares
// two).  The sine of 0, which only a test asks for, sums to 0.
COEF_HOT
static double fixed_to_double(Fixed a)
{
    int j0 = 0;
    while (j0 <= a.n && a.limb[j0] == 0)
        ++j0;
    if (j0 > a.n)
        return 0.0;
    int top_bit = 31;
    while ((a.limb[j0] >> top_bit) == 0)
        --top_bit;
    // The 64 bits from the leading one, and whether any bit below is set.
    std::uint64_t window = a.limb[j0];
    int bits = top_bit + 1;
    int j = j0 + 1;
    while (bits <= 32) {
        window = (window << 32) | (j <= a.n ? a.limb[j] : 0);
        bits += 32;
        ++j;
    }
    bool sticky = false;
    int missing = 64 - bits;
    if (missing > 0) {
        std::uint32_t next = j <= a.n ? a.limb[j] : 0;
        window = (window << missing) | (next >> (32 - missing));
        sticky = (next & ((1u << (32 - missing)) - 1)) != 0;
        ++j;
    }
    for (; j <= a.n && !sticky; ++j)
        sticky = a.limb[j] != 0;
    std::uint64_t mantissa = window >> 11;
    std::uint64_t rest = window & 0x7ff;
    if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1))))
        ++mantissa;
    int exponent = top_bit - 32 * j0;  // of the leading one
    if (mantissa == (std::uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++exponent;
    }
    std::uint64_t bits_of_double =
        (static_cast<std::uint64_t>(exponent + 1023) << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1));
    double value;
    std::memcpy(&value, &bits_of_double, sizeof value);
    return value;
}

// The storage of one attempt: the numbers below, each n + 1 limbs, and a
// product of 2n + 2.
enum SlowNumber { SLOW_X, SLOW_HALF_PI, SLOW_OTHER_ATAN, SLOW_POWER, SLOW_TERM, SLOW_NEGATIVE, SLOW_R,
                  SLOW_R_SQUARED, SLOW_POSITIVE, SLOW_NUMBERS };

static std::size_t slow_workspace_limbs(int n)
{
    std::size_t limbs = static_cast<std::size_t>(n);
    return SLOW_NUMBERS * (limbs + 1) + 2 * limbs + 2;
}

struct SlowWorkspace {
    Fixed number[SLOW_NUMBERS];
    std::uint32_t* product;
};

static SlowWorkspace slow_workspace(std::uint32_t* storage, int n)
{
    SlowWorkspace w;
    for (int i = 0; i < SLOW_NUMBERS; ++i)
        w.number[i] = Fixed{storage + i * (n + 1), n};
    w.product = storage + SLOW_NUMBERS * (n + 1);
    return w;
}

// atan(1/m) into sum, by its alternating series; returns the error bound.
// Each power 1/m^(2j+1) comes from the last by one division (its error
// stays below 2 ULPs), each term by one more (below 3 ULPs); once a power
// truncates to 0 its true value, and so the whole tail, is below its bound.
static std::uint64_t fixed_atan_inverse(Fixed sum, std::uint32_t m, Fixed power, Fixed term, Fixed negative)
{
    fixed_set_integer(power, 1);
    fixed_divide_small(power, m);
    std::uint64_t power_error = 1;
    fixed_set_integer(sum, 0);
    fixed_set_integer(negative, 0);
    std::uint64_t error = 0;
    for (std::uint32_t j = 0; !fixed_is_zero(power); ++j) {
        fixed_copy(term, power);
        fixed_divide_small(term, 2 * j + 1);
        fixed_add(j % 2 == 0 ? sum : negative, term);
        error += (power_error + 2 * j) / (2 * j + 1) + 1;
        fixed_divide_small(power, m * m);
        power_error = (power_error + m * m - 1) / (m * m) + 1;
    }
    fixed_subtract(sum, negative);
    return error + power_error;
}

// pi/2 with its error bound: the table's limbs truncated to n (within 1 ULP
// below pi/2) where they reach, and above them 8 atan(1/5) - 2 atan(1/239)
// (Machin), which costs most of an attempt.
static std::uint64_t fixed_half_pi(SlowWorkspace& w)
{
    Fixed half_pi = w.number[SLOW_HALF_PI];
    if (half_pi.n <= TRIG_HALF_PI_FRACTION_LIMBS) {
        std::memcpy(half_pi.limb, TRIG_HALF_PI_LIMBS, limb_bytes(half_pi.n + 1));
        return 1;
    }
    Fixed other = w.number[SLOW_OTHER_ATAN];
    std::uint64_t error_5 = fixed_atan_inverse(half_pi, 5, w.number[SLOW_POWER], w.number[SLOW_TERM],
                                               w.number[SLOW_NEGATIVE]);
    std::uint64_t error_239 = fixed_atan_inverse(other, 239, w.number[SLOW_POWER], w.number[SLOW_TERM],
                                                 w.number[SLOW_NEGATIVE]);
    fixed_multiply_small(half_pi, 8);
    fixed_multiply_small(other, 2);
    fixed_subtract(half_pi, other);
    return 8 * error_5 + 2 * error_239;
}

enum SlowOutcome { SLOW_DECIDED, SLOW_UNDECIDED };

// The series at n fraction limbs: |cos x| or |sin x| (x = |a|) in
// w.number[SLOW_POSITIVE], within *error ULPs, and in *negative whether the
// value is negative (up to the sign of a that the caller puts); undecided
// when the sign of the reduced argument is not yet known.
COEF_HOT
static SlowOutcome slow_series(double x, bool sine, SlowWorkspace& w, std::uint64_t* error, bool* negative)
{
    Fixed r = w.number[SLOW_R];
    Fixed r_squared = w.number[SLOW_R_SQUARED];
    Fixed term = w.number[SLOW_TERM];
    Fixed positive = w.number[SLOW_POSITIVE];
    Fixed negative_sum = w.number[SLOW_NEGATIVE];
    Fixed half_pi = w.number[SLOW_HALF_PI];

    // r = x - k*pi/2, the same k as the fast phase: |r| <= pi/4 + 2^-49.
    double k_rounding = x * TRIG_TWO_OVER_PI + TRIG_ROUNDING_CONSTANT;
    std::uint32_t k = trig_quadrant(k_rounding);
    std::uint64_t r_error = 0;
    fixed_set_double(w.number[SLOW_X], x);
    bool r_negative = false;
    if (k == 0) {
        fixed_copy(r, w.number[SLOW_X]);
    } else {
        r_error = k * fixed_half_pi(w);
        fixed_multiply_small(half_pi, k);
        if (fixed_compare(w.number[SLOW_X], half_pi) >= 0) {
            fixed_copy(r, w.number[SLOW_X]);
            fixed_subtract(r, half_pi);
        } else {
            fixed_copy(r, half_pi);
            fixed_subtract(r, w.number[SLOW_X]);
            r_negative = true;
        }
        if (fixed_at_most_ulps(r, r_error))
            return SLOW_UNDECIDED;  // the sign of r is not yet known
    }

    // cos x and sin x as +-cos r or +-sin r (see the fast phase).
    bool series_of_sine = sine ? (k % 2 == 0) : (k % 2 == 1);
    bool result_negative = sine ? (k >= 2) : (k == 1 || k == 2);
    if (series_of_sine && r_negative)
        result_negative = !result_negative;
    *negative = result_negative;

    // |r| <= 0.79 + 2^-49, so r^2 < 1 and every term below is below 1:
    // a product of two such numbers with errors e1 and e2 has an error of
    // at most e1 + e2 + 1 (its truncation).
    fixed_multiply(r_squared, r, r, w.product);
    std::uint64_t r_squared_error = 2 * r_error + 2;
    std::uint64_t term_error;
    if (series_of_sine) {
        fixed_copy(term, r);
        term_error = r_error;
    } else {
        fixed_set_integer(term, 1);
        term_error = 0;
    }
    fixed_copy(positive, term);
    fixed_set_integer(negative_sum, 0);
    std::uint64_t sum_error = term_error;
    for (std::uint32_t j = 1;; ++j) {
        std::uint32_t divisor = series_of_sine ? (2 * j) * (2 * j + 1) : (2 * j - 1) * (2 * j);
        fixed_multiply(w.number[SLOW_POWER], term, r_squared, w.product);
        fixed_copy(term, w.number[SLOW_POWER]);
        fixed_divide_small(term, divisor);
        term_error = (term_error + r_squared_error + 1 + divisor - 1) / divisor + 1;
        if (fixed_is_zero(term)) {
            // The true term, and the whole alternating tail, is below its bound.
            sum_error += term_error;
            break;
        }
        fixed_add(j % 2 == 1 ? negative_sum : positive, term);
        sum_error += term_error;
    }
    fixed_subtract(positive, negative_sum);
    *error = sum_error;
    return SLOW_DECIDED;
}

// One attempt at n fraction limbs: *result is the correctly rounded cos x
// or sin x (x = |a|, up to the sign the caller puts) when decided.
static SlowOutcome slow_attempt(double x, bool sine, SlowWorkspace& w, double* result, bool* negative)
{
    std::uint64_t sum_error = 0;
    if (slow_series(x, sine, w, &sum_error, negative) != SLOW_DECIDED)
        return SLOW_UNDECIDED;
    Fixed positive = w.number[SLOW_POSITIVE];
    Fixed term = w.number[SLOW_TERM];
    // The value lies within sum_error ULPs of positive; decided when both
    // ends of that interval round to the same double.  Undecided, the
    // nearest double to the middle stands as the best so far.
    *result = fixed_to_double(positive);
    if (fixed_at_most_ulps(positive, sum_error))
        return SLOW_UNDECIDED;
    fixed_copy(term, positive);
    fixed_subtract_ulps(term, sum_error);
    fixed_add_ulps(positive, sum_error);
    double low = fixed_to_double(term);
    double high = fixed_to_double(positive);
    if (low != high)
        return SLOW_UNDECIDED;
    *result = low;
    return SLOW_DECIDED;
}

// Attempts with up to this many fraction limbs use storage on the stack.
static constexpr int SLOW_STACK_LIMBS = 192;

COEF_HOT
TrigSlowResult trig_slow_phase(double a, bool sine, int first_limbs, int max_limbs)
{
    double x = __builtin_fabs(a);
    std::uint32_t stack_storage[SLOW_NUMBERS * (SLOW_STACK_LIMBS + 1) + 2 * SLOW_STACK_LIMBS + 2];
    TrigSlowResult outcome = {false, __builtin_nan(""), first_limbs};
    // Fewer limbs than 4 would leave its error bounds no room: refused.
    if (first_limbs < 4)
        return outcome;
    for (int n = first_limbs; n <= max_limbs; n *= 2) {
        outcome.limbs = n;
        std::uint32_t* storage = stack_storage;
        if (n > SLOW_STACK_LIMBS) {
            storage = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * slow_workspace_limbs(n)));
            if (storage == nullptr)
                return outcome;  // no memory for this precision: undecided
        }
        SlowWorkspace w = slow_workspace(storage, n);
        double result = 0.0;
        bool negative = false;
        SlowOutcome attempt = slow_attempt(x, sine, w, &result, &negative);
        if (storage != stack_storage)
            std::free(storage);
        if (attempt == SLOW_DECIDED) {
            if (negative)
                result = -result;
            if (sine && a < 0.0)
                result = -result;
            outcome.decided = true;
            outcome.value = result;
            return outcome;
        }
    }
    return outcome;  // the cap reached: undecided
}

// Which side of |value| the exact |cos x| or |sin x| lies on, at n fraction
// limbs: +1 above, -1 below, 0 undecided.  |value| >= 2^-64, so that its
// fixed-point form is exact.
static int slow_side(double x, bool sine, double magnitude, SlowWorkspace& w, bool* negative)
{
    std::uint64_t error = 0;
    if (slow_series(x, sine, w, &error, negative) != SLOW_DECIDED)
        return 0;
    Fixed positive = w.number[SLOW_POSITIVE];
    Fixed bound = w.number[SLOW_TERM];
    Fixed target = w.number[SLOW_X];
    fixed_set_double(target, magnitude);
    fixed_copy(bound, positive);
    fixed_subtract_ulps(bound, error);
    if (fixed_compare(target, bound) < 0)
        return 1;
    fixed_copy(bound, positive);
    fixed_add_ulps(bound, error);
    if (fixed_compare(target, bound) > 0)
        return -1;
    return 0;
}

int trig_slow_phase_side(double a, bool sine, double value)
{
    double x = __builtin_fabs(a);
    std::uint32_t stack_storage[SLOW_NUMBERS * (SLOW_STACK_LIMBS + 1) + 2 * SLOW_STACK_LIMBS + 2];
    if (!(x <= TRIG_MAX_ARGUMENT) || x == 0.0 || !(__builtin_fabs(value) >= 0x1p-64))
        return 0;
    for (int n = TRIG_SLOW_FIRST_LIMBS; n <= TRIG_SLOW_MAX_LIMBS; n *= 2) {
        std::uint32_t* storage = stack_storage;
        if (n > SLOW_STACK_LIMBS) {
            storage = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * slow_workspace_limbs(n)));
            if (storage == nullptr)
                return 0;
        }
        SlowWorkspace w = slow_workspace(storage, n);
        bool negative = false;
        int side = slow_side(x, sine, __builtin_fabs(value), w, &negative);
        if (storage != stack_storage)
            std::free(storage);
        if (side == 0)
            continue;
        // The exact value y and value both carry a sign: the side of |y|
        // against |value| turns over for a negative pair, and a pair of
        // opposite signs is decided by the signs alone.
        bool y_negative = negative != (sine && a < 0.0);
        bool value_negative = value < 0.0;
        if (y_negative != value_negative)
            return y_negative ? -1 : 1;
        return y_negative ? -side : side;
    }
    return 0;
}

// Read and counted from any thread.
static std::atomic<long> slow_phase_runs{0};

long trig_slow_phase_runs()
{
    return slow_phase_runs.load(std::memory_order_relaxed);
}

COEF_HOT
bool trig_slow_phase_counted(double a, bool sine, double* value)
{
    slow_phase_runs.fetch_add(1, std::memory_order_relaxed);
    TrigSlowResult result = trig_slow_phase(a, sine, TRIG_SLOW_FIRST_LIMBS, TRIG_SLOW_MAX_LIMBS);
    *value = result.value;
    return result.decided;
}
