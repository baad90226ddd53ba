// Coefficient text files: the one file format of XFERCOEF and TRIGLIST.
//
// A file is a sequence of lines, one real value per line, nothing else: no
// header, no count, no trailer.  Every line written is exactly 24 bytes: the
// value's 22-character number field ("%22.14e" with a three-digit exponent,
// right-justified) followed by CR LF.  Reading accepts what the DSP tools
// and editors produce: a CR directly before an LF is dropped, the first
// Ctrl-Z (byte 26) ends the text, and lines are split at LF.
//
// The module only reports; it never prints and never ends the program.
// Handles are opaque and owned by the caller from the call that returns
// them until coef_close.  Files are C streams, so a program that ends
// through std::exit still writes out and closes every open writer.
#pragma once

// One line as read holds at most 255 characters, then a terminating zero:
// the tap file's line buffer is 256 bytes, and longer lines arrive in pieces.
constexpr int COEF_LINE_MAX = 255;
constexpr int COEF_LINE_BUFFER_SIZE = COEF_LINE_MAX + 1;

// Number field width and the full written line (field, CR, LF).
constexpr int COEF_FIELD_WIDTH = 22;
constexpr int COEF_LINE_BYTES = COEF_FIELD_WIDTH + 2;

struct CoefWriter;
struct CoefReader;

// Renders one value as a written line into line[0..23] (not zero-terminated).
// Finite values: 15 significant digits, correctly rounded (halves to even),
// a three-digit exponent, zero of either sign without a minus.  Infinities
// and NaNs become "inf", "-inf" and "nan", right-justified in the field.
void coef_render_line(double value, char line[COEF_LINE_BYTES]);

// Creates the named file for writing, emptying an existing one.
// Returns nullptr when it can be neither opened for writing nor created.
CoefWriter* coef_create(const char* name);

// The value-line writer: appends the line of one value.  Returns false when
// the device refused data (lines are written out in blocks, so a refusal may
// only show at a later call or at coef_close).
bool coef_write_value(CoefWriter* writer, double value);

// Writes out what is held, closes the file and frees the handle.  Returns
// false when writing or closing failed; the handle is gone either way.
bool coef_close(CoefWriter* writer);

// Opens an existing file for reading.  Returns nullptr when it does not
// exist, cannot be opened, or cannot be read at all (a directory).
CoefReader* coef_open(const char* name);

enum CoefReadResult {
    COEF_READ_ERROR = -1,  // the device failed (or the file could not be rewound)
    COEF_READ_END = 0,     // the text was exhausted before a line began
    COEF_READ_LINE = 1,    // a line was delivered
};

// Delivers the next line of the text into line: its characters up to and
// including the next LF, never more than COEF_LINE_MAX of them, then a zero.
// A last line without LF is delivered whole; a final LF yields no empty line.
CoefReadResult coef_read_line(CoefReader* reader, char line[COEF_LINE_BUFFER_SIZE]);

// The value-line reader.  Applies the number rule to the start of a line
// (zero-terminated; a zero byte ends it): white space, an optional sign,
// digits with an optional point (at least one digit), then optionally e or E
// with an optional sign and digits.  What follows the number is ignored.
// There is no hex form, no d exponent and no word for infinity or NaN.
// Returns 1 and stores the nearest double (an infinity of the number's sign
// when the number is beyond the range of doubles, zero or a subnormal when it
// is below), 0 when the first character after the white space cannot begin a
// number, -1 when the line holds only white space.  On 0 and -1 the
// destination is left untouched.
int coef_parse_line(const char* line, double* value);

// Makes the next coef_read_line start again at the first line.  A file that
// cannot be rewound (a pipe) makes the next coef_read_line report an error.
void coef_rewind(CoefReader* reader);

// Closes a file opened for reading and frees the handle.
void coef_close(CoefReader* reader);
