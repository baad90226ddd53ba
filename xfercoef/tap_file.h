// SPDX-License-Identifier: MIT
// XFERCOEF's tap file, in one of two readings, each a single pass that
// keeps the taps, at most MAX_TAP_COUNT doubles, in the caller's array: the
// file is read once, before the FFT size is asked, so that a file that
// changes during the run cannot give a count from one version and taps
// from another.
//
// The lines reading (the default): one value per line, every line a number
// within the range of doubles.
//
// The csv reading: any number of taps a line, so that a row, a column or a
// table of numbers (a spreadsheet's, a pasted C initializer) reads as the
// taps in reading order.
#pragma once

#include "coef_file.h"
#include "count.h"

// A tap file has at most as many lines as a Count holds.
constexpr int MAX_TAP_COUNT = COUNT_MAX;

enum TapFileStatus {
    TAP_FILE_OK,
    TAP_FILE_NOT_A_NUMBER,  // line line_number holds no number
    TAP_FILE_OUT_OF_RANGE,  // line line_number holds a number beyond the range of doubles
    TAP_FILE_TOO_LONG,      // the file has more than MAX_TAP_COUNT lines
    TAP_FILE_TEXT_AFTER_NUMBER,  // strict: line line_number holds more than its number
    TAP_FILE_LINE_TOO_LONG,      // strict: line line_number is longer than COEF_LINE_MAX characters
    TAP_FILE_READ_ERROR,    // the device failed
    TAP_FILE_TOO_MANY_TAPS, // csv: the file holds more than MAX_TAP_COUNT taps
    TAP_FILE_OUT_OF_MEMORY, // csv: a line could not be held
};

struct TapCount {
    TapFileStatus status;
    int tap_count;     // TAP_FILE_OK: the number of taps
    int line_number;   // the failing line, counted from 1
    char line[COEF_LINE_BUFFER_SIZE];  // its text as read (its first COEF_LINE_MAX characters), line feed included
    // The default reading: the first line that holds more than white space
    // after its number, which is read as its number alone (0: none).
    int text_after_line_number;
    char text_after_line[COEF_LINE_BUFFER_SIZE];
};

// The lines reading, from the reader's current place to the end of the
// text, the taps into taps[0 .. count->tap_count-1].  Strict, a line must
// hold nothing but white space after its number, and no line may be longer
// than COEF_LINE_MAX characters (the default reads such a line as
// several): the line reported is the first piece's.  The default notes the
// first line with text after its number.
void tap_file_read_lines(CoefReader* tap_file, TapCount* count, double taps[MAX_TAP_COUNT], bool strict = false);

// The csv reading, from the reader's current place to the end of the text,
// the taps into taps[0 .. count->tap_count-1].  A line holds taps separated
// by commas, semicolons or white space; in a file whose first line with a
// tap holds a semicolon, by semicolons or white space alone (the files
// written with a decimal comma, where "0,25" is then text after a number).
// Empty fields are skipped; "#" or "%" begins a comment that runs to the
// line's end; a line may be of any length.  Each tap is a number of the
// number rule within the range of doubles, at most COEF_LINE_MAX
// characters long, that ends at a separator, a comment or the line's end:
// else TAP_FILE_NOT_A_NUMBER, TAP_FILE_OUT_OF_RANGE or
// TAP_FILE_TEXT_AFTER_NUMBER, with the line.
void tap_file_read_csv(CoefReader* tap_file, TapCount* count, double taps[MAX_TAP_COUNT]);
