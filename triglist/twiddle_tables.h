// SPDX-License-Identifier: MIT
// The twiddle tables of QUADBFLY.ASM, the radix-4 FFT of the TESSARO-7.
//
// For an FFT length N there are nq = N/4 butterfly positions.  Position j,
// with r its entry in the position table (j bit-reversed), contributes one
// row group of three lines to each table: cos and sin of r*theta, r*3theta
// and r*2theta, in that order, with theta = 2*pi/N.  Every value is computed
// from its own angle, a stored position times a stored step, as the
// correctly rounded cosine or sine of that angle: no recurrence, no
// symmetry, no exact 0 or 1 put in place of a computed value.
#pragma once

#include <cstdint>

#include "coef_file.h"
#include "count.h"

// The longest FFT the tables are configured for.  The dialogue shows it in
// its banner and prompt; nothing enforces it, and every length in the count
// range is computed the same way.
constexpr int MAX_FFT_LENGTH = 16384;

// The most positions that any length in the count range has (N = 32767
// gives 8191): the capacity of a position table.
constexpr int MAX_POSITION_COUNT = COUNT_MAX / 4;

// Fills positions[0 .. nq-1] by the reversed-carry counter: for nq = 2^p
// entry j is j with its p bits reversed; for other nq the counter adds the
// weights nq/2, nq/4, ... (each truncated) instead of powers of two, so the
// entries repeat and always lie in 0 .. nq-1.  Fills nothing for nq <= 0.
// Returns false, filling nothing, for nq above MAX_POSITION_COUNT (in every
// build: the table would be overrun).
bool fill_position_table(int nq, std::int16_t positions[]);

enum TwiddleTablesResult {
    TWIDDLE_TABLES_WRITTEN,
    TWIDDLE_TABLES_BAD_LENGTH,   // n is 0 or outside the count range: nothing written
    TWIDDLE_TABLES_TRIG_FAILED,  // a value could not be computed (trig_cos_sin): nothing more written
};

// Writes every row group of the Cosine table and the Sine table for the FFT
// length n (nonzero, in the count range): 3*nq lines each, nothing for
// nq <= 0.  pi is the caller's atan(1.0)*4.0 (TRIG_PI).  The files stay open; a
// refused write stays recorded in the writer and coef_close_writer reports it.
TwiddleTablesResult write_twiddle_tables(int n, double pi, CoefWriter* cosine_table, CoefWriter* sine_table);

// The same tables in memory, each of 3*nq values, with the angle of each
// line: angles[], cosines[] and sines[] hold 3*nq each.  The same results
// as write_twiddle_tables, TWIDDLE_TABLES_WRITTEN for tables filled.
TwiddleTablesResult compute_twiddle_tables(int n, double pi, double angles[], double cosines[], double sines[]);

// The Q integer nearest the exact cosine (sine true: sine) of the angle,
// from d, the double nearest it (trig_cos_sin): rounding d to the Q grid,
// except where d lies exactly halfway between two Q integers, where the
// side of the exact value decides (trig_side_of).  False when that side
// cannot be told.
bool twiddle_q_of(double angle, bool sine, double d, int q_bits, std::int32_t* q);

// The Q integers of count lines of computed tables (twiddle_q_of for
// each): false when one cannot be told.
bool twiddle_q_tables(const double angles[], const double cosines[], const double sines[], std::size_t count,
                      int q_bits, std::int32_t cosine_q[], std::int32_t sine_q[]);

// The Q integers of the same tables (3*nq of each, q_bits from 1 to
// COEF_Q_MAX_BITS): the correctly rounded Q value of each exact cosine and
// sine, not a rounding of its rounded double (twiddle_q_of).
TwiddleTablesResult compute_q_tables(int n, double pi, int q_bits, std::int32_t cosine_q[], std::int32_t sine_q[]);
