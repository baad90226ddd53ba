#include "coef_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

std::string render(double value)
{
    char line[COEF_LINE_BYTES];
    coef_render_line(value, line);
    return std::string(line, COEF_LINE_BYTES);
}

TEST(CoefRenderLine, WritesFixedFieldWithThreeDigitExponent)
{
    struct Case {
        double value;
        const char* line;
    };
    const Case cases[] = {
        // value                     written line
        {1.0, " 1.00000000000000e+000\r\n"},
        {-0.5, "-5.00000000000000e-001\r\n"},
        {0.0, " 0.00000000000000e+000\r\n"},
        {-0.0, " 0.00000000000000e+000\r\n"},
        {1.0e-300, " 1.00000000000000e-300\r\n"},
        {1.5e5, " 1.50000000000000e+005\r\n"},
        {0x1.fffffffffffffp-1, " 1.00000000000000e+000\r\n"},  // largest below 1: carries
        {9.999999999999999e99, " 1.00000000000000e+100\r\n"},  // carries into a third exponent digit
        {-9.99999999999999e-100, "-9.99999999999999e-100\r\n"},
        {DBL_MAX, " 1.79769313486232e+308\r\n"},
        {0x1p-1074, " 4.94065645841247e-324\r\n"},  // smallest subnormal
        {DBL_MIN, " 2.22507385850720e-308\r\n"},
        {-1.2345678901234567e-100, "-1.23456789012346e-100\r\n"},
        {6.123233995736766e-17, " 6.12323399573677e-017\r\n"},
        // Exact halves at the 15th digit go to even.
        {1000000000000005.0, " 1.00000000000000e+015\r\n"},
        {1000000000000015.0, " 1.00000000000002e+015\r\n"},
        {-1000000000000025.0, "-1.00000000000002e+015\r\n"},
        // Digits after the 15th read 4875: correctly rounded downward (a
        // two-stage rounding through 16 digits would give ...01).
        {1000000000000004.875, " 1.00000000000000e+015\r\n"},
        {1000000000000005.125, " 1.00000000000001e+015\r\n"},
        // Beyond the range of doubles only a transform result can get here.
        {std::numeric_limits<double>::infinity(), "                   inf\r\n"},
        {-std::numeric_limits<double>::infinity(), "                  -inf\r\n"},
        {std::numeric_limits<double>::quiet_NaN(), "                   nan\r\n"},
        {-std::numeric_limits<double>::quiet_NaN(), "                   nan\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(render(c.value), c.line);
    }
}

TEST(CoefWriteValue, FileHoldsTwentyFourBytesPerValue)
{
    ScratchDir dir;
    CoefWriter* writer = coef_create((dir / "out.txt").c_str());
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(coef_write_value(writer, 1.0));
    EXPECT_TRUE(coef_write_value(writer, -0.5));
    EXPECT_TRUE(coef_close(writer));
    EXPECT_EQ(file_read(dir / "out.txt"), " 1.00000000000000e+000\r\n-5.00000000000000e-001\r\n");
}

TEST(CoefCreate, EmptiesAnExistingFileAndFailsWithoutADirectory)
{
    ScratchDir dir;
    file_write(dir / "old.txt", "old content that is longer than one line\n");
    CoefWriter* writer = coef_create((dir / "old.txt").c_str());
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(coef_close(writer));
    EXPECT_EQ(file_read(dir / "old.txt"), "");

    EXPECT_EQ(coef_create((dir / "missing/out.txt").c_str()), nullptr);
}

TEST(CoefClose, ReportsADeviceThatRefusesData)
{
    CoefWriter* writer = coef_create("/dev/full");
    ASSERT_NE(writer, nullptr);
    bool written = coef_write_value(writer, 1.0);
    EXPECT_FALSE(coef_close(writer) && written);
}

TEST(CoefOpen, FailsForMissingFilesAndDirectories)
{
    ScratchDir dir;
    EXPECT_EQ(coef_open((dir / "missing.txt").c_str()), nullptr);
    EXPECT_EQ(coef_open(dir.path.c_str()), nullptr);
}

// Reads every line that is left.
std::vector<std::string> read_lines(CoefReader* reader)
{
    std::vector<std::string> lines;
    char line[COEF_LINE_BUFFER_SIZE];
    CoefReadResult result;
    while ((result = coef_read_line(reader, line)) == COEF_READ_LINE)
        lines.emplace_back(line);
    EXPECT_EQ(result, COEF_READ_END);
    return lines;
}

// Every line of a file holding bytes.
std::vector<std::string> read_file_lines(const std::string& bytes)
{
    ScratchDir dir;
    file_write(dir / "taps.txt", bytes);
    CoefReader* reader = coef_open((dir / "taps.txt").c_str());
    if (reader == nullptr) {
        ADD_FAILURE() << "cannot open the file";
        return {};
    }
    std::vector<std::string> lines = read_lines(reader);
    coef_close(reader);
    return lines;
}

TEST(CoefReadLine, AppliesLineEndAndCtrlZRules)
{
    const std::string x255(255, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF", "1\r\n2\r\n", {"1\n", "2\n"}},
        {"lone LF", "1\n2\n", {"1\n", "2\n"}},
        {"no final LF", "1\n2", {"1\n", "2"}},
        {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
        {"lone CR stays", "1.5\r2.5\n", {"1.5\r2.5\n"}},
        {"CR before Ctrl-Z stays", "1\r\x1a\n", {"1\r"}},
        {"Ctrl-Z ends the text", std::string("1\n2\x1a") + "3\n", {"1\n", "2"}},
        {"Ctrl-Z at a line start", std::string("1\n\x1a") + "3\n", {"1\n"}},
        {"300 characters", std::string(300, '7') + "\n", {std::string(255, '7'), std::string(45, '7') + "\n"}},
        {"255 characters then LF", x255 + "\n", {x255, "\n"}},
        {"254 characters then CR LF", std::string(254, 'x') + "\r\n", {std::string(254, 'x') + "\n"}},
        {"zero byte inside", std::string("1\0002\n", 4), {"1"}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_write(dir / "taps.txt", c.bytes);
        CoefReader* reader = coef_open((dir / "taps.txt").c_str());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(read_lines(reader), c.lines);
        coef_rewind(reader);  // the same text again, Ctrl-Z included
        EXPECT_EQ(read_lines(reader), c.lines);
        coef_close(reader);
    }
}

TEST(CoefReadLine, JoinsCarriageReturnAndLineFeedAcrossReadBlocks)
{
    // The CR falls on the last byte of the first 64 KiB block.
    std::string bytes;
    for (int i = 0; i < 32767; ++i)
        bytes += "1\n";
    bytes += "1\r\n";
    ASSERT_EQ(bytes[65535], '\r');
    std::vector<std::string> lines = read_file_lines(bytes);
    EXPECT_EQ(lines.size(), 32768u);
    EXPECT_EQ(lines.back(), "1\n");
}

TEST(CoefReadLine, ReportsAFileThatCannotBeRewound)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "1\n", 2), 2);
    close(ends[1]);
    CoefReader* reader = coef_open(("/dev/fd/" + std::to_string(ends[0])).c_str());
    ASSERT_NE(reader, nullptr);
    char line[COEF_LINE_BUFFER_SIZE];
    EXPECT_EQ(coef_read_line(reader, line), COEF_READ_LINE);
    coef_rewind(reader);
    EXPECT_EQ(coef_read_line(reader, line), COEF_READ_ERROR);
    coef_close(reader);
    close(ends[0]);
}

TEST(CoefParseLine, FollowsTheNumberRule)
{
    const double UNTOUCHED = 12345.0;
    struct Case {
        std::string line;
        int result;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // line                       result  value
        {"   -2.5e+02 word\n", 1, -250.0},
        {"1.0D+03", 1, 1.0},  // d is no exponent letter
        {"1,5", 1, 1.0},
        {"0x1A", 1, 0.0},  // no hex form
        {".5", 1, 0.5},
        {"5.", 1, 5.0},
        {"-.5E-3", 1, -0.0005},
        {"+7\r\n", 1, 7.0},
        {"2e", 1, 2.0},
        {"2e+", 1, 2.0},
        {"2E-x", 1, 2.0},
        {"1.5\r2.5", 1, 1.5},  // a lone CR is white space and ends the number
        {"\t\v\f 3", 1, 3.0},
        {"0.1", 1, 0x1.999999999999ap-4},
        {"123456789012345678901234567890", 1, 1.2345678901234568e29},
        {"9007199254740993", 1, 9007199254740992.0},  // halfway: to even
        {"2.4703282292062328e-324", 1, 0x1p-1074},    // just above half the smallest subnormal
        {"1e-320", 1, 1e-320},
        {"1e-400", 1, 0.0},  // underflow gives zero
        {"1e400", 1, inf},   // overflow gives an infinity
        {"-1e999", 1, -inf},
        {"1e99999999999999999999", 1, inf},
        {"0.000000000000000000000001e-330", 1, 0.0},
        {"100000000000000000000e290", 1, inf},
        {"0e99999999999", 1, 0.0},
        {"inf", 0, UNTOUCHED},
        {"nan", 0, UNTOUCHED},
        {"Infinity", 0, UNTOUCHED},
        {"+", 0, UNTOUCHED},
        {"-", 0, UNTOUCHED},
        {".", 0, UNTOUCHED},
        {"- 1", 0, UNTOUCHED},
        {"+.e5", 0, UNTOUCHED},
        {"e5", 0, UNTOUCHED},
        {"word 1", 0, UNTOUCHED},
        {"", -1, UNTOUCHED},
        {"\n", -1, UNTOUCHED},
        {" \t \r\n", -1, UNTOUCHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        double value = UNTOUCHED;
        EXPECT_EQ(coef_parse_line(c.line.c_str(), &value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(CoefParseLine, KeepsTheSignOfZeroAndOfUnderflow)
{
    double value = 1.0;
    ASSERT_EQ(coef_parse_line("-0.0", &value), 1);
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
    ASSERT_EQ(coef_parse_line("-1e-400", &value), 1);
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
}

TEST(CoefParseLine, FindsBothPiecesOfANumberSplitAtTheLineLimit)
{
    // 249 blanks, an 11-digit number and 40 blanks: the first piece ends with
    // the number's first six digits, the second begins with its last five.
    std::string bytes = std::string(249, ' ') + "12345678901" + std::string(40, ' ') + "\n";
    std::vector<std::string> lines = read_file_lines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    double first = 0.0;
    double second = 0.0;
    EXPECT_EQ(coef_parse_line(lines[0].c_str(), &first), 1);
    EXPECT_EQ(coef_parse_line(lines[1].c_str(), &second), 1);
    EXPECT_EQ(first, 123456.0);
    EXPECT_EQ(second, 78901.0);
}

}  // namespace
