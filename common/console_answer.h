// Console answers: every answer to a prompt of either dialogue is one word of
// standard input.  White space (line ends included) before a word is skipped,
// so an empty line answers nothing; the word ends at the next white-space
// character, and whatever follows stays in the input for the next prompt.
//
// Both readers write out standard output first, so that the prompt is
// visible before an answer is awaited, also when standard output is a pipe.
#pragma once

#include <cstdio>
#include <string>

// Reads one word of any length into word.  Returns false when the input ends
// before a word begins.
bool answer_read_word(std::FILE* in, std::string* word);

enum AnswerNumberResult {
    ANSWER_END,            // the input ended before the answer began
    ANSWER_NOT_A_NUMBER,   // the answer does not begin with a whole number
    ANSWER_NUMBER,         // *value holds the number
};

// Whole numbers beyond this magnitude are stored as it, with their sign; the
// dialogues' limits lie far inside it.
constexpr long long ANSWER_NUMBER_CLAMP = 1000000000000LL;

// Reads a decimal whole number with an optional sign.  Reading stops at the
// first character that cannot continue the number, and that character stays
// in the input (a sign not followed by a digit is consumed).
AnswerNumberResult answer_read_whole_number(std::FILE* in, long long* value);
