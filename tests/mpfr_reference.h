// SPDX-License-Identifier: MIT
// The reference for cosines and sines: GNU MPFR, which rounds correctly by
// its own guarantee.  Tests only; never linked into the programs.
#pragma once

#include <mpfr.h>

// The doubles nearest cos a and sin a, subnormal results included.
inline void mpfr_cos_sin_nearest(double a, double* cosine, double* sine)
{
    mpfr_exp_t saved_min = mpfr_get_emin();
    mpfr_exp_t saved_max = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x, c, s;
    mpfr_inits2(53, x, c, s, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(x, a, MPFR_RNDN);
    int inexact = mpfr_sin_cos(s, c, x, MPFR_RNDN);
    // mpfr_sin_cos's result holds both ternary values: sine in bits 0-1,
    // cosine in bits 2-3 (0: exact, 1: rounded up, 2: rounded down).
    auto ternary = [](int bits) { return bits == 0 ? 0 : bits == 1 ? 1 : -1; };
    mpfr_subnormalize(s, ternary(inexact & 3), MPFR_RNDN);
    mpfr_subnormalize(c, ternary((inexact >> 2) & 3), MPFR_RNDN);
    *cosine = mpfr_get_d(c, MPFR_RNDN);
    *sine = mpfr_get_d(s, MPFR_RNDN);
    mpfr_clears(x, c, s, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(saved_min);
    mpfr_set_emax(saved_max);
}

// The exact cos a (sine false) or sin a to 300 bits, into y (initialized
// with that precision by the caller).
inline void mpfr_cos_or_sin_300(double a, bool sine, mpfr_t y)
{
    mpfr_t x;
    mpfr_init2(x, 300);
    mpfr_set_d(x, a, MPFR_RNDN);
    if (sine)
        mpfr_sin(y, x, MPFR_RNDN);
    else
        mpfr_cos(y, x, MPFR_RNDN);
    mpfr_clear(x);
}

// The Q integer nearest the exact cos a (sine false) or sin a times
// 2^q_bits, from 300 bits of it (no tie can arise: the cosine and sine of
// a nonzero double are irrational), 2^q_bits written as 2^q_bits - 1.
inline long long mpfr_q_nearest(double a, bool sine, int q_bits)
{
    mpfr_t y;
    mpfr_init2(y, 300);
    mpfr_cos_or_sin_300(a, sine, y);
    mpfr_mul_2si(y, y, q_bits, MPFR_RNDN);
    mpfr_rint(y, y, MPFR_RNDN);
    long long q = mpfr_get_si(y, MPFR_RNDN);
    mpfr_clear(y);
    long long top = 1LL << q_bits;
    return q == top ? top - 1 : q;
}

// The float nearest the exact cos a (sine false) or sin a, from 300 bits of
// it (no tie can arise, as above).
inline float mpfr_float_nearest(double a, bool sine)
{
    mpfr_t y;
    mpfr_init2(y, 300);
    mpfr_cos_or_sin_300(a, sine, y);
    float f = mpfr_get_flt(y, MPFR_RNDN);
    mpfr_clear(y);
    return f;
}
