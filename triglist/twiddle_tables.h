// The twiddle tables of QUADBFLY.ASM, the radix-4 FFT of the TESSARO-7.
//
// For an FFT length N there are nq = N/4 butterfly positions.  Position j,
// with r its entry in the position table (j bit-reversed), contributes one
// row group of three lines to each table: cos and sin of r*theta, r*3theta
// and r*2theta, in that order, with theta = 2*pi/N.  Every value is computed
// from its own angle, a stored position times a stored step: no recurrence,
// no symmetry, no exact 0 or 1 put in place of a computed value.
#pragma once

#include <cstdint>

#include "coef_file.h"

// The longest FFT the tables are configured for; shown by the dialogue, not
// enforced.  The position table has this capacity, of which any length in
// the 16-bit count range uses at most 8191 entries.
constexpr int MAX_FFT_LENGTH = 16384;

// Fills entries 0 .. nq-1 of the position table by the reversed-carry
// counter: for nq = 2^p entry j is j with its p bits reversed; for other nq
// the counter adds the weights nq/2, nq/4, ... (each truncated) instead of
// powers of two.  Fills nothing for nq <= 0.  nq must be below
// MAX_FFT_LENGTH.
void fill_position_table(int nq);

// The position table, MAX_FFT_LENGTH entries of static storage, all zero at
// program start; entries beyond the last fill keep what they held.
const std::int16_t* position_table();

// Writes every row group of the Cosine table and the Sine table for the FFT
// length n, which must not be 0 (and 3*nq lines each; nothing for nq <= 0).
// pi is the caller's atan(1.0)*4.0.  The files stay open and unflushed; a
// refused write stays recorded in the file and coef_close reports it.
void write_twiddle_tables(int n, double pi, CoefWriter* cosine_table, CoefWriter* sine_table);
