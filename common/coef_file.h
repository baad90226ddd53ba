// SPDX-License-Identifier: MIT
// Coefficient text files: the one file format of XFERCOEF and TRIGLIST.
//
// A file is a sequence of lines, one real value per line, nothing else: no
// header, no count, no trailer.  Every line of the default form is exactly
// 24 bytes: the value's 22-character number field ("%22.14e" with a
// three-digit exponent, right-justified) followed by CR LF; the other forms
// (Q lines, C arrays) are told below.  Reading accepts what the DSP tools
// and editors produce: a CR directly before an LF is dropped, the first
// Ctrl-Z (byte 26) ends the text, and lines are split at LF.
//
// The module only reports; it never prints and never ends the program.
// Handles are opaque and owned by the caller from the call that returns
// them until it closes them.  A writer holds its lines in a 64 KiB block of
// its own and writes each full block with one system call.
//
// All or nothing: a run's outputs are written aside and put in place
// together, or not at all.  Each output that is a regular file, or that
// does not exist yet, is written to a new file beside the file it will
// replace (".coeftools-" and six random characters, created exclusively;
// on Linux with the permission bits, owner and group of the file it
// replaces, on Windows with the folder's defaults, as any new file there);
// coef_commit_outputs renames each over its name, in the order they were
// created.  Until then every output is byte for byte what it was.  Every
// other end of the program removes the files written aside and the names
// that the run created, and nothing is written out: std::exit through any
// fatal message, and on Linux every signal that a program may catch and
// whose default action ends it (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,
// SIGSTKFLT, SIGRTMIN to SIGRTMAX, and the signals of a fault: SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), on Windows Ctrl-C,
// Ctrl-Break and closing the console.  A signal then ends the program as
// it would have, with its core where it dumps one.  A signal that is
// ignored at the start, or that has a handler then (a sanitizer's, a
// profiler's), is left as it is, and so is one whose handler cannot be
// set; SIGXFSZ stays ignored.  The handler runs on an alternate stack.
// The signals of a fault are never held back; the others are held back
// while the outputs are put in place, and take effect once they are.  The
// first coef_create installs what does this.  Only what ends the program
// from outside without a word leaves a file written aside, or an output
// that did not exist as an empty file: SIGKILL (on Windows an end from
// outside such as taskkill /f, or a crash), a crash of the system, a loss
// of power.
//
// Written in place, as a plain file: what is not a regular file (a
// terminal, /dev/null, NUL, a FIFO, a device), and a regular file that
// could not be replaced without changing what it is: one with more than one
// hard link, a mount point (on Linux, one that statx calls the root of its
// mount, or whose mount ID, from statx or else /proc/self/fdinfo, is not
// its folder's; where neither can be read it is written aside), one whose
// owner or group the run cannot give to a new file, one in a folder where
// no file can be created, one whose real path cannot be found.  A regular
// file written in place is emptied only when its writer first writes out
// (or closes), so that a caller that checks every name before it writes
// empties nothing before every check has passed.  Such a file, alone, can
// be left partly written by a run that fails, and holds the new table
// after a run that fails only once everything is written (standard
// output).  A symbolic link stays a link: the file it leads to is
// replaced, and when the run made that file, it is the one removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One line as read holds at most 255 characters, then a terminating zero:
// the tap file's line buffer is 256 bytes, and longer lines arrive in pieces.
constexpr int COEF_LINE_MAX = 255;
constexpr int COEF_LINE_BUFFER_SIZE = COEF_LINE_MAX + 1;

// Number field width and the full written line (field, CR, LF).
constexpr int COEF_FIELD_WIDTH = 22;
constexpr int COEF_LINE_BYTES = COEF_FIELD_WIDTH + 2;

struct CoefWriter;
struct CoefReader;

// What makes two names one file: the device and inode (the volume serial
// number and the 128-bit file ID on Windows), taken from the open file
// itself, never looked up again by name.
enum CoefFileKind {
    COEF_FILE_UNIDENTIFIED,  // its identity could not be taken: it cannot be told from any file
    COEF_FILE_EXEMPT,        // a character device (/dev/null, a terminal, NUL, CON), which
                             // stores nothing: exempt from every rule; on Windows also a
                             // standard stream that is no disk file
    COEF_FILE_REGULAR,       // a file on a disk
    COEF_FILE_OTHER,         // a pipe, a FIFO or a socket: compared, never emptied
};

struct CoefFileId {
    std::uint64_t volume;
    std::uint64_t index;
    std::uint64_t index_high;  // Windows's file IDs have 128 bits; 0 elsewhere
    CoefFileKind kind;
};

// A volume that a standard stream's handle does not tell (Wine gives 0 for
// the streams it inherits from Linux): such a file is compared by its file
// ID alone, so that at worst a file on another volume is refused.
constexpr std::uint64_t COEF_VOLUME_UNKNOWN = ~std::uint64_t{0};

// True when both are identified, neither is exempt, and they are one file.
bool coef_same_file(const CoefFileId& a, const CoefFileId& b);

// The identity of standard input (0), standard output (1) or the error
// stream (2) as the program found it, for the rule that no output may be
// one of them.
CoefFileId coef_standard_stream_file(int descriptor);

enum CoefOpenResult {
    COEF_OPENED,              // *handle is the new handle
    COEF_OPEN_FAILED,         // no such file, no permission, a directory, no identity, ...
    COEF_OPEN_OUT_OF_MEMORY,  // the handle or the system could not get memory
    COEF_OPEN_PROTECTED,      // coef_create only: the name leads to a kept file
};

// A file that an output may not be, with what the caller says of a name
// that leads to it (carried as it is).
struct CoefKeptFile {
    CoefFileId file;
    const char* message;
};

// Opens the named file for writing, unless it is the file of one of
// keep[0 .. keep_count-1].  The file is opened without emptying it (and created when
// it does not exist), its identity is taken from the opened file and
// compared with each kept file in order; only then is the file to be
// written aside made.  So nothing is touched but a file that was told apart
// from every kept one:
//   COEF_OPEN_PROTECTED  it is (*kept)->file, the first kept file it is;
//                        the file is as it was;
//   COEF_OPEN_FAILED     it cannot be opened for writing, its identity
//                        cannot be taken, a kept file's identity is unknown,
//                        or no file can be written aside for it; the file is
//                        as it was (one that this call created is removed).
// A character device is exempt from every comparison.  kept may be null.
// table_bytes, when not 0, is how many bytes the table will have
// (coef_table_bytes): the writer's block then holds no more than that, so
// that a short table touches no memory it does not fill.
CoefOpenResult coef_create(const char* name, const CoefKeptFile* keep, int keep_count, CoefWriter** writer,
                           const CoefKeptFile** kept, std::size_t table_bytes = 0);

// Whether the writer writes a regular file in place (above): a caller that
// asks for several names writes such a file only once every name has passed
// its checks.
bool coef_writer_in_place(const CoefWriter* writer);

// The value-line writer: appends the line of one value.  A writer remembers
// its first refused write and writes nothing after it; the result is false
// from then on, and coef_close_writer reports it too.
bool coef_write_value(CoefWriter* writer, double value);

// The lines of values[0], values[stride], ..., values[(count-1)*stride], in
// that order: what coef_write_value would write for each, rendered straight
// into the writer's block.
bool coef_write_values(CoefWriter* writer, const double* values, std::size_t count, std::size_t stride);

// ---------------------------------------------------------------------------
// Output forms.  Every form that a table can be written in is a row of one
// table in coef_form.cpp: the default lines, Q integer lines and C arrays.
// A table goes to its writer through a table writer, which knows the form;
// its callers never choose one.

// The Q formats, for the processors that keep their tables as integers:
// the integer q of a value v is v*2^q_bits rounded to the nearest integer,
// ties to even; 2^q_bits (+1.0 among its values) is written as
// 2^q_bits - 1, the field's convention for cos 0.
constexpr int COEF_Q_MAX_BITS = 31;

// The largest shift of a Q format's values (below, CoefForm::shift).
constexpr int COEF_MAX_SHIFT = 62;

// How a table is laid out.
enum CoefLayout {
    COEF_LINES,    // a value a line: the default lines, Q lines (decimal or hex), float lines
    COEF_C_ARRAY,  // a C array to #include
    COEF_DC,       // data for assemblers that take dc directives: Q integers only
    COEF_GAS,      // data for the GNU assembler on ELF targets
};

enum CoefAssembler {
    COEF_NO_ASSEMBLER,
    COEF_ASSEMBLER_DC,   // --asm=dc
    COEF_ASSEMBLER_GAS,  // --asm=gas
};

// A form, as the options give it (all zero: the default lines).
struct CoefForm {
    int q_bits = 0;                      // 0: doubles (or floats); 1 .. COEF_Q_MAX_BITS: Q integers
    int shift = 0;                       // Q: every value times 2^-shift first (exact, but where it lands
                                         // among the subnormals, which round to 0 in every Q format),
                                         // 0 .. COEF_MAX_SHIFT
    bool c_array = false;                // a C array to #include
    bool floats = false;                 // 32-bit floats (q_bits 0)
    bool hex = false;                    // Q integers in hex: their format's word in lines, the
                                         // array's type in C arrays
    CoefAssembler assembler = COEF_NO_ASSEMBLER;
    int align = 0;                       // the GNU assembler's .balign, when more than a value's bytes
    const char* section = nullptr;       // the GNU assembler's section instead of .rodata
    const char* c_attribute = nullptr;   // what stands before a C array's declaration
};

// The options that choose a form (the console takes them among the options
// that both programs share): "--format=FORMAT" (text, qN or float),
// "--c-array", "--asm=dc" or "--asm=gas", "--hex", "--align=B" (a power of
// two from 1 to 4096), "--section=NAME" (letters, digits, ".", "_" and "$",
// 1 to 200 of them) and "--c-attribute=TEXT" (1 to 200 printable ASCII
// characters).
struct CoefFormOption {
    const char* name;  // without the dashes
    bool takes_value;
};
extern const CoefFormOption COEF_FORM_OPTIONS[];
extern const int COEF_FORM_OPTION_COUNT;

// What option COEF_FORM_OPTIONS[index], given with value ("" for one that
// takes none), says of the form; false for a value that it does not take.
bool coef_form_option(int index, const char* value, CoefForm* form);

// Whether the options combine: --asm and --c-array exclude each other;
// --asm=dc and --hex need a Q format, --hex no --asm; --section and --align
// need --asm=gas; --c-attribute needs --c-array.
bool coef_form_valid(const CoefForm& form);

// The largest tolerance of a check of Q integers, in units: every two Q
// integers of a line, another generator's 2^31 for +1.0 among them, lie
// within 2^32 of each other.
constexpr double COEF_Q_TOLERANCE_MAX = 2147483648.0;

// Whether a stored file of the form can be checked within the tolerance:
// the line forms whose lines the number rule reads (the default lines,
// float lines, Q lines in decimal); for Q integers the tolerance is a
// whole number of units, 0 to COEF_Q_TOLERANCE_MAX.
bool coef_form_takes_tolerance(const CoefForm& form, double tolerance);

// How a check within a tolerance measures a line's difference.
enum CoefToleranceUnit {
    COEF_TIMES_LARGEST,  // the tolerance times the largest magnitude of the table
    COEF_WHOLE_UNITS,    // Q integers: the tolerance in units, every stored line a whole number
};
CoefToleranceUnit coef_form_tolerance_unit(const CoefForm& form);

// What a table is, for the forms that say so: a C array's first line (its
// comment) and its name, from the output's file name (coef_c_identifier).
struct CoefTable {
    const char* comment;    // without "/* " and " */"
    const char* file_name;  // the output's name
    std::size_t count;      // the values of the whole table
    const char* first_file_name = nullptr;  // the second output of a run: the first's name, so that
                                            // both fragments can be included in one file
};

// Where a value lies exactly halfway between two Q integers, the exact value
// that it stands for may lie on either side: side_of tells which (+1 above,
// -1 below, 0 when it cannot tell), for the value at index among those of
// one coef_table_add.
struct CoefSides {
    int (*side_of)(const void* context, std::size_t index, double value);
    const void* context;
};

enum CoefTableOutcome {
    COEF_TABLE_WRITTEN,
    COEF_TABLE_NOT_A_C_ARRAY,       // an empty table, or a double without a C literal (an infinity, a NaN)
    COEF_TABLE_NOT_ASSEMBLER_DATA,  // a double without an assembler's value (an infinity, a NaN)
    COEF_TABLE_DOES_NOT_FIT,        // a value beyond the Q format: line and value tell which
    COEF_TABLE_NOT_A_FLOAT,         // an infinity, a NaN or a value beyond the floats: line and value tell
    COEF_TABLE_SIDE_UNKNOWN,        // a halfway value whose side could not be told
};

// A table on its way to a writer (a plain record, set up by
// coef_table_begin).  The forms' own fields are the table writer's.
struct CoefTableWriter {
    CoefWriter* writer;
    CoefForm form;
    CoefTable table;
    int row;                 // the form's row
    double factor;           // 2^-shift
    std::size_t written;     // values so far
    int column;              // values on the line begun
    bool started;            // the first line written
    bool head_written;       // what goes before the first value written
    long long line;          // COEF_TABLE_DOES_NOT_FIT: the line of the value (from 1)...
    double value;            // ...and the value, as the table holds it
};

// The bytes of a table of count values in the form, for the forms whose
// lines all have one length (the lines of values); 0 for the others.
std::size_t coef_table_bytes(const CoefForm& form, std::size_t count);

// Begins a table of table.count values in the form: COEF_TABLE_WRITTEN, or
// COEF_TABLE_NOT_A_C_ARRAY for an empty C array.  Nothing is written before
// the first coef_table_add or coef_table_end.  The table's strings must live until
// coef_table_end.
CoefTableOutcome coef_table_begin(CoefTableWriter* out, CoefWriter* writer, const CoefTable& table,
                                  const CoefForm& form);

// Appends values[0], values[stride], ..., count of them (sides: null, or
// what decides the halfway Q values).  Each call's values are all checked
// before any of them is written: a refused one leaves the writer as the
// call found it.  A refused write stays recorded in the writer.
CoefTableOutcome coef_table_add(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                                const CoefSides* sides);

// Ends the table: what the form writes after its last value.
void coef_table_end(CoefTableWriter* out);

// The Q integer of value, |value| <= 1; false (and *q untouched) for a
// larger magnitude or NaN.
bool coef_q_of(double value, int q_bits, std::int32_t* q);

// Whether value*2^q_bits lies exactly halfway between two integers: there
// rounding value itself, which stands for an exact value near it, may be a
// rounding of a rounding.
bool coef_q_halfway(double value, int q_bits);

// The Q integer of a value that lies exactly halfway between two (as
// coef_q_halfway tells), rounded towards side: up for side > 0, down
// otherwise, with the saturation of coef_q_of.  False where coef_q_of is.
bool coef_q_of_side(double value, int q_bits, int side, std::int32_t* q);

// The value of a --format option: "text" (q_bits 0, the default lines) or
// "qN" for N from 1 to COEF_Q_MAX_BITS, without a leading zero.
bool coef_parse_format(const char* text, int* q_bits);

// An option's small number: decimal digits alone, without a leading zero
// (but "0" itself), at most most; false otherwise.
bool coef_parse_small_number(const char* text, int most, int* value);

// The width of a Q line's field: one more than the digits of 2^q_bits (6
// for Q15, 8 for Q23, 11 for Q31).  A Q line is the integer right-aligned
// in its field, then CR LF, so that every line has the same length.
int coef_q_field_width(int q_bits);

// The kinds of value: doubles; Q integers (decimal, or with --hex their
// two's complement in hex, upper case: in lines "0x" and the digits of the
// format's word, 16 bits up to Q15, 24 up to Q23, 32 above); 32-bit floats,
// the float nearest the value (ties to even), which lines write as the
// default lines write its value.
//
// The C-source form: an output as a fragment that a C or C++ file can
// #include, LF line ends, the same bytes on every platform:
//   /* COMMENT */
//   #include <stdint.h>                 (integers only)
//   [ATTRIBUTE ]static const TYPE IDENTIFIER[COUNT] = {
//       v, v, v, v,
//   };
// TYPE double, float, int16_t up to Q15, int32_t above.  Doubles as 17
// significant digits in the default lines' style (-1.2345678901234567e-005,
// zero unsigned), which a C compiler reads back as the same double; floats
// as 9 and an f (-7.07106769e-001f); integers in decimal, -2^31 as
// (-2147483647 - 1), or in hex as (int16_t)0xXXXX and (int32_t)0xXXXXXXXX.
//
// Data for assemblers that take dc directives (Q integers only), LF line
// ends: "; COMMENT", then lines of a tab, dc, a tab and up to eight values
// separated by commas, each $ and its hex digits in the format's word.
//
// Data for the GNU assembler on ELF targets, LF line ends: "/* COMMENT */",
// then the section (.rodata or the form's, flags "a", %progbits), .balign
// (the value's bytes, or the form's alignment when more), .global, .type
// and the label IDENTIFIER, lines of a tab, .2byte, .4byte or .8byte, a tab
// and up to eight values separated by ", " (0x and the hex digits: Q
// integers in 16 bits up to Q15 and 32 above, a float's bits, a double's
// bits; zero of either sign all zero bits), then .size and an empty
// .note.GNU-stack section.  An empty table is the first line alone, in
// both assemblers' forms.

// The bytes of the well-formed UTF-8 character that begins
// text[0 .. available) (1 for ASCII), or 0 when none begins there: a
// continuation byte alone, an overlong form, a surrogate, a code point
// beyond U+10FFFF, a sequence cut short.  valid_prefix, when not null, gets
// the character's bytes, or for none the bytes of the sequence that fit
// before it broke (0 for a byte that begins no sequence).
std::size_t coef_utf8_character(const char* text, std::size_t available, std::size_t* valid_prefix = nullptr);

// The C name (a C array's, a GNU-assembler symbol's) for an output's file
// name, one that compiles beside any other in C and C++: the name without
// its folder and without its last dot and what follows; each UTF-8
// character that cannot be in a C name (all but ASCII letters, digits and
// "_"; a byte that begins no valid character counts as one) becomes one
// "_"; nothing left becomes "x"; a name that begins with a digit or with
// "_" (the compiler's at file scope) gets an "x" in front; a taken name
// gets a "_" at its end (cos_, int_, imaginary_).  Taken are the names of
// c_names.inc (the keywords of C and C++, the C17 library summary, the
// names of <math.h>, <stddef.h>, <stdint.h> and <complex.h> in glibc and
// MinGW-w64, main, std, nullptr_t, the macros that GCC, Clang and MinGW
// predefine without a leading underscore; tools/make_c_names.py makes it)
// and the library's names with a width N, any decimal digits (intN_t,
// uintN_t, int_leastN_t, uint_leastN_t, int_fastN_t, uint_fastN_t,
// INTN_MIN, INTN_MAX, UINTN_MAX, the same of LEAST and FAST, INTN_C,
// UINTN_C, PRIdN, PRIdLEASTN, PRIdFASTN and so on for PRI with d, i, o, u,
// x, X and SCN with d, i, o, u, x).  first_file_name is null for a run's
// first output; for its second, the first's file name: when both would get
// the same name, the second gets "_2" at its end (re.txt and re.h: re,
// re_2), and a "_" after that when this makes a taken name (M_SQRT1_2_).
std::string coef_c_identifier(const char* file_name, const char* first_file_name);

// A file name without its folder, each character outside printable ASCII
// shown as one "?" (a byte that begins no valid UTF-8 character counts as
// one character), for a comment.
std::string coef_printable_base_name(const char* file_name);

// ---------------------------------------------------------------------------
// Checks (coef_check.cpp): a stored file against what would be written.

// A checking writer: instead of writing, it compares what a writer would
// write with the named file, opened for reading only, byte for byte, and
// tells a file that differs only in its line ends from one that differs
// otherwise.  A file that is not a regular file (a device, a pipe) may
// never end: it is read as far as the computed bytes, with one more for
// each line feed that has no CR before it, and one byte more, and a file
// that holds that byte differs (COEF_CHECK_DIFFERS, at its first differing
// line, or the one after the computed lines).  A regular file is read to
// its end.  It takes every write call of a writer; nothing is created,
// emptied or written.  The kept files are refused as coef_create refuses them
// (COEF_OPEN_PROTECTED, *kept); COEF_OPEN_FAILED when the file cannot be
// opened or read.
CoefOpenResult coef_open_check(const char* name, const CoefKeptFile* keep, int keep_count, CoefWriter** writer,
                               const CoefKeptFile** kept);

enum CoefCheckOutcome {
    COEF_CHECK_SAME,        // the file holds exactly what would be written
    COEF_CHECK_DIFFERS,     // it differs first in the computed line `line`
    COEF_CHECK_LINE_COUNT,  // it differs, and has file_lines lines against computed_lines
    COEF_CHECK_READ_ERROR,  // reading it failed
    COEF_CHECK_LF_ENDS,     // it holds the computed table with every CR LF of it an LF
    COEF_CHECK_CR_LF_ENDS,  // it holds the computed table with every LF of it a CR LF
};
// A file with some line ends of the one kind and some of the other differs
// (COEF_CHECK_DIFFERS) at the first line whose end is not the computed one.

struct CoefCheck {
    CoefCheckOutcome outcome;
    long long line;
    long long file_lines;      // line feeds, and a last line without one
    long long computed_lines;
};

// Ends a checking writer's comparison and frees the handle.
CoefCheck coef_close_check(CoefWriter* writer);

// A checking writer for a check within a tolerance (the line forms that
// the number rule reads): the file is opened as coef_open_check opens it,
// and read through the reader; of what is written to it, each line's value
// by the number rule is kept (the value that the line would hold: a
// double's 15 digits, a float's, a Q integer), and nothing else is
// compared.  A file that is not a regular file is read as far as the
// computed lines and the start of one more (COEF_WITHIN_DIFFERS).
CoefOpenResult coef_open_check_within(const char* name, const CoefKeptFile* keep, int keep_count,
                                      CoefWriter** writer, const CoefKeptFile** kept);

// coef_close_within's findings: each line of the file is read by the tap
// file's number rule and compared with the value kept for it; the file
// passes when the line counts agree and every line differs by at most
// tolerance times the largest magnitude of the values (COEF_TIMES_LARGEST),
// or by at most tolerance (COEF_WHOLE_UNITS).  In whole units a line must
// hold one whole number from -2^31 to 2^31 and nothing else but white
// space, the number as the rule reads it in full (3.0, 1e2 and 7e are whole
// numbers), and no line may be longer than COEF_LINE_MAX characters.
enum CoefWithinOutcome {
    COEF_WITHIN,                // every line close enough
    COEF_WITHIN_READ_ERROR,     // reading it failed
    COEF_WITHIN_OUT_OF_MEMORY,  // the values could not be kept
    COEF_WITHIN_NOT_A_NUMBER,   // line `line` (text) holds no number
    COEF_WITHIN_OUT_OF_RANGE,   // line `line` (text) holds a number beyond the range of doubles
                                // (in whole units: beyond -2^31 .. 2^31)
    COEF_WITHIN_NOT_WHOLE,      // whole units: line `line` (text) holds a number that is not whole,
                                // or more than its number
    COEF_WITHIN_LINE_TOO_LONG,  // whole units: line `line` is longer than COEF_LINE_MAX characters
                                // (text: its first piece)
    COEF_WITHIN_LINE_COUNT,     // file_lines lines against computed_lines
    COEF_WITHIN_BEYOND,         // line `line`, the worst, differs by difference, more than allowed
    COEF_WITHIN_DIFFERS,        // a file that is not a regular file holds more than the computed
                                // lines: `line` is its first beyond the tolerance, else the one
                                // after the computed lines
};

struct CoefWithin {
    CoefWithinOutcome outcome;
    long long line;
    char text[COEF_LINE_BUFFER_SIZE];  // the line as read
    double difference;                 // the worst line's (in whole units, a whole number)
    double largest;                    // the largest magnitude of the computed values
    long long file_lines;
    long long computed_lines;
};

// Ends a check within a tolerance (a writer of coef_open_check_within) and
// frees the handle.
CoefWithin coef_close_within(CoefWriter* writer, double tolerance, CoefToleranceUnit unit);

// Writes out what is held, closes the file and frees the handle.  Returns
// false when any write or the closing failed; the handle is gone either way.
// A broken pipe is such a failure, not the end of the program.  The output
// is not yet in place: coef_commit_outputs puts it there.
bool coef_close_writer(CoefWriter* writer);

// Puts every output created since the last commit in place, in the order
// they were created, with the signals above held back from the first
// renaming to the last.  Returns null when all are in place; otherwise the
// name (as given to coef_create) of the first that is not (a renaming
// failed, or its writer was not closed), with the outputs before it in
// place and it and those after it as they were.  A renaming fails
// unforeseen only: what could not be renamed over was written in place.
// After a failure the signals stay held back until the next call of this
// module's outputs (coef_create, coef_commit_outputs, coef_discard_outputs,
// which the program's end calls), so that the caller's message is written
// before a signal that arrived meanwhile takes effect.
const char* coef_commit_outputs();

// Removes every output created since the last commit that is not in place:
// closes the writers still open without writing them out, removes the files
// written aside and the names that the run created.  What every other end
// of the program does.
void coef_discard_outputs();

CoefFileId coef_writer_file(const CoefWriter* writer);

// Opens an existing file for reading.  Fails (COEF_OPEN_FAILED) when it does
// not exist, cannot be opened, cannot be read at all (a directory), or its
// identity cannot be taken (it could not be kept from the outputs).
CoefOpenResult coef_open(const char* name, CoefReader** reader);

CoefFileId coef_reader_file(const CoefReader* reader);

enum CoefReadResult {
    COEF_READ_ERROR = -1,  // the device failed (or the file could not be rewound)
    COEF_READ_END = 0,     // the text was exhausted before a line began
    COEF_READ_LINE = 1,    // a line was delivered
};

// Delivers the next line of the text into line: its characters up to and
// including the next LF, never more than COEF_LINE_MAX of them, then a zero;
// *length is the number of characters.  A last line without LF is delivered
// whole; a final LF yields no empty line.
CoefReadResult coef_read_line(CoefReader* reader, char line[COEF_LINE_BUFFER_SIZE], std::size_t* length);

// Standard input, read from where it stands, as coef_open reads a file.
CoefOpenResult coef_open_standard_input(CoefReader** reader);

// Makes the next coef_read_line start again at the first line.  A file that
// cannot be rewound (a pipe, a FIFO, a terminal) is read once: after a
// rewind its next coef_read_line is COEF_READ_ERROR.
void coef_rewind(CoefReader* reader);

// Closes a file opened for reading and frees the handle.
void coef_close_reader(CoefReader* reader);

enum CoefParseResult {
    COEF_PARSE_BLANK = -1,        // the line holds only white space
    COEF_PARSE_NOT_A_NUMBER = 0,  // the first character after the white space cannot begin a number
    COEF_PARSE_NUMBER = 1,        // *value holds the number
};

// The value-line reader.  Applies the number rule to the start of a line
// (line[0 .. length), then a zero; an earlier zero byte ends it, and
// nothing from line[length] on is read): white space, an optional sign,
// digits with an optional point (at least one digit), then optionally e or E
// with an optional sign and digits.  What follows the number is ignored.
// There is no hex form, no d exponent and no word for infinity or NaN.
// A number stores the nearest double: an infinity of the number's sign when
// it is beyond the range of doubles, zero or a subnormal when it is below.
// Otherwise the destination is left untouched.  For a number, when
// text_after_number is not null, it tells whether anything but white space
// follows the number before the line's end (the strict reading's test).
CoefParseResult coef_parse_line(const char* line, std::size_t length, double* value,
                                bool* text_after_number = nullptr);

// Whether the line holds one number and nothing but white space around it,
// the number as the rule reads it in full: an exponent letter and its sign
// without digits are the number's (2e and 2e+ are 2), as they are its
// exponent 0.  The reading of an option's number and of a Q line.
bool coef_only_number(const char* line, std::size_t length);

// The line renderer, on its own: the written line of one value into
// line[0..23] (not zero-terminated).  Finite values: 15 significant digits,
// correctly rounded (halves to even), a three-digit exponent, zero of either
// sign without a minus.  Infinities and NaNs become "inf", "-inf" and "nan",
// right-justified in the field.
void coef_render_line(double value, char line[COEF_LINE_BYTES]);

// The lines of values[0], values[stride], ... into out[0 .. 24*count - 1]:
// coef_render_line for each, by the fastest way that cpu_features() offers
// (four values at a time by AVX2, or the digits by SSE2 on x86-64), or by
// the portable way that every processor has; all write the same bytes.
void coef_render_lines(const double* values, std::size_t count, std::size_t stride, char* out);

// How many values since the program started the renderer could not settle
// from its product and gave to the exact conversion.
long coef_render_exact_conversions();
