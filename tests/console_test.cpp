// SPDX-License-Identifier: MIT
#include "console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

#include <string>

#include "test_files.h"

namespace {

#ifdef _WIN32
// Without _O_BINARY the Windows runtime would turn CR LF into LF while reading, and the bytes left
// over would not match the table.
constexpr int READ_ONLY = _O_RDONLY | _O_BINARY;
#else
constexpr int READ_ONLY = O_RDONLY;
#endif

// An input holding text, as standard input would: a file of the test's own.
struct Input {
    ConsoleInput in;
    Input(const std::string& text)
    {
        // One folder serves every Input of the process; the counter gives each its own file
        // (input1, input2 and so on), so no case reads another's text.
        static ScratchDir dir;
        static int count = 0;
        std::string path = dir / ("input" + std::to_string(++count));
        file_write(path, text);
        console_input_open(&in, open(path.c_str(), READ_ONLY));
    }
    ~Input() { close(in.fd); }
    // What is left in the input: the rest of the block, then of the file.
    std::string rest()
    {
        // The reader takes the file in blocks, so bytes may already have left the descriptor
        // without being consumed. These, from position up to length, come first; reading the
        // descriptor alone would lose them.
        std::string text(reinterpret_cast<const char*>(in.block) + in.position,
                         static_cast<size_t>(in.length - in.position));
        char buffer[256];
        int n;
        while ((n = static_cast<int>(read(in.fd, buffer, sizeof buffer))) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }
};

TEST(ConsoleReadWord, SkipsWhiteSpaceAndLeavesTheRestOfTheLine)
{
    struct Case {
        std::string input;
        ConsoleAnswer answer;
        std::string word;
        std::string rest;
    };
    // The row with a zero byte gives its lengths explicitly, because a plain literal would end at
    // that byte: 11 bytes go in, the word takes 9 of them ("keep", the zero, ".txt") and " x"
    // stays. This is also why the table holds std::string and not const char*.
    const Case cases[] = {
        // input                    answer           word          left in the input
        {"taps.txt\n", CONSOLE_ANSWER, "taps.txt", "\n"},
        {"\n\n  \t taps.txt 64 x\n", CONSOLE_ANSWER, "taps.txt", " 64 x\n"},
        {"dir/name.with.dots", CONSOLE_ANSWER, "dir/name.with.dots", ""},
        {"\r\v\fa", CONSOLE_ANSWER, "a", ""},
        {std::string("keep\0.txt x", 11), CONSOLE_ANSWER, std::string("keep\0.txt", 9), " x"},
        {"", CONSOLE_END, "", ""},
        {" \n\t\n", CONSOLE_END, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Input input(c.input);
        std::string word;
        EXPECT_EQ(console_read_word(&input.in, &word), c.answer);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(input.rest(), c.rest);
    }
}

TEST(ConsoleReadWord, TakesWordsOfAnyLength)
{
    // Longer than the input's block, and ending in the next one.
    std::string long_name(10000, 'n');
    // The word and " next" make 10005 bytes, so the second read has to go on from where the first
    // stopped, in a later block, with no byte lost or repeated.
    Input input(long_name + " next");
    std::string word;
    EXPECT_EQ(console_read_word(&input.in, &word), CONSOLE_ANSWER);
    EXPECT_EQ(word, long_name);
    EXPECT_EQ(console_read_word(&input.in, &word), CONSOLE_ANSWER);
    EXPECT_EQ(word, "next");
    EXPECT_EQ(console_read_word(&input.in, &word), CONSOLE_END);
}

TEST(ConsoleReadWholeNumber, StopsAtTheFirstCharacterThatCannotContinueIt)
{
    struct Case {
        const char* input;
        ConsoleAnswer result;
        long long value;
        const char* rest;
    };
    // A number too large for the clamp is still consumed to its last digit and counts as an
    // answer; only its value is limited. A lone sign is consumed as well, so "-x" leaves "x".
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
        Input input(c.input);
        // The rows without a number expect 0, so a reader that stored something else on failure
        // would be caught.
        long long value = 0;
        EXPECT_EQ(console_read_whole_number(&input.in, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(input.rest(), c.rest);
    }
}

#ifndef _WIN32
TEST(ConsoleInput, TellsAFailingInputFromItsEnd)
{
    // A directory, and a descriptor open for writing only: reads fail.
    ScratchDir dir;
    file_write(dir / "answers", "64 c s\n");
    // Reading a directory fails with EISDIR, and reading a write-only descriptor with EBADF. Both
    // readers are called on the same input, so the failure has to be reported again after the
    // first time and not turn into an end.
    for (int fd : {open(dir.path.c_str(), O_RDONLY), open((dir / "answers").c_str(), O_WRONLY)}) {
        ConsoleInput in;
        console_input_open(&in, fd);
        std::string word;
        long long value = 0;
        EXPECT_EQ(console_read_word(&in, &word), CONSOLE_READ_ERROR);
        EXPECT_EQ(console_read_whole_number(&in, &value), CONSOLE_READ_ERROR);
        close(fd);
    }
}

TEST(ConsoleInput, WaitsForANonBlockingInput)
{
    // A pipe in non-blocking mode whose answers come late: no read of it
    // may be taken for the end of the input.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(write(ends[1], "64 co", 5), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(write(ends[1], "s.txt\n", 6), 6);
        close(ends[1]);
    });
    ConsoleInput in;
    console_input_open(&in, ends[0]);
    long long value = 0;
    std::string word;
    EXPECT_EQ(console_read_whole_number(&in, &value), CONSOLE_ANSWER);
    EXPECT_EQ(value, 64);
    EXPECT_EQ(console_read_word(&in, &word), CONSOLE_ANSWER);
    EXPECT_EQ(word, "cos.txt");
    EXPECT_EQ(console_read_word(&in, &word), CONSOLE_END);
    writer.join();
    close(ends[0]);
}
#endif

#ifdef _WIN32
TEST(ConsoleUtf8, TellsUtf8AndShowsWhatIsNotAsReplacementCharacters)
{
    const std::string R = "\xef\xbf\xbd";  // U+FFFD
    struct Case {
        std::string bytes;
        bool utf8;
        std::string shown;
    };
    const Case cases[] = {
        // bytes                                  UTF-8  shown
        {"", true, ""},
        {"taps.txt", true, "taps.txt"},
        {"Tiefpa\xc3\x9f.txt", true, "Tiefpa\xc3\x9f.txt"},
        {"\xe5\x90\x8d\xef\xbc\xb4\xf0\x9f\x98\x80", true, "\xe5\x90\x8d\xef\xbc\xb4\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf\xed\x9f\xbf", true, "\xf4\x8f\xbf\xbf\xed\x9f\xbf"},  // U+10FFFF, U+D7FF
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"Tiefpa\xe1.txt", false, "Tiefpa" + R + ".txt"},     // code page 437's sharp s
        {"\x96\xbc\x91\x4f", false, R + R + R + "O"},       // code page 932's double bytes
        {"a\xed\xa0\x80z", false, "a" + R + "z"},             // a lone surrogate: one character
        {"\xed\xbf\xbf", false, R},
        {"\xc0\xaf\xe0\x80\xaf", false, R + R + R + R + R},  // longer forms of a slash
        {"\xf4\x90\x80\x80", false, R + R + R + R},          // beyond U+10FFFF
        {"\xe2\x82 x", false, R + " x"},                      // a sequence cut short
        {"x\xf0\x9f\x98", false, "x" + R},
        {"\x80\xbf\xf8\xff", false, R + R + R + R},          // stray bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(console_is_utf8(c.bytes), c.utf8);
        EXPECT_EQ(console_shown_name(c.bytes), c.shown);
    }
}

TEST(ConsoleUtf8, ReadsAPipedAnswerThatIsNoUtf8InTheCodePage)
{
    struct Case {
        std::string answer;
        unsigned code_page;
        bool read;
        std::string utf8;
    };
    const Case cases[] = {
        // answer                      code page  read   UTF-8
        {"Tiefpa\xe1.txt", 437, true, "Tiefpa\xc3\x9f.txt"},
        {"Tiefpa\xe1.txt", 850, true, "Tiefpa\xc3\x9f.txt"},
        {"\x9d\xff", 437, true, "\xc2\xa5\xc2\xa0"},
        {"\x9d\xff", 850, true, "\xc3\x98\xc2\xa0"},
        {"\x96\xbc\x91\x4f.txt", 932, true, "\xe5\x90\x8d\xe5\x89\x8d.txt"},
        {std::string("a\0\xe1", 3), 437, true, std::string("a\0\xc3\x9f", 4)},
        // UTF-8 stays UTF-8, also where the code page would read it.
        {"Tiefpa\xc3\x9f.txt", 437, true, "Tiefpa\xc3\x9f.txt"},
        {"taps.txt", 932, true, "taps.txt"},
        // What the code page cannot read is refused, shown with its default
        // character.
        {"c\x81", 932, false, "c\xe3\x83\xbb"},
        {"\xff.txt", 65001, false, "\xef\xbf\xbd.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string answer = c.answer;
        EXPECT_EQ(console_piped_answer_in_utf8(&answer, c.code_page), c.read);
        EXPECT_EQ(answer, c.utf8);
    }
}
#endif

}  // namespace
