#include "console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_files.h"

namespace {

// An input stream holding text, as standard input would: a file of the
// test's own, opened in binary mode.
std::FILE* input(const std::string& text)
{
    static ScratchDir dir;
    static int count = 0;
    std::string path = dir / ("input" + std::to_string(++count));
    file_write(path, text);
    return std::fopen(path.c_str(), "rb");
}

std::string rest(std::FILE* in)
{
    std::string text;
    int c;
    while ((c = std::getc(in)) != EOF)
        text.push_back(static_cast<char>(c));
    return text;
}

TEST(ConsoleReadWord, SkipsWhiteSpaceAndLeavesTheRestOfTheLine)
{
    struct Case {
        const char* input;
        ConsoleAnswer answer;
        const char* word;
        const char* rest;
    };
    const Case cases[] = {
        // input                    answer           word          left in the input
        {"taps.txt\n", CONSOLE_ANSWER, "taps.txt", "\n"},
        {"\n\n  \t taps.txt 64 x\n", CONSOLE_ANSWER, "taps.txt", " 64 x\n"},
        {"dir/name.with.dots", CONSOLE_ANSWER, "dir/name.with.dots", ""},
        {"\r\v\fa", CONSOLE_ANSWER, "a", ""},
        {"", CONSOLE_END, "", ""},
        {" \n\t\n", CONSOLE_END, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* in = input(c.input);
        std::string word;
        EXPECT_EQ(console_read_word(in, &word), c.answer);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(rest(in), c.rest);
        std::fclose(in);
    }
}

TEST(ConsoleReadWord, TakesWordsOfAnyLength)
{
    std::string long_name(10000, 'n');
    std::FILE* in = input(long_name + " next");
    std::string word;
    EXPECT_EQ(console_read_word(in, &word), CONSOLE_ANSWER);
    EXPECT_EQ(word, long_name);
    std::fclose(in);
}

TEST(ConsoleReadWholeNumber, StopsAtTheFirstCharacterThatCannotContinueIt)
{
    struct Case {
        const char* input;
        ConsoleAnswer result;
        long long value;
        const char* rest;
    };
    const Case cases[] = {
        // input              result               value    left in the input
        {"64\n", CONSOLE_ANSWER, 64, "\n"},
        {"\n\n  1024 re im", CONSOLE_ANSWER, 1024, " re im"},
        {"64abc", CONSOLE_ANSWER, 64, "abc"},
        {"-7 x", CONSOLE_ANSWER, -7, " x"},
        {"+12", CONSOLE_ANSWER, 12, ""},
        {"007", CONSOLE_ANSWER, 7, ""},
        {"32768", CONSOLE_ANSWER, 32768, ""},
        {"99999999999999999999999", CONSOLE_ANSWER, CONSOLE_NUMBER_CLAMP, ""},
        {"-99999999999999999999999", CONSOLE_ANSWER, -CONSOLE_NUMBER_CLAMP, ""},
        {"abc", CONSOLE_NOT_A_NUMBER, 0, "abc"},
        {"-x", CONSOLE_NOT_A_NUMBER, 0, "x"},
        {"+", CONSOLE_NOT_A_NUMBER, 0, ""},
        {"", CONSOLE_END, 0, ""},
        {" \n ", CONSOLE_END, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::FILE* in = input(c.input);
        long long value = 0;
        EXPECT_EQ(console_read_whole_number(in, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest(in), c.rest);
        std::fclose(in);
    }
}

}  // namespace
