// SPDX-License-Identifier: MIT
#include "coef_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cpu_features.h"
#include "reference_lines.h"
#include "wide_multiply.h"
#include "test_files.h"

namespace {

// Gives the rendered line as a string of exactly COEF_LINE_BYTES characters. The length is passed
// on purpose, so the buffer needs no terminating zero and a zero byte inside the line would show
// in a comparison instead of cutting the string short. A line is 22 columns of number plus CR LF,
// 24 bytes in all. Other tests use these single lines as the reference for lines rendered in
// groups.
std::string render(double value)
{
    char line[COEF_LINE_BYTES];
    coef_render_line(value, line);
    return std::string(line, COEF_LINE_BYTES);
}

// Pins the exact bytes of one line. The comparison covers length as well as content, so a field
// that is a column too wide or too narrow fails even where the digits are right.
TEST(CoefRenderLine, WritesFixedFieldWithThreeDigitExponent)
{
    struct Case {
        double value;
        const char* line;
    };
    // What the rows fix together: 15 significant digits, a sign column that holds a blank or a
    // minus, an exponent of at least three digits, and infinities and NaNs set to the right of the
    // same 22 columns. Zero and NaN lose their minus sign, infinities keep theirs. For the ties,
    // 1000000000000015 has 16 digits, so its last 5 lies exactly between ...01 and ...02 and goes
    // to the even ...02, while 1000000000000005 goes down to ...00.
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

// Lines rendered many at a time are the lines of one at a time, in every
// way of rendering, at the strides that have loops of their own and one
// that has none, for counts that end within a group of four and after it.
// Among values that a group settles in its lanes stand, at every place of
// a group, values that it hands to the one-at-a-time path: zeros,
// subnormals, infinities, NaNs, an exact half at the 15th digit, nines that
// carry into the next exponent.  Each batch reads from an array that ends
// at its last value (the sanitizers' build sees a read beyond it) and
// writes nothing after its last line.
TEST(CoefRenderLines, GiveTheLinesOfOneAtATimeInEveryWayStrideAndCount)
{
    // Ten values with varied signs and exponents, up to both ends of the normal range. They fill
    // the places of a group around each value from the second list, so a mistake in merging the
    // two kinds of result would disturb a neighbour's line.
    const double settled[] = {1.0, -0.5, 0.7071067811865476, -3.0517578125e-5, 6.02214076e23,
                              -1.2345678901234567e-100, DBL_MAX, DBL_MIN, 9.99999999999999e-10, -0.1};
    // Each of these needs a decision the common path does not make: a zero has no leading digit, a
    // subnormal lacks the implicit bit, 1000000000000005.0 is a tie, and the two values of nines
    // grow by a digit when rounded.
    const double handed_over[] = {0.0,
                                  -0.0,
                                  0x1p-1074,
                                  -0x0.fffffffffffffp-1022,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  1000000000000005.0,
                                  0x1.fffffffffffffp-1,
                                  -9.999999999999999e99};
    const size_t n_settled = sizeof settled / sizeof settled[0];
    std::vector<double> values;
    // Builds one group of four for each special value and each of the four places, 160 values in
    // all. For k = 0 and place = 2 the group is settled[2], settled[3], 0.0, settled[5]. Adding k
    // and place to the index varies the neighbours from group to group.
    for (size_t k = 0; k < sizeof handed_over / sizeof handed_over[0]; ++k)
        for (size_t place = 0; place < 4; ++place)
            for (size_t i = 0; i < 4; ++i)
                values.push_back(i == place ? handed_over[k] : settled[(k + place + i) % n_settled]);
    values.insert(values.end(), settled, settled + n_settled);
    std::string singles;
    // The expected text for the whole array, one value at a time. The lines from first to first +
    // count are then the bytes from first * COEF_LINE_BYTES on, so a single string serves every
    // combination below.
    for (double v : values)
        singles += render(v);

    // A way of rendering is chosen by withholding processor features. The two flags are the most a
    // way may use, not what the machine has.
    struct Way {
        const char* name;
        bool avx2, sse2;
    };
    const Way ways[] = {{"best", true, true}, {"no AVX2", false, true}, {"portable", false, false}};
    // The small counts cover nothing, part of a group, one whole group, two groups, and a group
    // with one to three values left over. The last two are 169 and 170, the whole array with and
    // without its last value.
    const size_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, values.size() - 1, values.size()};
    for (const Way& way : ways) {
        // The machine's own features are combined with the way's flags by AND, so a way can take a
        // feature away but cannot claim one the processor lacks. On a machine without AVX2, "best"
        // and "no AVX2" therefore run the same code.
        CpuFeatures offered = cpu_features();
        offered.avx2 = offered.avx2 && way.avx2;
        offered.sse2 = offered.sse2 && way.sse2;
        // Starting at 1 shifts the special values by one place against the groups that the
        // renderer forms, so a group may then hold the end of one planned group and the start of
        // the next.
        for (size_t stride : {1, 2, 3})
            for (size_t first : {0, 1})
                for (size_t count : counts) {
                    // Skips the one combination that would run past the values: first 1 with count
                    // 170. First 1 with count 169 still reaches the last value.
                    if (first + count > values.size())
                        continue;
                    SCOPED_TRACE(std::string(way.name) + ", stride " + std::to_string(stride) + ", from " +
                                 std::to_string(first) + ", count " + std::to_string(count));
                    // The values at every stride-th place, between them one
                    // that a group would settle, were it taken in their stead.
                    std::vector<double> spaced(count == 0 ? 1 : (count - 1) * stride + 1, -7.25);
                    for (size_t i = 0; i < count; ++i)
                        spaced[i * stride] = values[first + i];
                    // One line more than is asked for, filled with '#'. The comparison below
                    // expects that extra line unchanged, which shows a write past the end; for
                    // count 0 it is all that is expected.
                    std::string lines((count + 1) * COEF_LINE_BYTES, '#');
                    // The override spans just the call under test. It points at a local of this
                    // loop and has to be withdrawn before that local goes away, and before the
                    // next way asks cpu_features() what the machine offers.
                    cpu_features_override_for_tests(&offered);
                    coef_render_lines(spaced.data(), count, stride, lines.data());
                    cpu_features_override_for_tests(nullptr);
                    EXPECT_EQ(lines, singles.substr(first * COEF_LINE_BYTES, count * COEF_LINE_BYTES) +
                                         std::string(COEF_LINE_BYTES, '#'));
                }
    }
}

// Opens an output with no kept files to protect and no interest in which one was hit, and turns
// any result but COEF_OPENED into a null pointer for the caller to check. The caller owns the
// writer: it closes it with coef_close_writer and then commits or discards, since a closed output
// that replaces a file is not yet in place.
CoefWriter* create(const std::string& name)
{
    CoefWriter* writer = nullptr;
    return coef_create(name.c_str(), nullptr, 0, &writer, nullptr) == COEF_OPENED ? writer : nullptr;
}

// The reading counterpart of create: null for any failure. The caller must give the reader back
// with coef_close_reader.
CoefReader* open(const std::string& name)
{
    CoefReader* reader = nullptr;
    return coef_open(name.c_str(), &reader) == COEF_OPENED ? reader : nullptr;
}

TEST(WideMultiply, PortableHalvesGiveTheCompilersProduct)
{
    // The product that the renderer uses where there is no 128-bit type,
    // against 128-bit arithmetic here (or the portable one against itself
    // where there is none, which still checks the extremes below).
    std::mt19937_64 random(5);
    // The six values sit at the edges of the 32-bit halves from which a portable product is put
    // together, where a lost carry would show: the largest half, the first value beyond it, all
    // ones, and the top bit alone.
    const std::uint64_t extremes[] = {0, 1, 0xffffffffu, 0x100000000u, ~std::uint64_t{0}, std::uint64_t{1} << 63};
    for (int i = 0; i < 100000; ++i) {
        // The first 36 rounds run through every ordered pair of the extremes: i = 8 takes
        // extremes[1] and extremes[2], that is 1 * 0xffffffff. After that both factors are random,
        // and the fixed seed makes a failing pair come back in the next run.
        std::uint64_t a = i < 36 ? extremes[i / 6] : random();
        std::uint64_t b = i < 36 ? extremes[i % 6] : random();
        WideProduct portable = wide_multiply_portable(a, b);
        WideProduct product = wide_multiply(a, b);
        ASSERT_EQ(portable.hi, product.hi) << a << " * " << b;
        ASSERT_EQ(portable.lo, product.lo) << a << " * " << b;
    }
    // Checked against arithmetic done by hand, so it holds even where both functions are the same
    // code: (2^64 - 1)^2 = 2^128 - 2^65 + 1, whose upper half is 2^64 - 2 and whose lower half is
    // 1.
    WideProduct largest = wide_multiply_portable(~std::uint64_t{0}, ~std::uint64_t{0});
    EXPECT_EQ(largest.hi, ~std::uint64_t{0} - 1);
    EXPECT_EQ(largest.lo, 1u);
}

// The shortest full run of a writer: create, write, close, commit, and only then read the file. A
// commit returns null when every output is in place; otherwise it returns the name of the output
// that failed.
TEST(CoefWriteValue, FileHoldsTwentyFourBytesPerValue)
{
    ScratchDir dir;
    CoefWriter* writer = create(dir / "out.txt");
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(coef_write_value(writer, 1.0));
    EXPECT_TRUE(coef_write_value(writer, -0.5));
    EXPECT_TRUE(coef_close_writer(writer));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    EXPECT_EQ(file_read(dir / "out.txt"), " 1.00000000000000e+000\r\n-5.00000000000000e-001\r\n");
}

TEST(CoefQ, RoundsToTheNearestIntegerAndSaturatesAtOne)
{
    // One conversion to a Q integer. fits is the return value of coef_q_of, q what it stores when
    // it accepts the value, and halfway what coef_q_halfway says of the same value, which is false
    // for values that do not fit.
    struct Case {
        double value;
        int q_bits;
        bool fits;
        std::int32_t q;
        bool halfway;
    };
    const double third = 1.0 / 3.0;
    // A value is multiplied by 2^q_bits, rounded with ties to even, and a result of 2^q_bits is
    // lowered by one because the integer type cannot hold it; -1.0 gives exactly -2^q_bits and
    // needs no lowering. Range is judged on the value and not on the rounded integer: 1 + 2^-52 in
    // Q15 would round to 32768 just as 1.0 does, yet it is refused.
    const Case cases[] = {
        {1.0, 15, true, 32767, false},                 // cos 0
        {-1.0, 15, true, -32768, false},
        {-1.0, 31, true, INT32_MIN, false},
        {1.0, 31, true, INT32_MAX, false},
        {1.0 - 0x1p-17, 15, true, 32767, false},       // 32767.75 rounds to 2^15, written 32767
        {1.0 - 0x1p-16, 15, true, 32767, true},        // 32767.5: to even, 2^15, written 32767
        {0.5 + 0x1p-16, 15, true, 16384, true},        // 16384.5: ties to even
        {0.5 + 0x1p-16 + 0x1p-15, 15, true, 16386, true},  // 16385.5: ties to even
        {-(0.5 + 0x1p-16), 15, true, -16384, true},
        {third, 15, true, 10923, false},               // 10922.67
        {third, 1, true, 1, false},                    // 0.67
        {0x1p-40, 31, true, 0, false},
        {-0.0, 15, true, 0, false},
        {1.0 + 0x1p-52, 15, false, 0, false},
        {-1.0 - 0x1p-52, 31, false, 0, false},
        {std::numeric_limits<double>::quiet_NaN(), 15, false, 0, false},
        {std::numeric_limits<double>::infinity(), 15, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.value << " Q" << c.q_bits);
        // 12345 is no expected result of any row, so it tells whether a refused value left the
        // output alone. The callers' integer must stay as it was when the function returns false.
        std::int32_t q = 12345;
        EXPECT_EQ(coef_q_of(c.value, c.q_bits, &q), c.fits);
        EXPECT_EQ(q, c.fits ? c.q : 12345);
        EXPECT_EQ(coef_q_halfway(c.value, c.q_bits), c.halfway);
    }
    // A halfway value rounded towards a side: the saturation too, and no
    // rounding for a value that is no halfway point.
    struct Side {
        double value;
        int side;
        bool rounded;
        std::int32_t q;
    };
    // -(0.5 + 2^-16) is -16384.5 in Q15, so side -1 gives -16385 and side 1 gives -16384. For 1 -
    // 2^-16 the scaled value is 32767.5; side 1 raises it to 32768, which is then lowered to
    // 32767. A third is no tie, so the function returns false and stores nothing.
    const Side sides[] = {
        {0.5 + 0x1p-16, 1, true, 16385},   {0.5 + 0x1p-16, -1, true, 16384}, {-(0.5 + 0x1p-16), -1, true, -16385},
        {-(0.5 + 0x1p-16), 1, true, -16384}, {1.0 - 0x1p-16, 1, true, 32767}, {third, 1, false, 0},
    };
    for (const Side& t : sides) {
        std::int32_t q = 12345;
        EXPECT_EQ(coef_q_of_side(t.value, 15, t.side, &q), t.rounded) << std::hexfloat << t.value;
        EXPECT_EQ(q, t.rounded ? t.q : 12345) << std::hexfloat << t.value;
    }
}

// The bytes of a table written through the table writer in a form, the
// values handed over in pieces of at most piece values; outcome tells what
// the writer said of the first piece it refused.
std::string written_table(const std::vector<double>& values, const CoefForm& form, std::size_t piece = 1 << 20,
                          const CoefSides* sides = nullptr, CoefTableOutcome* outcome = nullptr,
                          CoefTableWriter* table = nullptr)
{
    // The writer's block is sized as the programs size it: the table's
    // bytes, for a form whose lines have one length, must be what it
    // writes.
    ScratchDir dir;
    // A result of 0 means that no size is known in advance, as for forms whose lines vary in
    // length; the size check at the end is then skipped.
    std::size_t table_bytes = coef_table_bytes(form, values.size());
    CoefWriter* writer = nullptr;
    EXPECT_EQ(coef_create((dir / "t.h").c_str(), nullptr, 0, &writer, nullptr, table_bytes), COEF_OPENED);
    CoefTableWriter own;
    // A caller that wants to see the refused line and value passes its own table writer, because
    // the fields must outlive this function. Everyone else gets a local one.
    CoefTableWriter* out = table != nullptr ? table : &own;
    // The number of values has to be known at the start: a C array's head states it before the
    // first element is written.
    CoefTableOutcome said = coef_table_begin(out, writer, {"a comment", "t.h", values.size()}, form);
    // Stops at the first piece that is refused, so nothing is handed over after it. Five values in
    // pieces of 3 go out as 3 and then 2; an empty table makes no call at all. The side function
    // is asked by index within a piece, so a test that passes sides hands its values over in one
    // piece.
    for (std::size_t first = 0; said == COEF_TABLE_WRITTEN && first < values.size(); first += piece) {
        std::size_t count = std::min(piece, values.size() - first);
        said = coef_table_add(out, values.data() + first, count, 1, sides);
    }
    if (outcome != nullptr)
        *outcome = said;
    // The end of a table, such as the closing brace of an array, is written only when all values
    // were taken. After a refusal the file keeps just what the earlier pieces wrote.
    if (said == COEF_TABLE_WRITTEN)
        coef_table_end(out);
    // Closed and committed after a refusal too, so that the tests can read how many bytes had gone
    // out before the refused piece.
    EXPECT_TRUE(coef_close_writer(writer));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    std::string bytes = file_read(dir / "t.h");
    if (table_bytes != 0 && said == COEF_TABLE_WRITTEN) {
        EXPECT_EQ(bytes.size(), table_bytes);
    }
    return bytes;
}

// A form of plain Q lines. Each value is first divided by 2^shift, so a shift of 1 widens the
// range that fits from 1 to 2 in magnitude.
CoefForm q_form(int q_bits, int shift = 0)
{
    return CoefForm{.q_bits = q_bits, .shift = shift};
}

TEST(CoefQ, WritesLinesOfOneLengthAndReadsItsFormats)
{
    // One step of Q15. A whole multiple of it is exact in a double, so k * unit15 must come out as
    // the integer k with no rounding involved.
    const double unit15 = 0x1p-15;
    // Every line is as wide as the format's most negative number, so all lines of a table have one
    // length: "-32768" makes 6 columns and 8 bytes with CR LF. Shorter numbers are padded on the
    // left.
    EXPECT_EQ(written_table({1.0, -1.0, 0.0, -5 * unit15, 123 * unit15}, q_form(15)),
              " 32767\r\n-32768\r\n     0\r\n    -5\r\n   123\r\n");
    // The Q31 field has 11 columns, the width of -2147483648. Here 1.0 would need 2147483648 and
    // is written one lower.
    EXPECT_EQ(written_table({-1.0, 1.0}, q_form(31)), "-2147483648\r\n 2147483647\r\n");
    // A shift halves every value first: 2 in Q15 shifted by 1 is 1.0.
    EXPECT_EQ(written_table({2.0, -2.0, 3 * unit15}, q_form(15, 1)), " 32767\r\n-32768\r\n     2\r\n");
    // The sign column plus the digits of 2^q_bits: 2 has one digit, giving 2 columns, and 8388608
    // has seven, giving 8.
    EXPECT_EQ(coef_q_field_width(1), 2);
    EXPECT_EQ(coef_q_field_width(23), 8);
    // Q lines of a whole 16384-point table cross the writer's blocks, and
    // pieces of any size give the same lines.
    std::vector<double> many(16384, -unit15);
    std::string lines;
    for (int i = 0; i < 16384; ++i)
        lines += "    -1\r\n";
    EXPECT_EQ(written_table(many, q_form(15)), lines);
    EXPECT_EQ(written_table(many, q_form(15), 383), lines);

    struct Format {
        const char* text;
        bool valid;
        int q_bits;
    };
    // A Q format is a lower-case q and a number from 1 to 31 without leading zeros or anything
    // after it; "text" is reported as 0 bits. The long run of nines must be refused as out of
    // range and must not overflow into a valid number.
    const Format formats[] = {{"text", true, 0}, {"q1", true, 1}, {"q15", true, 15}, {"q31", true, 31},
                              {"q0", false, 0},  {"q32", false, 0}, {"q015", false, 0}, {"Q15", false, 0},
                              {"q", false, 0},   {"q1x", false, 0}, {"", false, 0},     {"q99999999999", false, 0}};
    for (const Format& f : formats) {
        int q_bits = -1;
        EXPECT_EQ(coef_parse_format(f.text, &q_bits), f.valid) << f.text;
        // The number is compared only for accepted texts; what a refused text leaves in it is not
        // pinned down here.
        if (f.valid) {
            EXPECT_EQ(q_bits, f.q_bits) << f.text;
        }
    }
}

TEST(CoefQ, RefusesWhatDoesNotFitBeforeWritingAnyOfIt)
{
    // The refused value's line counts the pieces before it.
    struct Case {
        const char* name;
        std::vector<double> values;
        CoefForm form;
        std::size_t piece;
        CoefTableOutcome outcome;
        long long line;
        double value;
        std::size_t bytes;  // written before the refused piece (its lines, no C array's head)
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the second row the first piece of two Q23 values goes out as 2 lines of 8 + 2 bytes, 20
    // in all. The second piece holds 0.5, which fits, and -2.0, which does not: neither is
    // written, and the line reported is 4, counted from the table's start. The C array row expects
    // 0 bytes, so even the head waits until the first piece has been accepted. In the default
    // lines an infinity is written like any value.
    const Case cases[] = {
        {"beyond 1 in the third line", {0.5, -1.0, 1.5, 0.25}, q_form(15), 100, COEF_TABLE_DOES_NOT_FIT, 3, 1.5, 0},
        {"in the second piece", {0.5, 0.5, 0.5, -2.0}, q_form(23), 2, COEF_TABLE_DOES_NOT_FIT, 4, -2.0, 20},
        {"a NaN", {nan}, q_form(1), 1, COEF_TABLE_DOES_NOT_FIT, 1, nan, 0},
        {"fits once shifted", {1.5, -1.5}, q_form(15, 1), 100, COEF_TABLE_WRITTEN, 0, 0.0, 16},
        {"an infinity in a C array", {1.0, inf}, {.c_array = true}, 100, COEF_TABLE_NOT_A_C_ARRAY, 2, inf, 0},
        {"an infinity in the default lines", {1.0, inf}, CoefForm{}, 100, COEF_TABLE_WRITTEN, 0, 0.0, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoefTableOutcome outcome = COEF_TABLE_WRITTEN;
        CoefTableWriter table;
        std::string bytes = written_table(c.values, c.form, c.piece, nullptr, &outcome, &table);
        EXPECT_EQ(outcome, c.outcome);
        // Nothing of a refused piece was written.
        EXPECT_EQ(bytes.size(), c.bytes);
        if (c.outcome != COEF_TABLE_WRITTEN) {
            EXPECT_EQ(table.line, c.line);
            // A NaN is unequal to itself, so == can never confirm one. The second half accepts the
            // case where both sides are NaN.
            EXPECT_TRUE(table.value == c.value || (table.value != table.value && c.value != c.value));
        }
    }
    // An empty table is no C array; the other forms hold it.
    ScratchDir dir;
    CoefWriter* writer = create(dir / "e.h");
    CoefTableWriter table;
    // ISO C has no arrays of length zero, so a declaration with no elements would not compile. The
    // refusal comes from coef_table_begin, before any value is handed over, and the same writer
    // can then start a table in another form.
    EXPECT_EQ(coef_table_begin(&table, writer, {"", "e.h", 0}, {.q_bits = 15, .c_array = true}), COEF_TABLE_NOT_A_C_ARRAY);
    EXPECT_EQ(coef_table_begin(&table, writer, {"", "e.h", 0}, q_form(15)), COEF_TABLE_WRITTEN);
    coef_discard_outputs();
}

// The sides of the test below: the side at each index of a piece.
int side_of_test(const void* context, std::size_t index, double)
{
    // The context is the test's own int array, passed through an untyped pointer. It must hold an
    // entry for every index that may be asked; the value itself is not needed.
    return static_cast<const int*>(context)[index];
}

TEST(CoefQ, DecidesHalfwayValuesBySide)
{
    // 0.5 + 2^-16 lies halfway between 16384 and 16385 in Q15.
    const double half = 0.5 + 0x1p-16;
    // The first value goes up to 16385 and the second down to 16384, although both are the same
    // number. The third entry is not reached by a table of two values.
    const int sides[] = {1, -1, 0};
    const CoefSides by_side = {side_of_test, sides};
    EXPECT_EQ(written_table({half, half}, q_form(15), 100, &by_side), " 16385\r\n 16384\r\n");
    // Without sides, ties go to even; a value that is no halfway point asks no side.
    EXPECT_EQ(written_table({half, 0.25}, q_form(15)), " 16384\r\n  8192\r\n");
    // Side 0 means that the direction is not known. Index 0 belongs to 0.25, which is exactly 8192
    // in Q15, so its entry is not needed; index 1 belongs to a true tie that nobody can decide.
    const int unknown[] = {1, 0};
    const CoefSides unknown_side = {side_of_test, unknown};
    CoefTableOutcome outcome = COEF_TABLE_WRITTEN;
    // The whole piece is refused, and the line for 0.25 before the undecided value is not written
    // either. Guessing a side would put a wrong last digit into the table with no sign of it.
    EXPECT_EQ(written_table({0.25, half}, q_form(15), 100, &unknown_side, &outcome), "");
    EXPECT_EQ(outcome, COEF_TABLE_SIDE_UNKNOWN);
}

// An identifier must compile in C and C++ and must not clash with names that the including program
// already sees, so the file name is changed in fixed steps: drop the directory and the last
// extension, replace characters, prefix, then avoid taken names and the run's other array.
TEST(CoefCArray, NamesTheArrayAfterItsFile)
{
    struct NameCase {
        const char* file;
        const char* first;  // the run's first output, for the second
        const char* identifier;
    };
    // "a.b.c" loses only ".c" and becomes a_b. A name that does not begin with a letter gets an x
    // in front, and a taken name gets "_" behind. The second output of a run gets "_2" if its name
    // would equal the first one's. The steps build on each other: int becomes int_ and beside
    // another int becomes int__2, while M_SQRT1 beside itself would become M_SQRT1_2, a name from
    // math.h, and so gets one more "_".
    const NameCase names[] = {
        {"re.txt", nullptr, "re"},
        {"dir/im.h", nullptr, "im"},
        {"a.b.c", nullptr, "a_b"},
        {"sin-16.h", nullptr, "sin_16"},
        {"x y+z.h", nullptr, "x_y_z"},
        {"cosine.h", nullptr, "cosine"},
        {"Cos.h", nullptr, "Cos"},
        // Nothing left, a leading digit or "_".
        {".hidden", nullptr, "x"},
        {"", nullptr, "x"},
        {"dir/", nullptr, "x"},
        {"2re.h", nullptr, "x2re"},
        {"9.h", nullptr, "x9"},
        {"_ok.h", nullptr, "x_ok"},
        {"_Bool.h", nullptr, "x_Bool"},
        {"_Static_assert.h", nullptr, "x_Static_assert"},
        {"__LINE__.h", nullptr, "x__LINE__"},
        {"__cplusplus.h", nullptr, "x__cplusplus"},
        // One "_" per character; an invalid byte is one character.
        {"t\xc3\xa9.h", nullptr, "t_"},
        {"R\xc3\xa9" "el_\xe5\xae\x9f\xe9\x83\xa8.h", nullptr, "R_el___"},
        {"\xc3\xa9.h", nullptr, "x_"},
        {"\xf0\x9f\x98\x80" "a", nullptr, "x_a"},
        {"a\xff\xfe.h", nullptr, "a__"},
        {"a\xe5\xae.h", nullptr, "a__"},              // cut short
        {"a\xc0\xaf.h", nullptr, "a__"},              // overlong
        {"a\xed\xa0\x80.h", nullptr, "a___"},         // a surrogate
        {"a\xf4\x90\x80\x80.h", nullptr, "a____"},    // beyond U+10FFFF
        {"a\xf4\x8f\xbf\xbf\xef\xbf\xbd.h", nullptr, "a__"},
        // Taken names: keywords, the library, the headers, the predefined macros.
        {"double.h", nullptr, "double_"},
        {"class", nullptr, "class_"},
        {"typeof.txt", nullptr, "typeof_"},
        {"xor.h", nullptr, "xor_"},
        {"cos.h", nullptr, "cos_"},
        {"sin.h", nullptr, "sin_"},
        {"int.h", nullptr, "int_"},
        {"imaginary.h", nullptr, "imaginary_"},
        {"complex.h", nullptr, "complex_"},
        {"I.h", nullptr, "I_"},
        {"NULL.h", nullptr, "NULL_"},
        {"main.h", nullptr, "main_"},
        {"std.h", nullptr, "std_"},
        {"nullptr_t.h", nullptr, "nullptr_t_"},
        {"printf.h", nullptr, "printf_"},
        {"y0.h", nullptr, "y0_"},
        {"j1.h", nullptr, "j1_"},
        {"gamma.h", nullptr, "gamma_"},
        {"M_PI.h", nullptr, "M_PI_"},
        {"hypot.h", nullptr, "hypot_"},
        {"linux.h", nullptr, "linux_"},
        {"unix.h", nullptr, "unix_"},
        {"sparc.h", nullptr, "sparc_"},
        {"WIN32.h", nullptr, "WIN32_"},
        // The names with a width, for any digits, and names beside them.
        {"int16_t.h", nullptr, "int16_t_"},
        {"int32_t.h", nullptr, "int32_t_"},
        {"INT16_MAX.h", nullptr, "INT16_MAX_"},
        {"int7_t.h", nullptr, "int7_t_"},
        {"uint_least24_t.h", nullptr, "uint_least24_t_"},
        {"INT_FAST128_MIN.h", nullptr, "INT_FAST128_MIN_"},
        {"UINT9_C.h", nullptr, "UINT9_C_"},
        {"PRIXLEAST16.h", nullptr, "PRIXLEAST16_"},
        {"SCNuFAST8.h", nullptr, "SCNuFAST8_"},
        {"SCNX8.h", nullptr, "SCNX8"},
        {"int_t.h", nullptr, "int_t"},
        {"intx_t.h", nullptr, "intx_t"},
        {"int8_tt.h", nullptr, "int8_tt"},
        {"INT8_MAXX.h", nullptr, "INT8_MAXX"},
        // The second output of a run, beside the first.
        {"re.h", "re.txt", "re_2"},
        {".b", ".a", "x_2"},
        {"re.h", "dir/re.h", "re_2"},
        {"int.txt", "int.h", "int__2"},
        {"cos_.h", "cos.h", "cos__2"},
        {"im.h", "re.h", "im"},
        {"re_2.h", "re.h", "re_2"},
        {"M_SQRT1.h", "M_SQRT1.txt", "M_SQRT1_2_"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(coef_c_identifier(c.file, c.first), c.identifier) << c.file;
    // The name as shown to a reader: the directory is dropped, the extension stays, and each
    // control or non-ASCII character becomes one "?". In the third row the stray byte counts once,
    // the complete three-byte character once, and the two bytes of the cut-off one once each,
    // which makes four.
    const std::pair<const char*, const char*> shown[] = {
        {"dir/t\xc3\xa9\t.txt", "t??.txt"},
        {"Tiefpa\xc3\x9f.txt", "Tiefpa?.txt"},
        {"\xff\xe5\xae\x9f\xe5\xae.txt", "????.txt"},
        {"plain ~name.txt", "plain ~name.txt"},
    };
    for (const auto& [file, printable] : shown)
        EXPECT_EQ(coef_printable_base_name(file), printable) << file;
}

// Pins the text of C arrays: the comment, the include that integer types need, the declaration
// with its length, and four elements to a line with a comma after each, the last one included.
TEST(CoefCArray, WritesDoublesAndIntegersFourALine)
{
    const CoefForm doubles = {.c_array = true};
    // Doubles get 17 significant digits, enough for a compiler to read back the same double; 0.1
    // therefore shows as 1.0000000000000001e-001. A negative zero is written without its sign, as
    // in the plain lines.
    const std::string five_doubles = "/* a comment */\n"
                                     "static const double t[5] = {\n"
                                     "    1.0000000000000000e+000, 1.0000000000000001e-001, 6.0221407599999999e+023, "
                                     "0.0000000000000000e+000,\n"
                                     "    0.0000000000000000e+000,\n"
                                     "};\n";
    const std::vector<double> values = {1.0, 0.1, 6.02214076e23, -0.0, 0.0};
    EXPECT_EQ(written_table(values, doubles), five_doubles);
    // In pieces that end within a line of four, the same bytes.
    EXPECT_EQ(written_table(values, doubles, 3), five_doubles);
    EXPECT_EQ(written_table(values, doubles, 1), five_doubles);
    // The least 32-bit integer is spelled as a difference because C reads -2147483648 as a minus
    // applied to 2147483648, which does not fit an int. Q31 needs int32_t, whereas the Q15 and Q1
    // arrays below use int16_t.
    EXPECT_EQ(written_table({-1.0, 1.0, 0.0, -0x1p-31, 7 * 0x1p-31}, {.q_bits = 31, .c_array = true}),
              "/* a comment */\n"
              "#include <stdint.h>\n"
              "static const int32_t t[5] = {\n"
              "    (-2147483647 - 1), 2147483647, 0, -1,\n"
              "    7,\n"
              "};\n");
    EXPECT_EQ(written_table({0.0, -0x1p-15, 7 * 0x1p-15}, {.q_bits = 15, .c_array = true}),
              "/* a comment */\n#include <stdint.h>\nstatic const int16_t t[3] = {\n    0, -1, 7,\n};\n");
    // Four values end a line; nothing follows them on another.
    EXPECT_EQ(written_table({0.0, 0.0, 0.0, 0.0}, {.q_bits = 1, .c_array = true}),
              "/* a comment */\n#include <stdint.h>\nstatic const int16_t t[4] = {\n    0, 0, 0, 0,\n};\n");
    // Small, signed and subnormal exponents.
    EXPECT_EQ(written_table({-1.5e-300, 5e-324, -0.0}, doubles),
              "/* a comment */\nstatic const double t[3] = {\n"
              "    -1.5000000000000001e-300, 4.9406564584124654e-324, 0.0000000000000000e+000,\n"
              "};\n");
}

// Runs the same four values through each way of writing bits, so that the rows can be compared
// with each other: the same number must appear as a word of the format's width, as a wider word,
// or as the bits of a float.
TEST(CoefForms, WritesHexFloatsAndAssemblerData)
{
    // What each form writes for -1, +1 (cos 0) and a small value, in the
    // words of its format.
    const std::vector<double> values = {-1.0, 1.0, 0x1p-15, -0.0};
    struct Case {
        const char* name;
        CoefForm form;
        std::string bytes;
    };
    // Plain hex lines and dc words have the format's own width, so -1 in Q23 is 0x800000. Where
    // the data sit in 32-bit elements the sign is extended and the same value is 0xFF800000;
    // without that it would read as a positive number. An alignment below the element size is
    // raised to it, 2 to 4 for floats, while a larger one is taken as given. The negative zero has
    // no sign bit in any of the forms.
    const Case cases[] = {
        {"Q15 lines in hex", {.q_bits = 15, .hex = true}, "0x8000\r\n0x7FFF\r\n0x0001\r\n0x0000\r\n"},
        {"Q23 lines in hex, a 24-bit word", {.q_bits = 23, .hex = true},
         "0x800000\r\n0x7FFFFF\r\n0x000100\r\n0x000000\r\n"},
        {"Q31 lines in hex", {.q_bits = 31, .hex = true}, "0x80000000\r\n0x7FFFFFFF\r\n0x00010000\r\n0x00000000\r\n"},
        {"float lines", {.floats = true},
         "-1.00000000000000e+000\r\n 1.00000000000000e+000\r\n 3.05175781250000e-005\r\n 0.00000000000000e+000\r\n"},
        {"a C array of Q15 in hex", {.q_bits = 15, .c_array = true, .hex = true},
         "/* a comment */\n#include <stdint.h>\nstatic const int16_t t[4] = {\n"
         "    (int16_t)0x8000, (int16_t)0x7FFF, (int16_t)0x0001, (int16_t)0x0000,\n};\n"},
        {"a C array of Q23 in hex, the array's 32 bits", {.q_bits = 23, .c_array = true, .hex = true},
         "/* a comment */\n#include <stdint.h>\nstatic const int32_t t[4] = {\n"
         "    (int32_t)0xFF800000, (int32_t)0x007FFFFF, (int32_t)0x00000100, (int32_t)0x00000000,\n};\n"},
        {"a C array of floats with an attribute", {.c_array = true, .floats = true, .c_attribute = "alignas(16)"},
         "/* a comment */\nalignas(16) static const float t[4] = {\n"
         "    -1.00000000e+000f, 1.00000000e+000f, 3.05175781e-005f, 0.00000000e+000f,\n};\n"},
        {"dc directives of Q15", {.q_bits = 15, .assembler = COEF_ASSEMBLER_DC},
         "; a comment\n\tdc\t$8000,$7FFF,$0001,$0000\n"},
        {"dc directives of Q23", {.q_bits = 23, .assembler = COEF_ASSEMBLER_DC},
         "; a comment\n\tdc\t$800000,$7FFFFF,$000100,$000000\n"},
        {"GNU-assembler doubles", {.assembler = COEF_ASSEMBLER_GAS},
         "/* a comment */\n\t.section\t.rodata,\"a\",%progbits\n\t.balign\t8\n\t.global\tt\n\t.type\tt, \"object\"\n"
         "t:\n\t.8byte\t0xBFF0000000000000, 0x3FF0000000000000, 0x3F00000000000000, 0x0000000000000000\n"
         "\t.size\tt, . - t\n\t.section\t.note.GNU-stack,\"\",%progbits\n"},
        {"GNU-assembler Q23 in 32 bits, a section and an alignment",
         {.q_bits = 23, .assembler = COEF_ASSEMBLER_GAS, .align = 64, .section = ".data.t"},
         "/* a comment */\n\t.section\t.data.t,\"a\",%progbits\n\t.balign\t64\n\t.global\tt\n\t.type\tt, \"object\"\n"
         "t:\n\t.4byte\t0xFF800000, 0x007FFFFF, 0x00000100, 0x00000000\n"
         "\t.size\tt, . - t\n\t.section\t.note.GNU-stack,\"\",%progbits\n"},
        {"GNU-assembler floats, an alignment below theirs", {.floats = true, .assembler = COEF_ASSEMBLER_GAS, .align = 2},
         "/* a comment */\n\t.section\t.rodata,\"a\",%progbits\n\t.balign\t4\n\t.global\tt\n\t.type\tt, \"object\"\n"
         "t:\n\t.4byte\t0xBF800000, 0x3F800000, 0x38000000, 0x00000000\n"
         "\t.size\tt, . - t\n\t.section\t.note.GNU-stack,\"\",%progbits\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One piece first, then pieces of 3, which leave a single value for a second call;
        // separators and line breaks must not depend on where a piece ends.
        EXPECT_EQ(written_table(values, c.form), c.bytes);
        // In pieces of any size, the same bytes.
        EXPECT_EQ(written_table(values, c.form, 3), c.bytes);
    }
    // Eight values a line in both assemblers' forms; an empty table is the
    // first line alone.
    const std::vector<double> nine(9, 0.5);
    EXPECT_EQ(written_table(nine, {.q_bits = 15, .assembler = COEF_ASSEMBLER_DC}),
              "; a comment\n\tdc\t$4000,$4000,$4000,$4000,$4000,$4000,$4000,$4000\n\tdc\t$4000\n");
    // Unlike a C array, an empty assembler table is accepted. No section, label or size is written
    // for it, which means that the head waits for the first value.
    EXPECT_EQ(written_table({}, {.q_bits = 15, .assembler = COEF_ASSEMBLER_DC}), "; a comment\n");
    EXPECT_EQ(written_table({}, {.assembler = COEF_ASSEMBLER_GAS}), "/* a comment */\n");
}

// Floats are rounded once, straight from the double, with ties decided as for the Q formats. The
// plain lines then show the float's value with 15 digits, not the double's.
TEST(CoefForms, RoundsFloatsAndRefusesWhatNoFloatHolds)
{
    // A double halfway between two floats: ties to even, or the side's.
    const double half = 1.0 + 0x1p-24;  // between 1 and 1 + 2^-23
    EXPECT_EQ(written_table({half}, {.floats = true}, 100), " 1.00000000000000e+000\r\n");
    const int up[] = {1};
    const CoefSides upwards = {side_of_test, up};
    EXPECT_EQ(written_table({half}, {.floats = true}, 100, &upwards), " 1.00000011920929e+000\r\n");
    const int down[] = {-1};
    const CoefSides downwards = {side_of_test, down};
    EXPECT_EQ(written_table({-half}, {.floats = true}, 100, &downwards), "-1.00000011920929e+000\r\n");
    // Near zero: the smallest subnormal float's midpoint.
    EXPECT_EQ(written_table({0x1p-150}, {.floats = true}, 100, &upwards), " 1.40129846432482e-045\r\n");
    struct Refused {
        const char* name;
        double value;
        CoefForm form;
        CoefTableOutcome outcome;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // 0x1.ffffffp127 is finite and lies exactly between the largest float, 0x1.fffffep127, and
    // 2^128. Ties to even would take it to 2^128, which no float holds, so it is refused. An
    // infinity is refused as assembler data even in the double form, though the plain lines accept
    // it.
    const Refused refused[] = {
        {"beyond the largest float", 0x1.ffffffp127, {.floats = true}, COEF_TABLE_NOT_A_FLOAT},
        {"an infinity as a float", -inf, {.floats = true, .assembler = COEF_ASSEMBLER_GAS}, COEF_TABLE_NOT_A_FLOAT},
        {"a NaN as a float", std::nan(""), {.c_array = true, .floats = true}, COEF_TABLE_NOT_A_FLOAT},
        {"an infinity as assembler data", inf, {.assembler = COEF_ASSEMBLER_GAS}, COEF_TABLE_NOT_ASSEMBLER_DATA},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        CoefTableOutcome outcome = COEF_TABLE_WRITTEN;
        // The written bytes are of no interest here, only the outcome. A value that fits comes
        // first, so the refused one is not at the start of its piece.
        written_table({0.5, r.value}, r.form, 100, nullptr, &outcome);
        EXPECT_EQ(outcome, r.outcome);
    }
    // The largest float itself, and the double just below the midpoint above it.
    EXPECT_EQ(written_table({0x1.fffffep127, 0x1.fffffefffffffp127}, {.floats = true}),
              " 3.40282346638529e+038\r\n 3.40282346638529e+038\r\n");
}

// Options are judged in two stages: coef_form_option looks at one value by itself, and
// coef_form_valid looks at the finished form, since whether options go together cannot be known
// before the last one.
TEST(CoefForms, TakesTheOptionsThatCombine)
{
    // Each row: the options, in order, and whether they make a form.
    struct Case {
        std::vector<std::pair<const char*, const char*>> options;
        bool valid;
    };
    // What the rows show: hex needs a Q format and does not go with gas, dc needs a Q format, gas
    // excludes a C array, section and align need an assembler form, and c-attribute needs a C
    // array. In the row of q15, hex and c-array, every option is acceptable alone and in the order
    // given.
    const Case cases[] = {
        {{{"format", "float"}}, true},
        {{{"format", "q15"}, {"asm", "dc"}}, true},
        {{{"asm", "dc"}}, false},  // dc needs a Q format
        {{{"format", "float"}, {"asm", "dc"}}, false},
        {{{"format", "q23"}, {"hex", ""}}, true},
        {{{"hex", ""}}, false},
        {{{"format", "q15"}, {"hex", ""}, {"asm", "gas"}}, false},
        {{{"format", "q15"}, {"hex", ""}, {"c-array", ""}}, true},
        {{{"asm", "gas"}, {"c-array", ""}}, false},
        {{{"asm", "gas"}, {"section", ".data.coef$1"}, {"align", "4096"}}, true},
        {{{"section", ".data"}}, false},
        {{{"align", "16"}}, false},
        {{{"c-array", ""}, {"c-attribute", "__declspec(align(16))"}}, true},
        {{{"c-attribute", "x"}}, false},
    };
    for (const Case& c : cases) {
        // One form collects all options of a row. As soon as an option is refused, the && below
        // skips the calls for the rest, and the row counts as invalid.
        CoefForm form = {};
        bool taken = true;
        for (const auto& [name, value] : c.options) {
            int index = 0;
            // Options are passed by their index in COEF_FORM_OPTIONS, so the test looks the index
            // up by name and does not depend on the order of that table. The assertion after the
            // loop reports a name that the table lacks.
            while (index < COEF_FORM_OPTION_COUNT && std::strcmp(COEF_FORM_OPTIONS[index].name, name) != 0)
                ++index;
            ASSERT_LT(index, COEF_FORM_OPTION_COUNT) << name;
            taken = taken && coef_form_option(index, value, &form);
        }
        EXPECT_EQ(taken && coef_form_valid(form), c.valid) << c.options.size() << " options, first " << c.options[0].first;
    }
    // The values each option takes.
    struct Value {
        const char* option;
        const char* value;
        bool taken;
    };
    // A section name of 201 characters, made of letters that would be accepted in a shorter name,
    // so that its length alone is the reason for the refusal.
    const std::string long_section(201, 's');
    // align takes powers of two without a leading zero: 1 passes here and 4096 above, while 0, 3,
    // 8192 and "016" do not. Texts that end up in the written source are restricted as well: no
    // empty section or attribute, no "-" in a section name, no tab in an attribute.
    const Value values[] = {
        {"format", "float", true}, {"format", "Float", false}, {"asm", "gas", true},   {"asm", "masm", false},
        {"align", "1", true},      {"align", "3", false},      {"align", "0", false},  {"align", "8192", false},
        {"align", "016", false},   {"section", "a-b", false},  {"section", "", false}, {"section", long_section.c_str(), false},
        {"c-attribute", "", false}, {"c-attribute", "a\tb", false}, {"c-attribute", "[[gnu::used]]", true},
    };
    for (const Value& v : values) {
        int index = 0;
        while (std::strcmp(COEF_FORM_OPTIONS[index].name, v.option) != 0)
            ++index;
        CoefForm form = {};
        EXPECT_EQ(coef_form_option(index, v.value, &form), v.taken) << v.option << "=" << v.value;
    }
}

// A checker is a CoefWriter that compares instead of writing. The code that makes a table needs no
// change: it writes as usual, and the verdict comes from coef_close_check, called in place of
// coef_close_writer.
TEST(CoefCheck, ComparesAFileWithWhatWouldBeWritten)
{
    // Three value lines would be written; each row is the file found.
    char one[COEF_LINE_BYTES], two[COEF_LINE_BYTES], three[COEF_LINE_BYTES];
    coef_render_line(1.0, one);
    coef_render_line(2.0, two);
    coef_render_line(3.0, three);
    const std::string a(one, COEF_LINE_BYTES), b(two, COEF_LINE_BYTES), c(three, COEF_LINE_BYTES);
    struct Case {
        const char* name;
        std::string file;
        CoefCheckOutcome outcome;
        long long line;
        long long file_lines;
    };
    // A final line without its line feed still counts as a line: the file cut to 71 bytes has 3
    // lines and differs in the third, and one extra "x" makes a fourth. A different number of
    // lines is reported as such and names no line, which is why those rows expect 0.
    const Case cases[] = {
        {"the same", a + b + c, COEF_CHECK_SAME, 0, 3},
        {"the first line differs", b + b + c, COEF_CHECK_DIFFERS, 1, 3},
        {"the middle line differs", a + a + c, COEF_CHECK_DIFFERS, 2, 3},
        {"the last byte differs", a + b + c.substr(0, 23) + "\r", COEF_CHECK_DIFFERS, 3, 3},
        {"a line short", a + b, COEF_CHECK_LINE_COUNT, 0, 2},
        {"a line more", a + b + c + a, COEF_CHECK_LINE_COUNT, 0, 4},
        {"the last line feed missing", a + b + c.substr(0, 23), COEF_CHECK_DIFFERS, 3, 3},
        {"a byte more", a + b + c + "x", COEF_CHECK_LINE_COUNT, 0, 4},
        {"empty", "", COEF_CHECK_LINE_COUNT, 0, 0},
    };
    ScratchDir dir;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        file_write(dir / "table.txt", t.file);
        CoefWriter* checker = nullptr;
        // Opened anew for each row, because closing the check ends the checker.
        ASSERT_EQ(coef_open_check((dir / "table.txt").c_str(), nullptr, 0, &checker, nullptr), COEF_OPENED);
        const double values[] = {1.0, 2.0, 3.0};
        coef_write_values(checker, values, 3, 1);
        CoefCheck check = coef_close_check(checker);
        EXPECT_EQ(check.outcome, t.outcome);
        EXPECT_EQ(check.computed_lines, 3);
        EXPECT_EQ(check.file_lines, t.file_lines);
        // The line number is compared only where the outcome names one.
        if (t.outcome == COEF_CHECK_DIFFERS) {
            EXPECT_EQ(check.line, t.line);
        }
        EXPECT_EQ(file_read(dir / "table.txt"), t.file);  // read, never written
    }
    // Nothing to open, a directory, a kept file.
    CoefWriter* checker = nullptr;
    // A check must not create the file it was asked to look at, which the next line confirms. A
    // directory is refused when it is opened, not at the first comparison.
    EXPECT_EQ(coef_open_check((dir / "missing").c_str(), nullptr, 0, &checker, nullptr), COEF_OPEN_FAILED);
    EXPECT_FALSE(file_exists(dir / "missing"));
    EXPECT_EQ(coef_open_check(dir.path.c_str(), nullptr, 0, &checker, nullptr), COEF_OPEN_FAILED);
    // A file that the run already holds open is refused for a check too. The reader serves here
    // only as the source of the file's identity; refused then points at the entry of the kept list
    // that matched.
    CoefReader* reader = open(dir / "table.txt");
    const CoefKeptFile kept[1] = {{coef_reader_file(reader), "kept"}};
    const CoefKeptFile* refused = nullptr;
    EXPECT_EQ(coef_open_check((dir / "table.txt").c_str(), kept, 1, &checker, &refused), COEF_OPEN_PROTECTED);
    EXPECT_EQ(refused, &kept[0]);
    coef_close_reader(reader);
}

// Here the stored file is read as numbers, so other digits, line ends or notations do not matter
// as long as each value is near enough. Compare with coef_open_check, which works on bytes.
TEST(CoefCheck, ComparesWithinATolerance)
{
    const double values[] = {1.0, -0.5, 0.25};
    struct Case {
        const char* name;
        std::string file;
        double tolerance;
        CoefWithinOutcome outcome;
        long long line;
        double difference;
    };
    const Case cases[] = {
        {"another rounding, within", "1.0000001\n-0.4999999\r\n0.25\n", 1e-6, COEF_WITHIN, 0, 0.0},
        {"the worst line beyond", "1.0000001\n-0.4999\n0.2501\n", 1e-6, COEF_WITHIN_BEYOND, 2, 0.5 - 0.4999},
        {"exact at tolerance 0", "1\n-.5\n2.5e-1\n", 0.0, COEF_WITHIN, 0, 0.0},
        {"a line short", "1\n-0.5\n", 1.0, COEF_WITHIN_LINE_COUNT, 0, 0.0},
        {"a word", "1\nminus\n0.25\n", 1.0, COEF_WITHIN_NOT_A_NUMBER, 2, 0.0},
        {"beyond the range of doubles", "1\n-0.5\n1e999\n", 1.0, COEF_WITHIN_OUT_OF_RANGE, 3, 0.0},
    };
    ScratchDir dir;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        file_write(dir / "t.txt", t.file);
        CoefWriter* checker = nullptr;
        ASSERT_EQ(coef_open_check_within((dir / "t.txt").c_str(), nullptr, 0, &checker, nullptr), COEF_OPENED);
        // The values as a table writer hands them over, in two pieces.
        EXPECT_TRUE(coef_write_values(checker, values, 2, 1));
        EXPECT_TRUE(coef_write_value(checker, values[2]));
        // The tolerance is given only at the close, once all values have passed through and their
        // largest magnitude is known.
        CoefWithin within = coef_close_within(checker, t.tolerance, COEF_TIMES_LARGEST);
        EXPECT_EQ(within.outcome, t.outcome);
        // largest is compared only where every line could be compared; the line and the difference
        // below are likewise read only for the outcomes that set them.
        if (t.outcome == COEF_WITHIN || t.outcome == COEF_WITHIN_BEYOND) {
            EXPECT_EQ(within.largest, 1.0);
        }
        if (t.outcome != COEF_WITHIN && t.outcome != COEF_WITHIN_LINE_COUNT) {
            EXPECT_EQ(within.line, t.line);
        }
        if (t.outcome == COEF_WITHIN_BEYOND) {
            EXPECT_EQ(within.difference, t.difference);
        }
    }
    CoefWriter* checker = nullptr;
    EXPECT_EQ(coef_open_check_within((dir / "missing").c_str(), nullptr, 0, &checker, nullptr), COEF_OPEN_FAILED);
    EXPECT_EQ(coef_open_check_within(dir.path.c_str(), nullptr, 0, &checker, nullptr), COEF_OPEN_FAILED);
}

// A stored file checked byte for byte against a table of the form: what
// the check finds.
CoefCheck check_table(const std::string& file, const std::vector<double>& values, const CoefForm& form)
{
    ScratchDir dir;
    file_write(dir / "t.h", file);
    CoefWriter* checker = nullptr;
    EXPECT_EQ(coef_open_check((dir / "t.h").c_str(), nullptr, 0, &checker, nullptr), COEF_OPENED);
    CoefTableWriter table;
    // The comment and the file name must be the ones written_table uses. They appear in a C
    // array's first two lines, so any other text would make a matching file differ.
    EXPECT_EQ(coef_table_begin(&table, checker, {"a comment", "t.h", values.size()}, form), COEF_TABLE_WRITTEN);
    EXPECT_EQ(coef_table_add(&table, values.data(), values.size(), 1, nullptr), COEF_TABLE_WRITTEN);
    coef_table_end(&table);
    return coef_close_check(checker);
}

// A file that went through a conversion of line ends holds the right numbers and yet differs in
// every line. It gets an outcome of its own, but only if the line ends explain every difference.
TEST(CoefCheck, TellsOtherLineEndsFromOtherDifferences)
{
    // The default lines end in CR LF, a C array's lines in LF (4 lines).
    const std::vector<double> values = {1.0, 2.0, 3.0};
    const CoefForm lines = {}, c_array = {.c_array = true};
    const std::string table = written_table(values, lines), array = written_table(values, c_array);
    std::string lf_but_line_2 = table;
    // Removes byte 46, the CR of the second line, whose 24 bytes are 24 to 47. The other two lines
    // keep CR LF.
    lf_but_line_2.erase(2 * COEF_LINE_BYTES - 2, 1);
    std::string lf_and_line_3_differs = lf_line_ends(table);
    // With LF alone each line has 23 bytes, 69 in all, so size - 2 is byte 67, the last exponent
    // digit of the third line. The value is changed there and the line end is left alone.
    lf_and_line_3_differs[lf_and_line_3_differs.size() - 2] = '1';
    std::string cr_lf_but_the_last = cr_lf_line_ends(array);
    // The last line is "};" with CR LF; removing its CR leaves a file with both kinds of line end.
    cr_lf_but_the_last.erase(cr_lf_but_the_last.size() - 2, 1);
    struct Case {
        const char* name;
        CoefForm form;
        std::string file;
        CoefCheckOutcome outcome;
        long long line;
        long long file_lines;
    };
    const Case cases[] = {
        {"LF where the lines have CR LF", lines, lf_line_ends(table), COEF_CHECK_LF_ENDS, 0, 3},
        {"LF on one line", lines, lf_but_line_2, COEF_CHECK_DIFFERS, 2, 3},
        {"LF, and a line differs after the first", lines, lf_and_line_3_differs, COEF_CHECK_DIFFERS, 1, 3},
        {"LF, and a line short", lines, lf_line_ends(table).substr(0, 2 * (COEF_LINE_BYTES - 1)), COEF_CHECK_LINE_COUNT, 0, 2},
        {"a CR before the CR LF", lines, table.substr(0, 22) + "\r" + table.substr(22), COEF_CHECK_DIFFERS, 1, 3},
        {"CR LF where a C array has LF", c_array, cr_lf_line_ends(array), COEF_CHECK_CR_LF_ENDS, 0, 4},
        {"CR LF but on the last line", c_array, cr_lf_but_the_last, COEF_CHECK_DIFFERS, 1, 4},
        {"CR LF, and a line more", c_array, cr_lf_line_ends(array) + "\r\n", COEF_CHECK_LINE_COUNT, 0, 5},
        {"CR LF, and a CR more at the end", c_array, cr_lf_line_ends(array) + "\r", COEF_CHECK_LINE_COUNT, 0, 5},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        CoefCheck check = check_table(t.file, values, t.form);
        EXPECT_EQ(check.outcome, t.outcome);
        EXPECT_EQ(check.file_lines, t.file_lines);
        if (t.outcome == COEF_CHECK_DIFFERS) {
            EXPECT_EQ(check.line, t.line);
        }
    }
}

// The stored number is compared with the value the written line would hold, after rounding to its
// digits, to a float or to a Q integer, and not with the double it came from. Otherwise the
// program's own output would fail at tolerance 0.
TEST(CoefCheck, ComparesEachLineWithTheValueItsLineWouldHold)
{
    // Q15: 10923, -8192, 3; the double's lines 15 digits, the float's
    // 0.333333343267441 for 1/3.
    const std::vector<double> values = {1.0 / 3.0, -0.25, 3 * 0x1p-15};
    const CoefForm text = {}, floats = {.floats = true}, q15 = {.q_bits = 15};
    // 255 characters without a line end, as many as the reader gives in one piece; the line feed
    // then arrives in a piece of its own, and that marks the line as too long.
    const std::string long_piece = std::string(250, ' ') + "10923";
    struct Case {
        const char* name;
        CoefForm form;
        std::string file;
        double tolerance;
        CoefWithinOutcome outcome;
        long long line;
        double difference;
    };
    const Case cases[] = {
        {"the program's own lines at 0", text, written_table(values, text), 0.0, COEF_WITHIN, 0, 0.0},
        {"more digits than the lines hold", text, "0.3333333333333333\n-0.25\n9.1552734375e-5\n", 0.0,
         COEF_WITHIN_BEYOND, 1, 0.3333333333333333 - 0.333333333333333},
        {"the program's own float lines at 0", floats, written_table(values, floats), 0.0, COEF_WITHIN, 0, 0.0},
        {"the double's digits where the float's stand", floats, "0.333333333333333\n-0.25\n9.1552734375e-5\n", 0.0,
         COEF_WITHIN_BEYOND, 1, 0.333333343267441 - 0.333333333333333},
        {"the program's own Q15 lines at 0", q15, written_table(values, q15), 0.0, COEF_WITHIN, 0, 0.0},
        {"another generator's, within 1", q15, "10922\n-8191\n3\n", 1.0, COEF_WITHIN, 0, 0.0},
        {"the worst line beyond", q15, "10924\n-8192\n0\n", 2.0, COEF_WITHIN_BEYOND, 3, 3.0},
        {"whole numbers written otherwise", q15, "10923.0\n-8.192e3\n3e\n", 0.0, COEF_WITHIN, 0, 0.0},
        {"2^31, the largest whole number", q15, "2147483648\n-8192\n3\n", 2147483648.0, COEF_WITHIN, 0, 0.0},
        {"a number that is not whole", q15, "10923\n-8192.5\n3\n", 1.0, COEF_WITHIN_NOT_WHOLE, 2, 0.0},
        {"text after the number", q15, "10923\n-8192 units\n3\n", 1.0, COEF_WITHIN_NOT_WHOLE, 2, 0.0},
        {"an empty line", q15, "10923\n\n3\n", 1.0, COEF_WITHIN_NOT_A_NUMBER, 2, 0.0},
        {"beyond 2^31", q15, "2147483649\n-8192\n3\n", 2147483648.0, COEF_WITHIN_OUT_OF_RANGE, 1, 0.0},
        {"beyond the range of doubles", q15, "1e999\n-8192\n3\n", 1.0, COEF_WITHIN_OUT_OF_RANGE, 1, 0.0},
        {"a line longer than 255 characters", q15, long_piece + "\n-8192\n3\n", 1.0, COEF_WITHIN_LINE_TOO_LONG, 1, 0.0},
        {"a line short", q15, "10923\n-8192\n", 1.0, COEF_WITHIN_LINE_COUNT, 0, 0.0},
    };
    ScratchDir dir;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        file_write(dir / "t.txt", t.file);
        CoefWriter* checker = nullptr;
        ASSERT_EQ(coef_open_check_within((dir / "t.txt").c_str(), nullptr, 0, &checker, nullptr), COEF_OPENED);
        CoefTableWriter table;
        ASSERT_EQ(coef_table_begin(&table, checker, {"", "t.txt", values.size()}, t.form), COEF_TABLE_WRITTEN);
        ASSERT_EQ(coef_table_add(&table, values.data(), values.size(), 1, nullptr), COEF_TABLE_WRITTEN);
        coef_table_end(&table);
        // The form decides what the tolerance means: whole units for Q lines, a multiple of the
        // largest magnitude for the others. It has to be the form the table was begun with.
        CoefWithin within = coef_close_within(checker, t.tolerance, coef_form_tolerance_unit(t.form));
        EXPECT_EQ(within.outcome, t.outcome);
        if (t.outcome != COEF_WITHIN && t.outcome != COEF_WITHIN_LINE_COUNT) {
            EXPECT_EQ(within.line, t.line);
        }
        if (t.outcome == COEF_WITHIN_BEYOND) {
            EXPECT_EQ(within.difference, t.difference);
        }
        // text holds the first piece of the offending line with its blanks, so a message can quote
        // it.
        if (t.outcome == COEF_WITHIN_LINE_TOO_LONG) {
            EXPECT_EQ(std::string(within.text), long_piece);
        }
    }
}

// Tells in advance, before any file is opened, whether a tolerance makes sense for a form. Plain
// decimal lines can be read back as numbers; hex lines, C arrays and assembler data cannot, and
// they refuse even a tolerance of 0.
TEST(CoefForms, TakeATolerancePerForm)
{
    struct Case {
        const char* name;
        CoefForm form;
        double tolerance;
        bool taken;
        CoefToleranceUnit unit;
    };
    // For Q lines the tolerance must be a whole number from 0 to 2^31, so 0.5 and 2^31 + 1 are
    // refused. The unit depends on q_bits alone and is reported even for forms that take no
    // tolerance.
    const Case cases[] = {
        {"the default lines", {}, 1e-9, true, COEF_TIMES_LARGEST},
        {"float lines", {.floats = true}, 1e-9, true, COEF_TIMES_LARGEST},
        {"Q15 lines, 0 units", {.q_bits = 15}, 0.0, true, COEF_WHOLE_UNITS},
        {"Q15 lines, 2^31 units", {.q_bits = 15}, 2147483648.0, true, COEF_WHOLE_UNITS},
        {"Q15 lines, 2^31 + 1 units", {.q_bits = 15}, 2147483649.0, false, COEF_WHOLE_UNITS},
        {"Q15 lines, half a unit", {.q_bits = 15}, 0.5, false, COEF_WHOLE_UNITS},
        {"Q15 lines in hex", {.q_bits = 15, .hex = true}, 0.0, false, COEF_WHOLE_UNITS},
        {"a C array", {.c_array = true}, 0.0, false, COEF_TIMES_LARGEST},
        {"a C array of Q15", {.q_bits = 15, .c_array = true}, 0.0, false, COEF_WHOLE_UNITS},
        {"dc directives", {.q_bits = 15, .assembler = COEF_ASSEMBLER_DC}, 0.0, false, COEF_WHOLE_UNITS},
        {"GNU-assembler data", {.assembler = COEF_ASSEMBLER_GAS}, 0.0, false, COEF_TIMES_LARGEST},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(coef_form_takes_tolerance(t.form, t.tolerance), t.taken);
        EXPECT_EQ(coef_form_tolerance_unit(t.form), t.unit);
    }
}

TEST(CoefCreate, ReplacesAnExistingFileAndFailsWithoutADirectory)
{
    ScratchDir dir;
    // The old content is longer than anything written here, so a leftover tail would show. A
    // writer that is closed without a single value still replaces the file, with an empty one.
    file_write(dir / "old.txt", "old content that is longer than one line\n");
    CoefWriter* writer = create(dir / "old.txt");
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(coef_close_writer(writer));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    EXPECT_EQ(file_read(dir / "old.txt"), "");

    // The missing directory is not created on the way; the failure shows when the output is opened
    // and not at the commit.
    CoefWriter* writer_in_nowhere = nullptr;
    EXPECT_EQ(coef_create((dir / "missing/out.txt").c_str(), nullptr, 0, &writer_in_nowhere, nullptr), COEF_OPEN_FAILED);
}

TEST(CoefWriteValue, WritesLinesThatStraddleItsBlocks)
{
    // 65536 is no multiple of 24: lines cross the block boundaries.
    ScratchDir dir;
    CoefWriter* writer = create(dir / "out.txt");
    ASSERT_NE(writer, nullptr);
    std::string want;
    char line[COEF_LINE_BYTES];
    // 65520 bytes, or 2730 lines, fit before the first boundary; the next line puts 16 bytes into
    // one block and 8 into the following. The values run from -3.0 to 13.383, so signs and
    // exponents change along the way and a shifted or repeated line cannot pass unnoticed.
    for (int i = 0; i < 16384; ++i) {
        double value = i * 0.001 - 3.0;
        EXPECT_TRUE(coef_write_value(writer, value));
        coef_render_line(value, line);
        want.append(line, COEF_LINE_BYTES);
    }
    EXPECT_TRUE(coef_close_writer(writer));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    EXPECT_EQ(file_read(dir / "out.txt"), want);
}

#ifndef _WIN32
TEST(CoefClose, ReportsADeviceThatRefusesData)
{
    // The refusal shows when the block is written: at once for a full
    // block, at coef_close_writer for the rest; every later write reports it.
    CoefWriter* writer = create("/dev/full");
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(coef_write_value(writer, 1.0));
    EXPECT_FALSE(coef_close_writer(writer));

    writer = create("/dev/full");
    ASSERT_NE(writer, nullptr);
    bool refused = false;
    // 3000 lines are 72000 bytes, more than one block of 64 KiB, so a refusal has to come inside
    // the loop. After it the writer stays failed: later writes and the close return false as well.
    for (int i = 0; i < 3000 && !refused; ++i)
        refused = !coef_write_value(writer, 1.0);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(coef_write_value(writer, 2.0));
    EXPECT_FALSE(coef_close_writer(writer));
}

// Files are told apart by identity and not by name, so an input or the other output is recognised
// through a roundabout path, a symbolic link or a second hard link.
TEST(CoefCreate, LeavesTheKeptFilesUntouchedUnderAnyName)
{
    ScratchDir dir;
    file_write(dir / "taps.txt", "1\n");
    file_write(dir / "other.txt", "old\n");
    // The link's target is relative and is resolved from the folder of the link. The hard link
    // below is different in kind: both names are equally the file.
    ASSERT_EQ(symlink("taps.txt", (dir / "link").c_str()), 0);
    ASSERT_EQ(link((dir / "other.txt").c_str(), (dir / "hard").c_str()), 0);
    CoefReader* reader = open(dir / "taps.txt");
    ASSERT_NE(reader, nullptr);
    CoefWriter* other = create(dir / "other.txt");
    ASSERT_NE(other, nullptr);
    // The identities come from an open reader and an open writer, so both must stay open while the
    // list is in use. The index kept in each row below says which of the two the name must lead
    // to.
    const CoefKeptFile kept[2] = {{coef_reader_file(reader), "the taps"}, {coef_writer_file(other), "the other"}};
    struct Case {
        std::string name;
        int kept;
    };
    const Case cases[] = {
        {dir / "taps.txt", 0},
        {dir.path + "/./taps.txt", 0},
        {dir / "link", 0},
        {dir / "hard", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoefWriter* writer = nullptr;
        const CoefKeptFile* refused = nullptr;
        EXPECT_EQ(coef_create(c.name.c_str(), kept, 2, &writer, &refused), COEF_OPEN_PROTECTED);
        EXPECT_EQ(refused, &kept[c.kept]);
    }
    // Refusal has to come before the file is emptied; otherwise the input would be gone by the
    // time the error is reported.
    EXPECT_EQ(file_read(dir / "taps.txt"), "1\n");
    coef_close_reader(reader);
    EXPECT_TRUE(coef_write_value(other, 2.0));
    EXPECT_TRUE(coef_close_writer(other));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    // Written in place: it has two names.
    EXPECT_EQ(file_read(dir / "other.txt"), " 2.00000000000000e+000\r\n");

    // A third file is replaced; a character device is exempt from every rule.
    file_write(dir / "third.txt", "old\n");
    // The same list of kept files does not hinder an unrelated output.
    CoefWriter* third = nullptr;
    ASSERT_EQ(coef_create((dir / "third.txt").c_str(), kept, 2, &third, nullptr), COEF_OPENED);
    EXPECT_TRUE(coef_close_writer(third));
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    EXPECT_EQ(file_read(dir / "third.txt"), "");
    CoefWriter* null_device = create("/dev/null");
    ASSERT_NE(null_device, nullptr);
    // Two outputs to the same device do not overwrite each other, so its identity is marked
    // exempt, and a second writer opens even though the kept list names that very device.
    CoefKeptFile null_id = {coef_writer_file(null_device), "the device"};
    EXPECT_EQ(null_id.file.kind, COEF_FILE_EXEMPT);
    CoefWriter* second_null = nullptr;
    EXPECT_EQ(coef_create("/dev/null", &null_id, 1, &second_null, nullptr), COEF_OPENED);
    EXPECT_TRUE(coef_close_writer(second_null));
    EXPECT_TRUE(coef_close_writer(null_device));
}

TEST(CoefCreate, RefusesWhatItCannotTellApartAndEmptiesNothing)
{
    // A kept file whose identity is unknown could be any file.
    ScratchDir dir;
    file_write(dir / "out.txt", "old\n");
    // An entry that says nothing about which file it stands for. No comparison can rule out that
    // the output is that file, so opening fails, and as a plain failure, not as
    // COEF_OPEN_PROTECTED, since no match was established.
    const CoefKeptFile unknown = {{0, 0, 0, COEF_FILE_UNIDENTIFIED}, "unknown"};
    CoefWriter* writer = nullptr;
    EXPECT_EQ(coef_create((dir / "out.txt").c_str(), &unknown, 1, &writer, nullptr), COEF_OPEN_FAILED);
    EXPECT_EQ(file_read(dir / "out.txt"), "old\n");
    // A new file that is refused is removed again.
    EXPECT_EQ(coef_create((dir / "new.txt").c_str(), &unknown, 1, &writer, nullptr), COEF_OPEN_FAILED);
    EXPECT_FALSE(file_exists(dir / "new.txt"));
    // A device is exempt even then.
    EXPECT_EQ(coef_create("/dev/null", &unknown, 1, &writer, nullptr), COEF_OPENED);
    EXPECT_TRUE(coef_close_writer(writer));
}
#endif

// The folder's names and their bytes (a link's as "-> target"): what a
// run that fails must leave as it found it.
std::map<std::string, std::string> folder(const std::string& path)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        std::string name = entry.path().filename().string();
        // Links are recorded by their target and not followed, so a link that was replaced by a
        // regular file of the same content shows as a difference. The map sorts by name, which
        // makes two snapshots comparable whatever order the directory lists them in.
        found[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                                         : file_read(entry.path().string());
    }
    return found;
}

TEST(CoefCommitOutputs, PutsEveryOutputInPlaceAtOnceOrNone)
{
    // Two outputs, one new and one replacing a file: until the commit both
    // are as they were, and a discard leaves them so; a commit puts both in
    // place, with nothing beside them.
    const std::string LINE = " 1.00000000000000e+000\r\n";
    // Both endings run from the same start, in a folder of their own. The snapshot is taken before
    // the writers exist, so any file they add beside the outputs counts as a change after a
    // discard.
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "discarded");
        ScratchDir dir;
        file_write(dir / "old.txt", "old\n");
        const auto before = folder(dir.path);
        CoefWriter* fresh = create(dir / "new.txt");
        CoefWriter* replacing = create(dir / "old.txt");
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(replacing, nullptr);
        // False means that the new content is kept apart until the commit. That is what leaves
        // old.txt whole at the check below, after both writers have written and closed.
        EXPECT_FALSE(coef_writer_in_place(replacing));
        EXPECT_TRUE(coef_write_value(fresh, 1.0));
        EXPECT_TRUE(coef_write_value(replacing, 1.0));
        EXPECT_TRUE(coef_close_writer(fresh));
        EXPECT_TRUE(coef_close_writer(replacing));
        EXPECT_EQ(file_read(dir / "old.txt"), "old\n");
        if (commit) {
            EXPECT_EQ(coef_commit_outputs(), nullptr);
            // The whole folder is compared, not just the two files, so a temporary file left
            // behind would fail the test.
            const std::map<std::string, std::string> after = {{"new.txt", LINE}, {"old.txt", LINE}};
            EXPECT_EQ(folder(dir.path), after);
        } else {
            coef_discard_outputs();
            EXPECT_EQ(folder(dir.path), before);
        }
    }
}

TEST(CoefCommitOutputs, RefusesAnOutputThatIsNotFinished)
{
    // A writer still open, or one whose write was refused: nothing is put
    // in place, and the name of the first such output is told.
    ScratchDir dir;
    // first is closed and open is not. The commit takes the outputs in the order they were created
    // and stops at the first that is not finished: first.txt is already in place by then and stays
    // there, while open.txt does not appear.
    CoefWriter* first = create(dir / "first.txt");
    CoefWriter* open = create(dir / "open.txt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(coef_close_writer(first));
    const char* failed = coef_commit_outputs();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(std::string(failed), dir / "open.txt");
    // The first one before it is in place; the one not finished is gone.
    EXPECT_EQ(folder(dir.path), (std::map<std::string, std::string>{{"first.txt", ""}}));
}

#ifndef _WIN32
TEST(CoefCreate, WritesInPlaceWhatCannotBeReplacedAndKeepsLinksAndModes)
{
    ScratchDir dir;
    const std::string LINE = " 2.00000000000000e+000\r\n";
    file_write(dir / "linked.txt", "old\n");
    // Replacing a file puts a new one under a single name, and the second name would keep the old
    // content. This output therefore has to be written into the existing file, and both names must
    // show the new line at the end.
    ASSERT_EQ(link((dir / "linked.txt").c_str(), (dir / "second name").c_str()), 0);
    file_write(dir / "target.txt", "old\n");
    ASSERT_EQ(chmod((dir / "target.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("target.txt", (dir / "link").c_str()), 0);
    // Modes that a new file does not get from its creation: bits that the
    // umask takes away, and the set-user bit.
    const std::pair<const char*, unsigned> modes[] = {{"open to all.txt", 0666}, {"set user.txt", 04750}};
    for (const auto& [name, mode] : modes) {
        file_write(dir / name, "old\n");
        ASSERT_EQ(chmod((dir / name).c_str(), mode), 0);
    }
    // The umask belongs to the whole process, so the old one is put back after the commit. Setting
    // it here makes the test independent of the user's own setting; chmod above is not affected by
    // it.
    mode_t umask_before = umask(022);
    // A file with two names is written in place, emptied only when its
    // writer first writes out.
    CoefWriter* linked = create(dir / "linked.txt");
    ASSERT_NE(linked, nullptr);
    EXPECT_TRUE(coef_writer_in_place(linked));
    EXPECT_EQ(file_read(dir / "linked.txt"), "old\n");
    // A link stays a link: the file it leads to is replaced, its mode kept.
    CoefWriter* through_link = create(dir / "link");
    ASSERT_NE(through_link, nullptr);
    EXPECT_FALSE(coef_writer_in_place(through_link));
    // The run's file written aside cannot be named as an output.
    std::string temporary;
    // Finds the file in which the new content waits, by its prefix of 11 characters and its full
    // length of 17. It exists while through_link is open, and it lies in the same folder as the
    // outputs.
    for (const auto& [name, bytes] : folder(dir.path))
        if (name.rfind(".coeftools-", 0) == 0 && name.size() == 17)
            temporary = name;
    EXPECT_FALSE(temporary.empty());
    // On Linux each open descriptor appears as a link under /proc/self/fd. The loop looks for one
    // that leads to the waiting file, because opening such a name would write into the file that
    // the commit is about to put in place. Descriptors that are not open make readlink return -1
    // and are passed over; without /proc the loop checks nothing.
    for (int fd = 3; fd < 20; ++fd) {
        std::string name = "/proc/self/fd/" + std::to_string(fd);
        char target[4096];
        ssize_t length = readlink(name.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, length) == dir / temporary) {
            CoefWriter* refused = nullptr;
            EXPECT_EQ(coef_create(name.c_str(), nullptr, 0, &refused, nullptr), COEF_OPEN_FAILED);
        }
    }
    EXPECT_TRUE(coef_write_value(linked, 2.0));
    EXPECT_TRUE(coef_write_value(through_link, 2.0));
    EXPECT_TRUE(coef_close_writer(linked));
    EXPECT_TRUE(coef_close_writer(through_link));
    for (const auto& [name, mode] : modes) {
        CoefWriter* writer = create(dir / name);
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(coef_write_value(writer, 2.0));
        EXPECT_TRUE(coef_close_writer(writer));
    }
    EXPECT_EQ(coef_commit_outputs(), nullptr);
    umask(umask_before);
    // All names at once: both hard links carry the new line, the symbolic link still points to
    // target.txt, and no waiting file is left.
    EXPECT_EQ(folder(dir.path), (std::map<std::string, std::string>{{"linked.txt", LINE},
                                                                    {"second name", LINE},
                                                                    {"target.txt", LINE},
                                                                    {"link", "-> target.txt"},
                                                                    {"open to all.txt", LINE},
                                                                    {"set user.txt", LINE}}));
    struct stat info;
    ASSERT_EQ(stat((dir / "target.txt").c_str(), &info), 0);
    // 07777 keeps the set-user, set-group and sticky bits along with the permissions and drops the
    // file type, so a lost set-user bit is noticed.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    for (const auto& [name, mode] : modes) {
        ASSERT_EQ(stat((dir / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode) << name;
    }
}
#endif

// On POSIX systems a directory can be opened for reading and fails only when it is read, so the
// refusal at the open has to be deliberate.
TEST(CoefOpen, FailsForMissingFilesAndDirectories)
{
    ScratchDir dir;
    CoefReader* reader = nullptr;
    EXPECT_EQ(coef_open((dir / "missing.txt").c_str(), &reader), COEF_OPEN_FAILED);
    EXPECT_EQ(coef_open(dir.path.c_str(), &reader), COEF_OPEN_FAILED);
}

// Reads every line that is left.
std::vector<std::string> read_lines(CoefReader* reader)
{
    std::vector<std::string> lines;
    char line[COEF_LINE_BUFFER_SIZE];
    CoefReadResult result;
    size_t length;
    while ((result = coef_read_line(reader, line, &length)) == COEF_READ_LINE) {
        // Each piece is terminated although its length is given as well. The zero sits right after
        // the piece, so the buffer needs room for one character more than the longest piece.
        EXPECT_EQ(line[length], '\0');
        // Built from the length and not from the terminator, so a zero byte inside the line is
        // kept.
        lines.emplace_back(line, length);
    }
    // The loop also ends on a read error; this tells the two apart, so a truncated read does not
    // pass as a short file.
    EXPECT_EQ(result, COEF_READ_END);
    return lines;
}

// Every line of a file holding bytes.
std::vector<std::string> read_file_lines(const std::string& bytes)
{
    ScratchDir dir;
    file_write(dir / "taps.txt", bytes);
    CoefReader* reader = open(dir / "taps.txt");
    if (reader == nullptr) {
        // The ASSERT macros of GoogleTest return without a value and cannot be used in a function
        // that returns one, so the failure is recorded by hand and an empty result returned.
        ADD_FAILURE() << "cannot open the file";
        return {};
    }
    std::vector<std::string> lines = read_lines(reader);
    coef_close_reader(reader);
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
    // A piece holds at most 255 characters, its line feed included. 254 characters and CR LF fit,
    // since the CR is dropped and the LF is the 255th; with 255 characters the line feed is left
    // for a piece of its own. Only a CR directly before an LF is dropped. The strings with Ctrl-Z
    // are joined from two parts because "\x1a3" would be read as one longer hex escape.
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
        {"255 characters then CR LF", x255 + "\r\n", {x255, "\n"}},
        {"a 255th character CR, not before an LF", std::string(254, 'x') + "\r" + "y\n",
         {std::string(254, 'x') + "\r", "y\n"}},
        {"two CRs before an LF", "1\r\r\n2\n", {"1\r\n", "2\n"}},
        {"Ctrl-Z after a CR LF split from its LF", "1\r\n\x1a", {"1\n"}},
        {"zero byte inside", std::string("1\0002\n", 4), {std::string("1\0002\n", 4)}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file_write(dir / "taps.txt", c.bytes);
        CoefReader* reader = open(dir / "taps.txt");
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(read_lines(reader), c.lines);
        coef_rewind(reader);  // the same text again, Ctrl-Z included
        EXPECT_EQ(read_lines(reader), c.lines);
        coef_close_reader(reader);
    }
}

TEST(CoefReadLine, JoinsCarriageReturnAndLineFeedAcrossReadBlocks)
{
    // The CR falls on the last byte of the first 64 KiB block.
    std::string bytes;
    // 32767 lines of two bytes fill 65534 bytes; then comes "1" at offset 65534, the CR at 65535
    // and the LF as the first byte of the next block. Whether the CR is dropped can be decided
    // only after the second read.
    for (int i = 0; i < 32767; ++i)
        bytes += "1\n";
    bytes += "1\r\n";
    ASSERT_EQ(bytes[65535], '\r');
    std::vector<std::string> lines = read_file_lines(bytes);
    EXPECT_EQ(lines.size(), 32768u);
    EXPECT_EQ(lines.back(), "1\n");
}

// Bytes of short and long lines, CRs alone and before LFs, and now and
// then a run of a few hundred bytes without a line end.
static std::string random_text(unsigned seed, std::size_t size)
{
    // Line feeds are weighted twice as often as CRs, and the letters keep most lines short. The
    // index below leaves out the array's terminating zero.
    const char ALPHABET[] = "aaaaaaaaaaaaaaaaaaaa\r\n\n";
    std::mt19937 random(seed);
    std::string bytes;
    int run_length = 0;
    while (bytes.size() < size) {
        // Runs of 200 to 599 bytes have no line feed, so many of them exceed the 255 characters of
        // a piece, and CRs strewn into them fall on the limit now and then. The seed fixes the
        // whole text, so a failure can be repeated.
        if (run_length == 0 && random() % 50 == 0)
            run_length = 200 + random() % 400;
        if (run_length > 0) {
            --run_length;
            bytes.push_back(random() % 40 == 0 ? '\r' : 'b');
        } else {
            bytes.push_back(ALPHABET[random() % (sizeof ALPHABET - 1)]);
        }
    }
    return bytes;
}

TEST(CoefReadLine, ReadsAFileOfAnySizeWholeWhateverItsBlock)
{
    // A short file's block is one byte more than the file, 512 at least;
    // from 65535 bytes on it is the whole 64 KiB.
    for (std::size_t size : {0, 1, 255, 256, 510, 511, 512, 513, 4095, 4096, 65534, 65535, 65536, 65537}) {
        SCOPED_TRACE(size);
        std::string bytes = random_text(static_cast<unsigned>(size), size);
        EXPECT_EQ(read_file_lines(bytes), reference_lines(bytes));
    }
    // A file that grows once it is open (the open reads its 600 bytes, all
    // there are then): its block was made for the short file, and the rest
    // is read through it.
    ScratchDir dir;
    std::string start = random_text(5, 600);
    std::string rest = random_text(7, 100000);
    file_write(dir / "taps.txt", start);
    CoefReader* reader = open(dir / "taps.txt");
    ASSERT_NE(reader, nullptr);
    // The first 600 bytes are the same as before, so what the reader took in at the open still
    // matches the file. The remaining 100000 bytes must come through a block sized for 600,
    // refilled many times.
    file_write(dir / "taps.txt", start + rest);
    EXPECT_EQ(read_lines(reader), reference_lines(start + rest));
    coef_close_reader(reader);
}

TEST(CoefReadLine, SplitsLargeFilesLikeTheReference)
{
    // Long and short lines, CRs alone and before LFs, across many blocks.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // 300000 bytes fill more than four blocks of 64 KiB. In the last round a Ctrl-Z in the
        // fourth block ends the text, and nothing after it may appear, although the file goes on.
        SCOPED_TRACE(seed);
        std::string bytes = random_text(seed, 300000);
        if (seed == 4)
            bytes[250000] = 26;  // a Ctrl-Z late in the file
        EXPECT_EQ(read_file_lines(bytes), reference_lines(bytes));
    }
}

#ifndef _WIN32
TEST(CoefReadLine, ReadsUtf16AcrossItsBlocksAsThePlainText)
{
    // 40000 lines of UTF-16 (over a megabyte) and the same text plain: the
    // same lines on both passes, code units split across the reads.
    std::string plain;
    for (int i = 0; i < 40000; ++i)
        plain += std::to_string(i * 7919 % 100003) + (i % 3 == 0 ? "\r\n" : "\n");
    for (bool big_endian : {false, true}) {
        // The byte order mark is what tells the reader the width and the byte order: FE FF for big
        // endian, FF FE for little endian. Since the text is plain ASCII, each character becomes
        // itself and a zero byte.
        std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
        for (char c : plain) {
            bytes += big_endian ? '\0' : c;
            bytes += big_endian ? c : '\0';
        }
        ScratchDir dir;
        file_write(dir / "plain.txt", plain);
        file_write(dir / "wide.txt", bytes);
        CoefReader* expected = open(dir / "plain.txt");
        CoefReader* wide = open(dir / "wide.txt");
        ASSERT_NE(wide, nullptr);
        // Both readers advance in step, so the first line that differs is the one reported. The
        // second pass follows a rewind, which has to skip the byte order mark again and start
        // decoding afresh.
        for (int pass = 0; pass < 2; ++pass) {
            long lines = 0;
            for (;;) {
                char a[COEF_LINE_BUFFER_SIZE], b[COEF_LINE_BUFFER_SIZE];
                std::size_t length_a = 0, length_b = 0;
                CoefReadResult ra = coef_read_line(expected, a, &length_a);
                CoefReadResult rb = coef_read_line(wide, b, &length_b);
                ASSERT_EQ(ra, rb) << "line " << lines + 1;
                if (ra != COEF_READ_LINE)
                    break;
                ASSERT_EQ(std::string(a, length_a), std::string(b, length_b)) << "line " << lines + 1;
                ++lines;
            }
            EXPECT_EQ(lines, 40000);
            coef_rewind(expected);
            coef_rewind(wide);
        }
        coef_close_reader(expected);
        coef_close_reader(wide);
    }
}

TEST(CoefReadLine, ReadsAPipeOnce)
{
    // A pipe is read as a file is, a byte order mark skipped, and kept
    // nowhere: it cannot be read again, and a rewind says so.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The byte order mark is a literal of its own because a digit after \xbf would be taken as
    // part of the escape.
    const std::string text = "\xef\xbb\xbf" "1\n2";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Without closing the writing end the pipe has no end of file, and the reader would wait for
    // more data for ever. The few bytes written before fit the pipe's own buffer, so the write
    // does not block although nobody reads yet.
    close(ends[1]);
    CoefReader* reader = open("/dev/fd/" + std::to_string(ends[0]));
    ASSERT_NE(reader, nullptr);
    char line[COEF_LINE_BUFFER_SIZE];
    size_t length;
    ASSERT_EQ(coef_read_line(reader, line, &length), COEF_READ_LINE);
    EXPECT_EQ(std::string(line, length), "1\n");
    ASSERT_EQ(coef_read_line(reader, line, &length), COEF_READ_LINE);
    EXPECT_EQ(std::string(line, length), "2");
    EXPECT_EQ(coef_read_line(reader, line, &length), COEF_READ_END);
    coef_rewind(reader);
    // An error and not COEF_READ_END: a second pass that simply found no lines would look like an
    // empty input, and the caller would go on with too few values.
    EXPECT_EQ(coef_read_line(reader, line, &length), COEF_READ_ERROR);
    coef_close_reader(reader);
    close(ends[0]);
}
#endif

TEST(CoefParseLine, FollowsTheNumberRule)
{
    // A finite value that no row expects as a number. It must still be there after a line that
    // holds no number or is blank, since the function stores a result only together with
    // COEF_PARSE_NUMBER.
    const double UNTOUCHED = 12345.0;
    const CoefParseResult N = COEF_PARSE_NUMBER;
    const CoefParseResult X = COEF_PARSE_NOT_A_NUMBER;
    const CoefParseResult B = COEF_PARSE_BLANK;
    struct Case {
        std::string line;
        CoefParseResult result;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The number is the longest start of the line that reads as one, after white space; what
    // follows is ignored. So "1,5" gives 1, "0x1A" gives 0, and an exponent without digits counts
    // as absent: "2e+" is 2. Only decimal notation counts, and the words for infinity and NaN are
    // no numbers. Out-of-range input is still a number: 1e400 gives an infinity, 1e-400 a zero.
    // Digits are rounded correctly, so 9007199254740993, halfway between two doubles, goes to the
    // even 9007199254740992.
    const Case cases[] = {
        // line                       result (N: number, X: not a number, B: blank)  value
        {"   -2.5e+02 word\n", N, -250.0},
        {"1.0D+03", N, 1.0},  // d is no exponent letter
        {"1,5", N, 1.0},
        {"0x1A", N, 0.0},  // no hex form
        {".5", N, 0.5},
        {"5.", N, 5.0},
        {"-.5E-3", N, -0.0005},
        {"+7\r\n", N, 7.0},
        {"2e", N, 2.0},
        {"2e+", N, 2.0},
        {"2E-x", N, 2.0},
        {"1.5\r2.5", N, 1.5},  // a lone CR is white space and ends the number
        {std::string("12\0003", 4), N, 12.0},  // a zero byte ends the line
        {std::string("1234567\0009", 9), N, 1234567.0},
        {"\t\v\f 3", N, 3.0},
        {"0.1", N, 0x1.999999999999ap-4},
        {"123456789012345678901234567890", N, 1.2345678901234568e29},
        {"9007199254740993", N, 9007199254740992.0},  // halfway: to even
        {"9007199254740995", N, 9007199254740996.0},
        {"1234567890123456789", N, 1234567890123456768.0},         // 19 digits, the most taken at once
        {"12345678901234567890000", N, 1.234567890123456789e22},   // and zeros after them
        {"0.0012345678901234567890000", N, 0.001234567890123456789},
        {"-0.0000000000000000000000000000000000001234567812345678", N, -1.234567812345678e-37},
        {"12345678.87654321e-8", N, 0.1234567887654321},
        {"2.4703282292062328e-324", N, 0x1p-1074},    // just above half the smallest subnormal
        {"1e-320", N, 1e-320},
        {"1e-400", N, 0.0},  // underflow gives zero
        {"1e400", N, inf},   // overflow gives an infinity
        {"-1e999", N, -inf},
        {"1e99999999999999999999", N, inf},
        {"0.000000000000000000000001e-330", N, 0.0},
        {"100000000000000000000e290", N, inf},
        {"0e99999999999", N, 0.0},
        {"inf", X, UNTOUCHED},
        {"nan", X, UNTOUCHED},
        {"Infinity", X, UNTOUCHED},
        {"+", X, UNTOUCHED},
        {"-", X, UNTOUCHED},
        {".", X, UNTOUCHED},
        {"- 1", X, UNTOUCHED},
        {"+.e5", X, UNTOUCHED},
        {"e5", X, UNTOUCHED},
        {"word 1", X, UNTOUCHED},
        {"", B, UNTOUCHED},
        {"\n", B, UNTOUCHED},
        {" \t \r\n", B, UNTOUCHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        double value = UNTOUCHED;
        EXPECT_EQ(coef_parse_line(c.line.c_str(), c.line.size(), &value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

// The strict companion of coef_parse_line, for places where text after a number would mean a
// mistake.
TEST(CoefOnlyNumber, TakesTheNumberInFullAndNothingElse)
{
    struct Case {
        const char* line;
        bool only;
    };
    // An unfinished exponent is taken as part of the number, so "2e+" passes as a whole; in "1e+-"
    // the second sign is already foreign text. White space and a line end around the number are
    // allowed, but a line with nothing else holds no number and fails.
    const Case cases[] = {
        {"1", true},          {" -2.5e-3 \r\n", true}, {"1e", true},  {"2e+", true},  {"2E-\n", true},
        {"1e5e", false},      {"1ex", false},          {"1e+-", false}, {"1,5", false}, {"0.5 volts", false},
        {"", false},          {" \n", false},          {"e", false},  {"1e-3x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(coef_only_number(c.line, std::strlen(c.line)), c.only);
    }
}

TEST(CoefParseLine, GivesAnInfinityExactlyBeyondTheRangeOfDoubles)
{
    const CoefParseResult N = COEF_PARSE_NUMBER;
    struct Case {
        std::string line;
        CoefParseResult result;
        bool beyond_range;
    };
    // The limit is the value and not the length or the exponent as written: "0.000001e314" is
    // 10^308 and fits, "0.1e310" is 10^309 and does not. 200 nines with e108 come to just under
    // 10^308, with e109 to just under 10^309. A zero stays zero under any exponent. Above the
    // largest double there is still a narrow band that rounds down to it, and the two rows ending
    // in 807 and 808 lie on either side of its edge.
    const Case cases[] = {
        {"1e308", N, false},
        {"1.7976931348623157e308", N, false},  // the largest double
        {"1.797693134862315807e308", N, false},  // just below the half that rounds up to an infinity
        {"1.797693134862315808e308", N, true},
        {"-1.7976931348623159E+308", N, true},
        {"99999e304", N, true},  // the leading digit at 10^308
        {"10e307", N, false},
        {"0.1e310", N, true},  // at 10^309
        {"1e309", N, true},
        {"0.000001e314", N, false},
        {"1e-400", N, false},  // an underflow is within the range
        {"0e99999", N, false},
        {"-000.000e+99999999999", N, false},
        {std::string(255, '9'), N, false},
        {std::string(200, '9') + "e54", N, false},
        {std::string(200, '9') + "e108", N, false},
        {std::string(200, '9') + "e109", N, true},
        {"word", COEF_PARSE_NOT_A_NUMBER, false},
        {" \r\n", COEF_PARSE_BLANK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        double value = 0.0;
        EXPECT_EQ(coef_parse_line(c.line.c_str(), c.line.size(), &value), c.result);
        // An infinity here stands for overflow alone, since the word itself is no number. That
        // lets a caller recognise input beyond the range by std::isinf. Lines without a number
        // leave the 0.0 set above.
        EXPECT_EQ(std::isinf(value), c.beyond_range);
    }
}

// Parsing keeps what rendering drops: the sign of a zero. It is asked for with std::signbit
// because -0.0 == 0.0 holds and an ordinary comparison would not see the difference.
TEST(CoefParseLine, KeepsTheSignOfZeroAndOfUnderflow)
{
    double value = 1.0;
    ASSERT_EQ(coef_parse_line("-0.0", 4, &value), COEF_PARSE_NUMBER);
    EXPECT_TRUE(value == 0.0 && std::signbit(value));
    ASSERT_EQ(coef_parse_line("-1e-400", 7, &value), COEF_PARSE_NUMBER);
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
    EXPECT_EQ(coef_parse_line(lines[0].c_str(), lines[0].size(), &first), COEF_PARSE_NUMBER);
    EXPECT_EQ(coef_parse_line(lines[1].c_str(), lines[1].size(), &second), COEF_PARSE_NUMBER);
    // Each piece parses as a complete number, 123456 and 78901, and nothing in either result says
    // that they belong together as 12345678901. A caller that has to notice this must look at
    // whether a piece ends with its line feed.
    EXPECT_EQ(first, 123456.0);
    EXPECT_EQ(second, 78901.0);
}

}  // namespace
