// SPDX-License-Identifier: MIT
// The values of the natural-order tables: line k + 1 of the N-point
// Cosine table holds cos(2*pi*k/N), of the Sine table sin(2*pi*k/N), for
// k from 0 to N - 1, of the exact angle, correctly rounded.
//
// Every N-point table is the 16384-point one taken every (16384/N)-th
// line, and every value of that one comes from one table of the first
// octant (natural_table.inc, generated) by the exact symmetries: so
// sin(2*pi*k/N) and cos(2*pi*(N/4 - k)/N) are the same bits, and the
// values at the quarter turns are exactly 0 (+0.0) and +-1.  Integer
// arithmetic on the table's words alone: every platform gives the same
// bits, and no math library takes part.  No state; safe from any thread.
#pragma once

// The longest natural table, whose octant the generated table holds.
constexpr int NATURAL_MAX_LENGTH = 16384;

// Whether n is a length of a natural table: a power of two from 2 to
// NATURAL_MAX_LENGTH.
bool natural_length(int n);

// The double nearest the exact cos(2*pi*k/n) (sine false) or
// sin(2*pi*k/n), for natural_length(n) and 0 <= k < n; a zero is +0.0.
// NaN for any other k or n.
double natural_value(int k, int n, bool sine);

// The side of the exact value (as natural_value's) against d: +1 above
// it, -1 below it, 0 equal to it, which only the exact values 0 and +-1
// can be (against -0.0 too).  0 also for a NaN d and for a k or n that
// natural_value refuses.  Decided for every double.  For a rounding of
// natural_value's double to a coarser grid (a float, a Q integer) that
// lands on one of its midpoints: there the exact value's side decides
// (natural_tables.cpp tells why rounding the double is right elsewhere).
int natural_side(int k, int n, bool sine, double d);
