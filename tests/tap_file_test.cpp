// SPDX-License-Identifier: MIT
#include "tap_file.h"

#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "test_files.h"

namespace {

// Joins times copies of text; a count of zero gives an empty string. The cases use it to build
// files that sit exactly at MAX_TAP_COUNT and one tap past it.
std::string repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Hands back a reader that the caller must close with coef_close_reader. A failed open is recorded
// with EXPECT, since ASSERT cannot be used in a function that returns a value; each caller
// therefore asserts that the pointer is not null before reading.
CoefReader* open_file(const std::string& path)
{
    CoefReader* reader = nullptr;
    EXPECT_EQ(coef_open(path.c_str(), &reader), COEF_OPENED);
    return reader;
}

TEST(TapFileLines, KeepsEveryTapAndNamesTheFirstBadLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        TapFileStatus status;
        int tap_count;      // when OK
        int line_number;    // when a line is bad
        std::string line;   // its text as read
        std::vector<double> taps = {};  // when OK and given: the taps kept
    };
    const Case cases[] = {
        {"empty file", "", TAP_FILE_OK, 0, 0, ""},
        {"three taps", "1.0\r\n2.0\r\n3.0\r\n", TAP_FILE_OK, 3, 0, "", {1.0, 2.0, 3.0}},
        {"last line without LF", "1\n2", TAP_FILE_OK, 2, 0, "", {1.0, 2.0}},
        {"the number rule's forms", " +1.5e-3 \n-.5\n7.\n1E2x\n4.9e-324\n1e-400\n", TAP_FILE_OK, 6, 0, "",
         {1.5e-3, -.5, 7., 1E2, 4.9e-324, 0.0}},
        {"the most lines", repeat("0\n", MAX_TAP_COUNT), TAP_FILE_OK, MAX_TAP_COUNT, 0, ""},
        {"one line too many", repeat("0\n", MAX_TAP_COUNT + 1), TAP_FILE_TOO_LONG, 0, 0, ""},
        {"empty third line", "1\n2\n\n4\n", TAP_FILE_NOT_A_NUMBER, 0, 3, "\n"},
        {"a word", "1\nabc", TAP_FILE_NOT_A_NUMBER, 0, 2, "abc"},
        {"beyond the range of doubles", "1\n-1e999\r\n", TAP_FILE_OUT_OF_RANGE, 0, 2, "-1e999\n"},
        {"second piece of a long line", "1\n" + std::string(255, '5') + " x\n", TAP_FILE_NOT_A_NUMBER, 0, 3,
         " x\n"},
    };
    ScratchDir dir;
    // One buffer serves all cases and keeps values of earlier ones, so only its first tap_count
    // elements mean anything after a read.
    std::vector<double> taps(MAX_TAP_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_write(dir / "taps.txt", c.bytes);
        CoefReader* reader = open_file(dir / "taps.txt");
        ASSERT_NE(reader, nullptr);
        TapCount count;
        tap_file_read_lines(reader, &count, taps.data());
        // Closed before any check, so the line text compared below has to outlive the reader.
        coef_close_reader(reader);
        EXPECT_EQ(count.status, c.status);
        if (c.status == TAP_FILE_OK) {
            EXPECT_EQ(count.tap_count, c.tap_count);
        }
        // Rows that leave taps empty, such as the one with the most lines, are checked by their
        // count alone.
        if (c.status == TAP_FILE_OK && !c.taps.empty()) {
            EXPECT_EQ(std::vector<double>(taps.begin(), taps.begin() + count.tap_count), c.taps);
        }
        // Only these two statuses name a line; the row with one line too many has its status
        // checked and nothing more.
        if (c.status == TAP_FILE_NOT_A_NUMBER || c.status == TAP_FILE_OUT_OF_RANGE) {
            EXPECT_EQ(count.line_number, c.line_number);
            EXPECT_EQ(std::string(count.line), c.line);
        }
    }
}

TEST(TapFileLines, RefusesStrictlyWhatTheDefaultLetsPass)
{
    // Default and strict results of the same file: text after the number
    // (which the default notes, for its first line) and a line longer than
    // 255 characters (whose first piece is named).
    struct Case {
        const char* name;
        std::string bytes;
        TapFileStatus by_default;
        TapFileStatus strict;
        int line_number;  // strict, when refused; by default, the line noted for its text
        std::string line;
    };
    // 250 spaces and "12345" fill exactly 255 characters, leaving "678" for the next piece. By
    // default the two pieces pass as two taps, 12345 and 678; strict reading refuses the line and
    // shows its first piece.
    const std::string long_line = std::string(250, ' ') + "12345" + "678\n";
    const Case cases[] = {
        {"plain taps, blanks and CR around them", " 1.5 \r\n\t-2e-3\t\n", TAP_FILE_OK, TAP_FILE_OK, 0, ""},
        {"a comma for the point", "1\n1,5e-3\n", TAP_FILE_OK, TAP_FILE_TEXT_AFTER_NUMBER, 2, "1,5e-3\n"},
        {"a letter O for a zero", "0.01O3\n", TAP_FILE_OK, TAP_FILE_TEXT_AFTER_NUMBER, 1, "0.01O3\n"},
        {"an exponent letter without digits", "2e\n", TAP_FILE_OK, TAP_FILE_TEXT_AFTER_NUMBER, 1, "2e\n"},
        {"the first of two lines with text", "1\n2 #\n3 #\n", TAP_FILE_OK, TAP_FILE_TEXT_AFTER_NUMBER, 2, "2 #\n"},
        {"a line of 258 characters", "1\n" + long_line, TAP_FILE_OK, TAP_FILE_LINE_TOO_LONG, 2, long_line.substr(0, 255)},
        {"255 characters and the line feed", std::string(254, ' ') + "7\n", TAP_FILE_NOT_A_NUMBER,
         TAP_FILE_LINE_TOO_LONG, 1, std::string(254, ' ') + "7"},
        {"255 characters at the end", std::string(254, ' ') + "7", TAP_FILE_OK, TAP_FILE_OK, 0, ""},
    };
    ScratchDir dir;
    std::vector<double> taps(MAX_TAP_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_write(dir / "taps.txt", c.bytes);
        // Reading uses up the reader, so each mode opens the file afresh.
        for (bool strict : {false, true}) {
            CoefReader* reader = open_file(dir / "taps.txt");
            ASSERT_NE(reader, nullptr);
            TapCount count;
            tap_file_read_lines(reader, &count, taps.data(), strict);
            coef_close_reader(reader);
            EXPECT_EQ(count.status, strict ? c.strict : c.by_default) << (strict ? "strict" : "default");
            if (strict && c.strict != TAP_FILE_OK) {
                EXPECT_EQ(count.line_number, c.line_number);
                EXPECT_EQ(std::string(count.line), c.line);
            }
            bool noted = !strict && c.strict == TAP_FILE_TEXT_AFTER_NUMBER;
            EXPECT_EQ(count.text_after_line_number, noted ? c.line_number : 0);
            EXPECT_EQ(std::string(count.text_after_line), noted ? c.line : "");
        }
    }
}

TEST(TapFileCsv, ReadsEveryTapOfEveryLineInReadingOrder)
{
    struct Case {
        const char* name;
        std::string bytes;
        TapFileStatus status;
        std::vector<double> taps;  // when OK
        int line_number;           // when a line is bad
        std::string line;          // its first 255 characters as read
    };
    // Lines of more than a piece of the reader (255 characters).
    const std::string wide = std::string(250, ' ') + "1234567,8\n";
    // The bad field lies past the first 255 characters, yet the line is still number 1 and its
    // text is 255 commas: here lines are counted whole, not by pieces.
    const std::string wide_bad = std::string(300, ',') + "x\n";
    const Case cases[] = {
        {"a row, a column and a table", "1,2\n3\n4 5\t6;7\r\n", TAP_FILE_OK, {1, 2, 3, 4, 5, 6, 7}, 0, ""},
        {"empty fields, comments and lines without taps", ",1,,2,\n\n#,3\n%\n 4 %5\n;\n", TAP_FILE_OK, {1, 2, 4}, 0,
         ""},
        {"a tap across the reader's pieces", wide, TAP_FILE_OK, {1234567, 8}, 0, ""},
        {"the number rule's forms", "+1.5e-3,-.5,7.,1E2\n", TAP_FILE_OK, {1.5e-3, -.5, 7., 1E2}, 0, ""},
        {"decimal commas: a semicolon in the first line with a tap", "#;\n,\n1;2\n3,5\n", TAP_FILE_TEXT_AFTER_NUMBER,
         {}, 4, "3,5\n"},
        {"a semicolon in a comment does not count", "1 #;\n2,5\n", TAP_FILE_OK, {1, 2, 5}, 0, ""},
        {"text after a tap", "1\n2 3x\n", TAP_FILE_TEXT_AFTER_NUMBER, {}, 2, "2 3x\n"},
        {"an exponent letter without digits", "2e\n", TAP_FILE_TEXT_AFTER_NUMBER, {}, 1, "2e\n"},
        {"a zero byte in a field", std::string("1\0\n", 3), TAP_FILE_TEXT_AFTER_NUMBER, {}, 1, std::string("1\0\n", 3)},
        {"no number", "1\n+\n", TAP_FILE_NOT_A_NUMBER, {}, 2, "+\n"},
        {"beyond the range of doubles", "1,1e309\n", TAP_FILE_OUT_OF_RANGE, {}, 1, "1,1e309\n"},
        {"a long line, shown in part", wide_bad, TAP_FILE_NOT_A_NUMBER, {}, 1, wide_bad.substr(0, 255)},
        {"the most taps", repeat("0,", MAX_TAP_COUNT), TAP_FILE_OK, std::vector<double>(MAX_TAP_COUNT, 0.0), 0, ""},
        {"one tap too many", repeat("0\n", MAX_TAP_COUNT) + "0", TAP_FILE_TOO_MANY_TAPS, {}, 0, ""},
    };
    ScratchDir dir;
    std::vector<double> taps(MAX_TAP_COUNT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_write(dir / "taps.txt", c.bytes);
        CoefReader* reader = open_file(dir / "taps.txt");
        ASSERT_NE(reader, nullptr);
        TapCount count;
        tap_file_read_csv(reader, &count, taps.data());
        coef_close_reader(reader);
        EXPECT_EQ(count.status, c.status);
        // Text after a tap is an error in this format, without a strict argument, so nothing is
        // ever left as a note.
        EXPECT_EQ(count.text_after_line_number, 0);
        if (c.status == TAP_FILE_OK) {
            // Comparing whole vectors checks the count as well as the values, including the case
            // of no taps.
            EXPECT_EQ(std::vector<double>(taps.begin(), taps.begin() + count.tap_count), c.taps);
        }
        // A line number of 0 marks the rows that name no line: those that succeed and the one with
        // a tap too many.
        if (c.line_number != 0) {
            EXPECT_EQ(count.line_number, c.line_number);
            // The length is taken from the expected text so that the comparison goes on past a
            // zero byte, where a plain conversion would stop.
            EXPECT_EQ(std::string(count.line, c.line.size()), c.line);
        }
    }
}

}  // namespace
