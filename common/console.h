// SPDX-License-Identifier: MIT
// The console side that both dialogues share: preparing the standard
// streams, reading the command line, clearing the screen, reading answers,
// and ending the program.  Only this module and the two dialogues print or
// end the program.
//
// The answers come one of two ways.  Typed at the prompts (no arguments):
// every answer is one word of standard input; white space (line ends
// included) before a word is skipped, so an empty line answers nothing; the
// word ends at the next white-space character, and whatever follows stays
// in the input for the next prompt.  Readers write out standard output
// before they wait, so that the prompt is visible before an answer is
// awaited, also when standard output is a pipe.  Or given as arguments, for
// scripts: each argument is one whole answer, used exactly as given, in the
// order of the prompts; standard input is not read, and standard output
// gets nothing of the dialogue (no screen clearing, banner, prompt, count or
// progress message), while every check, warning and error message stays as
// it is.
//
// Two kinds of reader: console_read_* only report what they found, for any
// input; console_ask_* take the next answer (writing its prompt when it is
// typed) and end the program with a message when no usable answer comes.
#pragma once

#include <string>

#include "coef_file.h"

// An option of a program's own, written in full as "--NAME" or, when it
// takes a value, "--NAME=VALUE".  The options that both programs take are
// the console's (console_output_options, console_input_options).
struct ConsoleOption {
    const char* name;    // without the dashes
    bool takes_value;
    const char** value;  // set by console_start: null when not given, "" for one without a value
};

// What a program tells the console about its command line.
struct ConsoleProgram {
    const char* usage;    // the usage line, without a line end
    const char* help;     // the lines that follow it for --help
    const char* version;  // "NAME VERSION", without a line end
    int answer_count;     // how many answers the arguments give
    const ConsoleOption* options;  // the program's own
    int option_count;
};

// First thing in each program.  Opens /dev/null on each of descriptors 0,
// 1 and 2 that is not open, so that no file the program creates takes
// their numbers (a prompt would land in a table); with standard input
// closed, the first prompt then meets the end of input.  When /dev/null
// cannot be opened in its place, the program ends at once: "Error: cannot
// open /dev/null\n" on the error stream if that is open, status 1.  A
// file size limit makes a write fail (SIGXFSZ is ignored, before anything
// is written), so that it is reported as any refused write.  The rounding mode is set to round to
// nearest, which every computed value assumes.  On Windows it opens NUL in
// the same way, puts standard output and the error stream in binary mode
// (the same bytes as elsewhere) and lets a console interpret the
// clear-screen sequence.
//
// On Windows the arguments are the system's own, the UTF-16 command line
// as UTF-8: when they cannot be had (no memory), the program ends with
// "Error: out of memory\n", status 1, never on the code page's arguments.
//
// Then the command line: options first, each of the program's at most once,
// in any order (the shared ones, then the program's own); then no answers (they are typed) or exactly answer_count
// (they are the answers).  The first argument that does not begin with
// "--" (so "-", "-h" and "-64"), or any argument after "--", is the first
// answer, and an answer beginning with "--" is refused.  "--help" alone
// writes the usage line and the help to standard output, "--version" alone
// the version line, and either ends the program with status 0; anything
// else (an unknown or repeated option, a value missing or not wanted, the
// wrong number of answers) ends it as console_fail_usage does.
void console_start(int argc, char** argv, const ConsoleProgram& program);

// Whether the answers are the command line's arguments (not typed).
bool console_answers_are_arguments();

// The output options that both programs take, read and checked once: the
// form (COEF_FORM_OPTIONS: --format=text or qN, --c-array), --check, and
// --tolerance=T (with --check and a form that takes it only, T one number
// by the number rule in full, as console_parse_option_number reads it, and
// for Q integers a whole number of units).  A value that is malformed or
// does not apply ends the program as console_fail_usage does.
struct ConsoleOutputOptions {
    CoefForm form;     // the shift is the program's to set
    bool check;        // compare the outputs' files instead of writing them
    double tolerance;  // checking: how far each line may be, times the largest value (Q integers:
                       // in units); -1 for none
};
ConsoleOutputOptions console_output_options();

// The rules of the input that both programs take: --strict.
struct ConsoleInputOptions {
    bool strict;  // what the default lets pass is an error
};
ConsoleInputOptions console_input_options();

// Ends the program as a wrong command line does: the usage line alone on
// the error stream, status 2.  For a program's own checks of its options'
// values, before it opens anything.
[[noreturn]] void console_fail_usage();

// Writes what the dialogue shows (banner, counts, progress messages) to
// standard output, as printf would; nothing when the answers are arguments.
void console_show(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes ESC [ 2 J (clear the screen), then ESC [ H (cursor to the top left
// corner) to standard output, with two calls (both land in stdout's buffer);
// nothing when the answers are arguments.
void console_clear_screen();

// Writes the message to the error stream and ends the program with status
// 1.  No output of the run is put in place: what it wrote aside and the
// names it created are removed (coef_discard_outputs, at the exit).
[[noreturn]] void console_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the message to standard output and ends the program as
// console_fail does: the place of the messages
// about failed allocations of the data and W arrays.
[[noreturn]] void console_fail_to_stdout(const char* message);

// "Error: out of memory\n", for every other allocation that fails.
[[noreturn]] void console_fail_out_of_memory();

// "Error: internal check failed: WHAT\n": a computation refused an argument
// outside its range, which the dialogue should never have handed it (a
// fault of the program, not of its input).
[[noreturn]] void console_fail_internal_check(const char* what);

// The last step of a run that succeeded: standard output is written out,
// and when any of it could not be written (a full disk, /dev/full) the
// program ends with "Error writing standard output\n" and status 1; then
// every output is put in place (coef_commit_outputs), and when one cannot
// be, the program ends with "Error writing NAME\n" and status 1 (or by a
// signal that arrived during the renamings, once the message is written).
// Returns the exit status 0 otherwise.
int console_finish();

enum ConsoleAnswer {
    CONSOLE_ANSWER,         // the answer is stored
    CONSOLE_END,            // the input ended before the answer began
    CONSOLE_NOT_A_NUMBER,   // the answer does not begin with a whole number
    CONSOLE_OUT_OF_MEMORY,  // the word is longer than the memory there is
    CONSOLE_READ_ERROR,     // reading the input failed
};

// An input read by the console itself, from a descriptor, through a block
// of its own.  Only a read of zero bytes is the end of the input; a read
// that is interrupted is made again, one that would block on a descriptor
// in non-blocking mode waits for input, and any other failure is an error.
// Once ended or failed, an input stays so.
constexpr int CONSOLE_INPUT_BLOCK = 4096;
struct ConsoleInput {
    int fd;
    int position;  // the next unread byte of block
    int length;    // one past the last byte read into block
    bool ended;
    bool failed;
    unsigned char block[CONSOLE_INPUT_BLOCK];
};

void console_input_open(ConsoleInput* input, int fd);

// Reads one word of any length into word (CONSOLE_ANSWER, CONSOLE_END,
// CONSOLE_OUT_OF_MEMORY or CONSOLE_READ_ERROR).  A zero byte is a character
// of the word like any other.
ConsoleAnswer console_read_word(ConsoleInput* in, std::string* word);

// Whole numbers beyond this magnitude are stored as it, with their sign; the
// dialogues' limits lie far inside it.
constexpr long long CONSOLE_NUMBER_CLAMP = 1000000000000LL;

// Reads a decimal whole number with an optional sign.  Reading stops at the
// first character that cannot continue the number, and that character stays
// in the input (a sign not followed by a digit is consumed).
ConsoleAnswer console_read_whole_number(ConsoleInput* in, long long* value);

// A whole number given as an argument: an optional sign and digits, from
// the first character to the last, and nothing else.  Magnitudes beyond
// CONSOLE_NUMBER_CLAMP are stored as it, with their sign.
bool console_parse_whole_number(const char* text, long long* value);

// An option's number by the tap file's number rule in full (coef_only_number:
// 1e is 1), nothing after it, finite and not negative; false otherwise.
bool console_parse_option_number(const char* text, double* value);

// The standard streams as the program found them (standard input, standard
// output, the error stream), each with the message that refuses an output
// that is one of them: "Error: NAME is standard input\n", "... standard
// output\n", "... the error stream\n" (a printf format for the name).
struct ConsoleStreams {
    CoefKeptFile row[3];
};
ConsoleStreams console_kept_streams();

// One output of a run: its name as answered, its writer (or checking
// writer) and its table.
struct ConsoleOutput {
    std::string name;
    CoefWriter* file;
    CoefTableWriter table;
};

// Takes the next answer as an output's name (console_ask_name) and opens
// it as the options say for a table of count values: created (coef_create,
// its block sized to the table), or checked byte for byte or within the
// tolerance; every kept file is refused.  Ends the program with the
// refusing kept file's message, "Error opening NAME\n" or "Error: out of
// memory\n".
void console_open_output(const char* prompt, const CoefKeptFile* kept, int kept_count,
                         const ConsoleOutputOptions& options, std::size_t count, ConsoleOutput* output);

// Begins the output's table of count values in the options' form
// (coef_table_begin); the comment must live until the output is closed.
// first is null for the run's first output, and the first for its second,
// whose C name then differs from the first's (coef_c_identifier).  Ends the
// program with "Error: NAME cannot be a C array\n" for an empty C array.
void console_begin_table(ConsoleOutput* output, const ConsoleOutput* first, const char* comment, std::size_t count,
                         const ConsoleOutputOptions& options);

// The values of a table that coef_table_add refused: "Error: NAME cannot be
// a C array\n" for COEF_TABLE_NOT_A_C_ARRAY, "Error: internal check failed:
// a cosine or sine\n" for COEF_TABLE_SIDE_UNKNOWN; the dialogue reports
// COEF_TABLE_DOES_NOT_FIT itself (it knows what would fit).
[[noreturn]] void console_fail_table(const ConsoleOutput& output, CoefTableOutcome outcome);

// Ends the output's table and closes it.  Writing: true, or the program
// ends with "Error writing NAME\n".  Checking: true when the file holds
// the computed table; otherwise writes "NAME differs from the computed
// table at line L\n", "NAME has L lines; the computed table has M\n",
// "NAME has LF line ends; the computed table has CR LF\n" or "NAME has CR
// LF line ends; the computed table has LF\n" to the error stream and
// returns false.  Within a tolerance: true when the file passes; "NAME has
// L lines; the computed table has M\n" or "NAME line L differs by D, more
// than T times M\n" (each number as the default lines write it, without
// its blanks; for Q integers "NAME line L differs by D, more than T\n",
// whole numbers) and false when it does not.  A file that could not be
// read ends the program: "Error reading NAME\n", and within a tolerance a
// line without a number (for Q integers, without one whole number and
// nothing else) ends it with the tap file's messages for it; status 1.
bool console_close_output(ConsoleOutput* output, const ConsoleOutputOptions& options);

// Takes the next answer as a file name, used as typed or as given: writes
// the prompt and reads a word of standard input, or takes the next
// argument.  Ends the program with "Error: unexpected end of input\n" at the
// end of input, "Error reading standard input\n" when reading fails, and
// "Error: out of memory\n" for a name longer than the memory there is.  A
// name holding a zero byte names no file: "Error opening NAME\n", NAME as
// far as the zero byte.
//
// On Windows a name is UTF-8 once it is taken, so that every message shows
// it in UTF-8: a word piped in (standard input not a console) is read as
// console_piped_answer_in_utf8 tells, in the code page that the console
// reports for input (GetConsoleCP), or the OEM code page (GetOEMCP) when
// there is no console, the one cmd writes in.  A name that is still no
// UTF-8 (one the code page cannot read, a lone surrogate of the command line
// or of a console) names no file: "Error opening NAME\n", NAME as
// console_shown_name shows it.
void console_ask_name(const char* prompt, std::string* name);

// Takes the next answer as a whole number: typed, it must begin with one
// (console_read_whole_number); given as an argument, it must be one
// (console_parse_whole_number).  Ends the program as console_ask_name does,
// and with not_a_number_message when the answer is not such a number.
long long console_ask_number(const char* prompt, const char* not_a_number_message);

#ifdef _WIN32
// Whether the bytes are UTF-8 as a name must be to open a file: every
// character in its shortest form, none a surrogate or beyond U+10FFFF, no
// sequence cut short and no stray byte.
bool console_is_utf8(const std::string& bytes);

// The bytes as a message shows a name, in UTF-8: each character that is
// UTF-8 as itself, and each part that is not as one U+FFFD: a surrogate's
// three bytes (as a lone surrogate of the command line or of a console
// arrives), or the longest start of a sequence that cannot go on, or a
// stray byte.
std::string console_shown_name(const std::string& bytes);

// One piped answer as UTF-8: an answer that is UTF-8 stays as it is;
// another is read in the code page, exactly, and becomes its UTF-8 (true).
// When the code page cannot read it either (a byte it has no character
// for, a double-byte character cut short, a code page that cannot tell),
// false: the answer then holds what the code page makes of it (its default
// character for the rest), for its message alone, or stays as it was when
// the code page makes nothing of it.  Throws std::bad_alloc.
bool console_piped_answer_in_utf8(std::string* answer, unsigned code_page);
#endif
