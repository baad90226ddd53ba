// The console side that both dialogues share: preparing the standard
// streams, clearing the screen, reading answers, and ending the program.
// Only this module and the two dialogues print or end the program.
//
// Every answer to a prompt is one word of standard input.  White space (line
// ends included) before a word is skipped, so an empty line answers nothing;
// the word ends at the next white-space character, and whatever follows
// stays in the input for the next prompt.  Readers write out standard output
// before they wait, so that the prompt is visible before an answer is
// awaited, also when standard output is a pipe.
//
// Two kinds of reader: console_read_* only report what they found, for any
// stream; console_ask_* write a prompt, read standard input and end the
// program with a message when no usable answer comes.
#pragma once

#include <cstdio>
#include <string>

// First thing in each program.  Opens /dev/null on each of descriptors 0,
// 1 and 2 that is not open, so that no file the program creates takes
// their numbers (a prompt would land in a table); with standard input
// closed, the first prompt then meets the end of input.  On Windows it also
// puts standard output and the error stream in binary mode (the same bytes
// as elsewhere) and lets a console interpret the clear-screen sequence.
void console_start();

// Writes ESC [ 2 J (clear the screen), then ESC [ H (cursor to the top left
// corner) to standard output, with two calls (both land in stdout's buffer).
void console_clear_screen();

// Writes the message to the error stream and ends the program with status
// 1.  Every coefficient file still open is written out and closed.
[[noreturn]] void console_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, with the message on standard output: the place of the messages
// about failed allocations of the data and W arrays.
[[noreturn]] void console_fail_on_output(const char* message);

// "Error: out of memory\n", for every other allocation that fails.
[[noreturn]] void console_fail_out_of_memory();

// The last step of a run that succeeded: standard output is written out,
// and when any of it could not be written (a full disk, /dev/full) the
// program ends with "Error writing standard output\n" and status 1.
// Returns the exit status 0 otherwise.
int console_finish();

enum ConsoleAnswer {
    CONSOLE_ANSWER,         // the answer is stored
    CONSOLE_END,            // the input ended before the answer began
    CONSOLE_NOT_A_NUMBER,   // the answer does not begin with a whole number
    CONSOLE_OUT_OF_MEMORY,  // the word is longer than the memory there is
};

// Reads one word of any length into word (CONSOLE_ANSWER, CONSOLE_END or
// CONSOLE_OUT_OF_MEMORY).
ConsoleAnswer console_read_word(std::FILE* in, std::string* word);

// Whole numbers beyond this magnitude are stored as it, with their sign; the
// dialogues' limits lie far inside it.
constexpr long long CONSOLE_NUMBER_CLAMP = 1000000000000LL;

// Reads a decimal whole number with an optional sign.  Reading stops at the
// first character that cannot continue the number, and that character stays
// in the input (a sign not followed by a digit is consumed).
ConsoleAnswer console_read_whole_number(std::FILE* in, long long* value);

// Writes the prompt and reads a file name, used as typed.  Ends the program
// with "Error: unexpected end of input\n" at the end of input and with
// "Error: out of memory\n" for a name longer than the memory there is.
void console_ask_name(const char* prompt, std::string* name);

// Writes the prompt and reads a whole number.  Ends the program as
// console_ask_name does, and with not_a_number_message when the answer does
// not begin with a whole number.
long long console_ask_number(const char* prompt, const char* not_a_number_message);
