// The console side that both dialogues share: clearing the screen, reading
// answers, and ending the program with a message.
//
// Every answer to a prompt is one word of standard input.  White space (line
// ends included) before a word is skipped, so an empty line answers nothing;
// the word ends at the next white-space character, and whatever follows
// stays in the input for the next prompt.  The readers write out standard
// output first, so that the prompt is visible before an answer is awaited,
// also when standard output is a pipe.
#pragma once

#include <cstdio>
#include <string>

// Writes ESC [ 2 J (clear the screen), then, as a second write, ESC [ H
// (cursor to the top left corner) to standard output.
void console_clear_screen();

// Writes the message to the error stream and ends the program with status
// 1.  std::exit writes out and closes every C stream still open, so the
// coefficient files that are open keep what was written to them.
[[noreturn]] void console_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads one word of any length into word.  Returns false when the input ends
// before a word begins.
bool console_read_word(std::FILE* in, std::string* word);

// Reads a file name from standard input; at the end of input it fails with
// "Error: unexpected end of input\n".  The name is used as typed.
void console_read_name(std::string* name);

// Reads a whole number from standard input (as console_read_whole_number);
// at the end of input it fails like console_read_name, and with
// not_a_number_message when the answer does not begin with a whole number.
long long console_read_number(const char* not_a_number_message);

enum ConsoleNumberResult {
    CONSOLE_END,           // the input ended before the answer began
    CONSOLE_NOT_A_NUMBER,  // the answer does not begin with a whole number
    CONSOLE_NUMBER,        // *value holds the number
};

// Whole numbers beyond this magnitude are stored as it, with their sign; the
// dialogues' limits lie far inside it.
constexpr long long CONSOLE_NUMBER_CLAMP = 1000000000000LL;

// Reads a decimal whole number with an optional sign.  Reading stops at the
// first character that cannot continue the number, and that character stays
// in the input (a sign not followed by a digit is consumed).
ConsoleNumberResult console_read_whole_number(std::FILE* in, long long* value);
