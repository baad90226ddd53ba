/*
 * Runs the two answer readers over short texts and checks, in the table cases, what they return,
 * what they store and what they leave unread. input() puts a case's text into a temporary stream,
 * the reader under test takes its part, and rest() then drains the remainder. That order matters,
 * because rest() moves the stream to its end and fclose has to come last.
 */
#include "console_answer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// An input stream holding text, as standard input would.
std::FILE* input(const std::string& text)
{
    // A file from tmpfile is removed when it is closed, so the fclose in the tests is the whole
    // clean-up.
    std::FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    // Besides going back to the first byte, this allows reading: a stream just written to needs a
    // repositioning before it may be read.
    std::rewind(in);
    return in;
}

std::string rest(std::FILE* in)
{
    std::string text;
    // An int, so that EOF stays distinct from a byte of 0xFF.
    int c;
    while ((c = std::getc(in)) != EOF)
        text.push_back(static_cast<char>(c));
    return text;
}

TEST(AnswerReadWord, SkipsWhiteSpaceAndLeavesTheRestOfTheLine)
{
    struct Case {
        const char* input;
        bool found;
        const char* word;
        const char* rest;
    };
    const Case cases[] = {
        // input                    found  word          left in the input
        {"taps.txt\n", true, "taps.txt", "\n"},
        {"\n\n  \t taps.txt 64 x\n", true, "taps.txt", " 64 x\n"},
        {"dir/name.with.dots", true, "dir/name.with.dots", ""},
        {"\r\v\fa", true, "a", ""},
        {"", false, "", ""},
        {" \n\t\n", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* in = input(c.input);
        std::string word;
        EXPECT_EQ(answer_read_word(in, &word), c.found);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(rest(in), c.rest);
        std::fclose(in);
    }
}

TEST(AnswerReadWord, TakesWordsOfAnyLength)
{
    std::string long_name(10000, 'n');
    std::FILE* in = input(long_name + " next");
    std::string word;
    EXPECT_TRUE(answer_read_word(in, &word));
    EXPECT_EQ(word, long_name);
    std::fclose(in);
}

TEST(AnswerReadWholeNumber, StopsAtTheFirstCharacterThatCannotContinueIt)
{
    struct Case {
        const char* input;
        AnswerNumberResult result;
        long long value;
        const char* rest;
    };
    // A sign is consumed even when no digit follows: "-x" leaves "x", whereas "abc" is left whole.
    const Case cases[] = {
        // input              result               value    left in the input
        {"64\n", ANSWER_NUMBER, 64, "\n"},
        {"\n\n  1024 re im", ANSWER_NUMBER, 1024, " re im"},
        {"64abc", ANSWER_NUMBER, 64, "abc"},
        {"-7 x", ANSWER_NUMBER, -7, " x"},
        {"+12", ANSWER_NUMBER, 12, ""},
        {"007", ANSWER_NUMBER, 7, ""},
        {"32768", ANSWER_NUMBER, 32768, ""},
        {"99999999999999999999999", ANSWER_NUMBER, ANSWER_NUMBER_CLAMP, ""},
        {"-99999999999999999999999", ANSWER_NUMBER, -ANSWER_NUMBER_CLAMP, ""},
        {"abc", ANSWER_NOT_A_NUMBER, 0, "abc"},
        {"-x", ANSWER_NOT_A_NUMBER, 0, "x"},
        {"+", ANSWER_NOT_A_NUMBER, 0, ""},
        {"", ANSWER_END, 0, ""},
        {" \n ", ANSWER_END, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* in = input(c.input);
        long long value = 0;
        EXPECT_EQ(answer_read_whole_number(in, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest(in), c.rest);
        std::fclose(in);
    }
}

}  // namespace
