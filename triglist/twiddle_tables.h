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
    TWIDDLE_TABLES_TRIG_FAILED,  // a value, or the side of a halfway Q value, could not be computed
                                 // (trig_cos_sin_many, trig_side_of): nothing more written
};

// The number of lines of each table for the FFT length n: 3*nq, none for
// nq <= 0.
std::size_t twiddle_table_lines(int n);

// Writes every row group of the Cosine table and the Sine table for the FFT
// length n (nonzero, in the count range) to the two tables begun in their
// form (coef_table_begin, twiddle_table_lines(n) values each), a run of
// positions at a time, as they are computed.  pi is the caller's
// atan(1.0)*4.0 (TRIG_PI).  The tables are not ended; a refused write stays
// recorded in the writer and coef_close_writer reports it.  The Q integers
// are the correctly rounded Q values of the exact cosines and sines, not
// roundings of their rounded doubles (the reasoning stands beside the
// halfway values' side in twiddle_tables.cpp).
TwiddleTablesResult write_twiddle_tables(int n, double pi, CoefTableWriter* cosine_table, CoefTableWriter* sine_table);

// Writes the natural-order tables for the FFT length n (natural_length):
// line k + 1 of the Cosine table holds cos(2*pi*k/n), of the Sine table
// sin(2*pi*k/n), k from 0 to n - 1, of the exact angle, correctly rounded in
// the tables' form (natural_tables.h), to the two tables begun for n values
// each, a run at a time.  The tables are not ended.
TwiddleTablesResult write_natural_tables(int n, CoefTableWriter* cosine_table, CoefTableWriter* sine_table);
