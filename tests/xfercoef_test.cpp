// SPDX-License-Identifier: MIT
// End-to-end runs of the built xfercoef: standard input in; standard output,
// error stream, exit status and every file compared to the byte.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "program_run.h"
#include "reference_line.h"

namespace {

// Runs a program that turns filter taps into the real and imaginary parts of their transform, and
// compares what each run leaves behind with tables of expected rows. Most rows go through run_case
// to end_to_end_check; failing runs go to failing_runs_check, and a few tests start the program
// themselves to change a file or feed a pipe meanwhile. The expected dialogue grows piece by
// piece, START, then counts, then the prompts, so a run that stops early expects a prefix of a
// whole one. RE3 and IM3, the result for taps 1, 2, 3 at four points, are the tables that most
// tests share.
const std::string BANNER =
    "______Transfer Function Coefficient Generator for BLKCONV.ASM_____\n"
    "This program converts regular FIR tap coefficients into coeff.\n"
    "for BLKCONV.ASM.  After querying for the size of the FFTs to be \n"
    "done in BLKCONV.ASM, this program reads the FIR coefficients from\n"
    "a file, adds zeros to pad them to the FFT length, performs a\n"
    "FFT on them and saves the real and imaginary results in files.\n"
    "\nVersion 1.0, 9-JUN-91\n"
    "_______________________________________________________________\n";
const std::string TAP_PROMPT = "\nEnter the name of the file of FIR coeffiecients: ";
const std::string SIZE_PROMPT = "\nEnter the size of the FFTs to be done: ";
const std::string REAL_PROMPT = "\nEnter the output filename for real coefficients: ";
const std::string IMAG_PROMPT = "\nEnter the output filename for imaginary coefficients: ";
// What standard output holds when the program waits for its first answer. It is joined from the
// strings above when the test starts; objects at namespace scope in one file are initialised in
// the order of their definitions, so BANNER and TAP_PROMPT must stay above it.
const std::string START = CLEAR + BANNER + TAP_PROMPT;

// The suggested size is three times the tap count, worked out in int and not cut to the largest
// size allowed: 3 taps give 9, and 11000 taps give 33000, which is more than the 32767 that the
// size prompt accepts.
std::string counts(int tap_count)
{
    return "\n    " + std::to_string(tap_count) + " FIR filter coefficients have been read in." +
           "\n    The suggested FFT size is " + std::to_string(3 * tap_count) + " points for " +
           std::to_string(tap_count) + " taps.\n";
}

// Everything a run shows up to the size prompt, and a whole successful run.
std::string until_size(int tap_count)
{
    return START + counts(tap_count) + SIZE_PROMPT;
}
std::string whole_run(int tap_count)
{
    // The prompts follow one another directly because the answers come from standard input and are
    // not echoed. The last line feed belongs to the end of a successful run, so rows for runs that
    // stop at a prompt must build their text from until_size and the prompts instead.
    return until_size(tap_count) + REAL_PROMPT + IMAG_PROMPT + "\n";
}

// The warning for a size that is not a power of two.
std::string warning(int fft_size, int transformed)
{
    // The number of transformed points is passed in, not derived here, so a row states the power
    // of two it expects: 4 for a size of 6, 2 for a size of 3, 64 for a size of 100.
    return "Warning: the FFT size " + std::to_string(fft_size) + " is not a power of two; only the first " +
           std::to_string(transformed) + " points are transformed\n";
}

// The warning for text after a tap's number, which the default reading
// ignores: once a run, for the first such line (as read, its LF included).
std::string ignored_text(int line_number, const std::string& line, const std::string& tap_name = "taps.txt")
{
    // The line is given with its own line feed, and the message adds one more, so an ordinary line
    // is followed by an empty one. A last line without a line feed, such as "3 V", gets just the
    // message's.
    return "Warning: text after the number in " + tap_name + " is ignored\n       line " +
           std::to_string(line_number) + ":" + line + "\n";
}

std::string repeat(const std::string& text, int times)
{
    // A count of zero or below gives an empty string, since the loop does not run. The callers use
    // it for files of up to 32768 lines and for tables of up to 16384 equal lines.
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

const std::string ZERO = " 0.00000000000000e+000\r\n";

// The program under test: the native build's, or a cross build's.
const std::string& program()
{
    // A static local, so test_program is asked on the first call, not while the file's globals are
    // being initialised, and the same path is handed out by reference for all later runs.
    static const std::string path = test_program("xfercoef", XFERCOEF_PATH);
    return path;
}

using File = GivenFile;
using Case = EndToEndCase;

// Rows reach the check as they stand: nothing is filtered here by platform or by conditions, so a
// row's platform mark has to be passed on with it. Changing the program for one row is done
// through the row's conditions, not here.
void run_case(const Case& c)
{
    end_to_end_check(program(), c);
}

// [1, 2, 3] padded to 4: X = [6, -1.9999999999999998 - 2i, 2, -2 + 2i].
const File TAPS3 = {"taps.txt", "1.0\r\n2.0\r\n3.0\r\n"};
// X[0] is 1 + 2 + 3 = 6 and X[2] is 1 - 2 + 3 = 2. X[1] is computed one rounding short of -2, but
// 15 significant digits show it as -2.00000000000000, so this table cannot tell the two apart; the
// arrays of doubles below, with 17 digits, can.
const std::string RE3 =
    " 6.00000000000000e+000\r\n-2.00000000000000e+000\r\n 2.00000000000000e+000\r\n-2.00000000000000e+000\r\n";
// With the forward sign, X[1] is 1 - 2i - 3, so its imaginary part is -2, and X[3] has +2. The
// zeros at X[0] and X[2] must come out without a minus sign, as the comparison is by bytes.
const std::string IM3 =
    " 0.00000000000000e+000\r\n-2.00000000000000e+000\r\n 0.00000000000000e+000\r\n 2.00000000000000e+000\r\n";

// Each part of TAPS3's transform as a C array of its name, of the taps from
// the tap file shown.
std::string part_doubles(const std::string& part, const std::string& values, const std::string& name,
                         const std::string& taps)
{
    // The four values stand on one line, so the whole file has four lines: comment, declaration,
    // values and closing brace. The checks that count lines, and the one that cuts off the last
    // line, rely on that layout. The name and the tap file are parameters because the tests vary
    // each on its own.
    return "/* xfercoef: " + part + ", 4 points, taps from " + taps + " */\n"
           "static const double " + name + "[4] = {\n    " + values + ",\n};\n";
}

std::string re_doubles(const std::string& name, const std::string& taps = "taps.txt")
{
    // The second value keeps its 17 digits, -1.9999999999999998: that many are enough to read any
    // double back exactly, so rounding it to -2 here would make the rows for C arrays fail.
    return part_doubles("real parts",
                        "6.0000000000000000e+000, -1.9999999999999998e+000, 2.0000000000000000e+000, "
                        "-2.0000000000000000e+000",
                        name, taps);
}

std::string im_doubles(const std::string& name, const std::string& taps = "taps.txt")
{
    return part_doubles("imaginary parts",
                        "0.0000000000000000e+000, -2.0000000000000000e+000, 0.0000000000000000e+000, "
                        "2.0000000000000000e+000",
                        name, taps);
}

// A row gives its name, the files put in the folder, standard input, then the expected standard
// output, error stream and exit status, the files expected afterwards, the names that must not
// exist, and at the end optional conditions, platforms and single lines of long files. The fields
// are filled by position, so a new row has to keep this order and put empty braces where a middle
// field is not needed.
TEST(Xfercoef, ConvertsTapFiles)
{
    // Forty characters, well above the 25 that the row about long names speaks of, so a name cut
    // at that length would create another file and the expected one would be missing.
    std::string long_name(40, 'r');
    // The 300-character line shows how long lines are read, in pieces of 255 characters: 249
    // blanks and "123456" make the first piece, "78901" and 40 blanks the second. That gives two
    // taps, and size 3 transforms two points, their sum 202357 and their difference 44555, with a
    // zero for the third. Where a size is no power of two, the entries beyond the transformed ones
    // keep their padding, hence RE3 followed by two zero lines at size 6.
    const Case cases[] = {
        {"answers typed ahead on one line", {TAPS3}, "taps.txt 4 re.txt im.txt\n",
         whole_run(3), "", 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}},
        {"answers on lines of their own, empty lines skipped", {TAPS3}, "\n\ntaps.txt\n\n 4\n\nre.txt\n\t\nim.txt\n",
         whole_run(3), "", 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}},
        {"lone LF, no final LF", {{"taps.txt", "1\n2\n3"}}, "taps.txt 4 re.txt im.txt",
         whole_run(3), "", 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}},
        {"size followed by a word", {TAPS3}, "taps.txt 4re.txt im.txt\n",
         whole_run(3), "", 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}},
        {"empty tap file and size 1", {{"taps.txt", ""}}, "taps.txt 1 re.txt im.txt\n",
         whole_run(0), "", 0, {{"re.txt", ZERO}, {"im.txt", ZERO}}, {}},
        {"a size that is not a power of two is transformed as far as one goes, with a warning", {TAPS3},
         "taps.txt 6 re.txt im.txt\n", whole_run(3), warning(6, 4), 0,
         {{"re.txt", RE3 + ZERO + ZERO}, {"im.txt", IM3 + ZERO + ZERO}}, {}},
        {"size 2 transforms two points", {{"taps.txt", "1\n"}}, "taps.txt 2 re.txt im.txt\n",
         whole_run(1), "", 0,
         {{"re.txt", " 1.00000000000000e+000\r\n 1.00000000000000e+000\r\n"}, {"im.txt", ZERO + ZERO}}, {}},
        {"same name for both outputs keeps the imaginary parts", {TAPS3}, "taps.txt 4 out.txt out.txt\n",
         whole_run(3), "", 0, {{"out.txt", IM3}}, {}},
        {"existing output file is emptied", {TAPS3, {"re.txt", repeat("old\n", 100)}},
         "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0, {{"re.txt", RE3}}, {}},
        {"names longer than 25 characters are taken in full", {TAPS3},
         "taps.txt 4 " + long_name + " im.txt\n", whole_run(3), "", 0, {{long_name, RE3}}, {}},
        {"Ctrl-Z ends the tap file", {{"taps.txt", "1\r\n2\r\n3\r\n\x1a" "garbage\r\n"}},
         "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0, {{"re.txt", RE3}}, {}},
        {"text after a number is ignored, with a word for its first line", {{"taps.txt", "1.0D+00 one\n2,0\n  3e\n"}},
         "taps.txt 4 re.txt im.txt\n", whole_run(3), ignored_text(1, "1.0D+00 one\n"), 0, {{"re.txt", RE3}}, {}},
        {"a 300-character line is two taps", {{"taps.txt", std::string(249, ' ') + "12345678901" + std::string(40, ' ') + "\n"}},
         "taps.txt 3 re.txt im.txt\n", whole_run(2), warning(3, 2), 0,
         {{"re.txt", reference_line(123456.0 + 78901.0) + reference_line(123456.0 - 78901.0) + ZERO}}, {}},
        {"a sum beyond the range of doubles", {{"taps.txt", "1.7e308\n1.7e308\n"}},
         "taps.txt 3 re.txt im.txt\n", whole_run(2), warning(3, 2), 0,
         {{"re.txt", "                   inf\r\n" + ZERO + ZERO}, {"im.txt", repeat(ZERO, 3)}}, {}},
        {"a negative sum beyond the range", {{"taps.txt", "-1.7e308\n-1.7e308\n"}},
         "taps.txt 3 re.txt im.txt\n", whole_run(2), warning(3, 2), 0,
         {{"re.txt", "                  -inf\r\n" + ZERO + ZERO}}, {}},
        {"a zero byte ends the line for the number rule", {{"taps.txt", std::string("1\0 junk\n2\n3\n", 12)}},
         "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0, {{"re.txt", RE3}}, {}},
        {"underflowing tap becomes zero", {{"taps.txt", "1e-400\n"}}, "taps.txt 2 re.txt im.txt\n",
         whole_run(1), "", 0, {{"re.txt", ZERO + ZERO}}, {}},
        {"3 x 11000 suggested in full", {{"taps.txt", repeat("0\n", 11000)}}, "taps.txt 16384 re.txt im.txt\n",
         whole_run(11000), "", 0, {{"re.txt", repeat(ZERO, 16384)}}, {}},
        {"/dev/null as the tap file and as both outputs", {}, "/dev/null 1 /dev/null /dev/null\n", whole_run(0), "",
         0, {}, {}, {}, LINUX_ONLY},
        {"NUL as the tap file and as both outputs", {}, "NUL 1 NUL NUL\n", whole_run(0), "", 0, {}, {}, {},
         WINDOWS_ONLY},
        {"names with backslashes and a drive letter", {TAPS3, {"sub/.keep", ""}},
         "sub\\..\\taps.txt 4 %WINDIR%\\sub\\re.txt .\\sub\\im.txt\n", whole_run(3), "", 0,
         {{"sub/re.txt", RE3}, {"sub/im.txt", IM3}}, {}, {}, WINDOWS_ONLY},
        // A closed descriptor is opened on /dev/null: no file takes its
        // number, so no prompt lands in a coefficient file.
        {"standard output closed", {TAPS3}, "taps.txt 4 re.txt im.txt\n", "", "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, {.closed = {1}}, NATIVE_ONLY},
        {"error stream closed", {TAPS3}, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, {.closed = {2}}, NATIVE_ONLY},
    };
    // These rows name just the files they care about: several list the real parts alone although
    // the run writes both outputs. A test that must also notice files nobody listed sets
    // whole_folder on its rows first, as later tests do.
    for (const Case& c : cases)
        run_case(c);
}

// How far the expected standard output reaches tells at which step the run must stop. Errors in
// the tap file leave START alone, because the file is read in full before the counts are shown;
// errors in the size come after until_size; errors in an output name come after that output's
// prompt. The outputs listed as absent include ones named and accepted before the failure.
TEST(Xfercoef, EndsWithAMessageAndStatusOne)
{
    // The third line is empty, so the message quotes nothing but that line's own line feed and
    // then adds its own, which is why the expected text ends in two of them.
    const std::string empty_line_taps = "1.0\n2.0\n\n4.0\n";
    const Case cases[] = {
        {"tap file missing", {}, "nosuch.txt 4 re.txt im.txt\n", START,
         "Error opening nosuch.txt\n", 1, {}, {"re.txt"}},
        {"tap file is a directory", {}, ". 4 re.txt im.txt\n", START, "Error opening .\n", 1, {}, {}},
        {"third line empty", {{"taps.txt", empty_line_taps}}, "taps.txt 8 re.txt im.txt\n", START,
         "Error: floating point number not found in taps.txt\n       line 3:\n\n", 1, {}, {"re.txt"}},
        {"last line a word without LF", {{"taps.txt", "1\nabc"}}, "taps.txt 8\n", START,
         "Error: floating point number not found in taps.txt\n       line 2:abc\n", 1, {}, {}},
        {"second piece of a long line", {{"taps.txt", "1\n" + std::string(255, '5') + " x\n"}}, "taps.txt 8\n", START,
         "Error: floating point number not found in taps.txt\n       line 3: x\n\n", 1, {}, {}},
        {"tap beyond the range of doubles", {{"taps.txt", "1\n-1e999\r\n"}}, "taps.txt 8\n", START,
         "Error: floating point number out of range in taps.txt\n       line 2:-1e999\n\n", 1, {}, {}},
        {"tap file of 32768 lines", {{"taps.txt", repeat("0\n", 32768)}}, "taps.txt 8\n", START,
         "Error: taps.txt has more than 32767 lines\n", 1, {}, {}},
        {"tap file of 32767 lines and the largest size", {{"taps.txt", repeat("0\n", 32767)}}, "taps.txt 32767\n",
         until_size(32767), "Error: Number of Taps must be less than the FFT size", 1, {}, {}},
        {"size equal to the tap count", {TAPS3}, "taps.txt 3 re.txt im.txt\n", until_size(3),
         "Error: Number of Taps must be less than the FFT size", 1, {}, {"re.txt", "im.txt"}},
        {"size below the tap count", {TAPS3}, "taps.txt 2 re.txt im.txt\n", until_size(3),
         "Error: Number of Taps must be less than the FFT size", 1, {}, {"re.txt"}},
        {"size zero for no taps", {{"taps.txt", ""}}, "taps.txt 0 re.txt im.txt\n", until_size(0),
         "Error: Number of Taps must be less than the FFT size", 1, {}, {"re.txt"}},
        {"negative size", {TAPS3}, "taps.txt -4\n", until_size(3),
         "Error: Number of Taps must be less than the FFT size", 1, {}, {}},
        {"size below the count range", {TAPS3}, "taps.txt -40000\n", until_size(3),
         "Error: Number of Taps must be less than the FFT size", 1, {}, {}},
        {"size not a number", {TAPS3}, "taps.txt four re.txt\n", until_size(3),
         "Error: the FFT size must be a whole number\n", 1, {}, {"re.txt"}},
        {"size above the count range", {TAPS3}, "taps.txt 32768 re.txt im.txt\n", until_size(3),
         "Error: the FFT size must be at most 32767\n", 1, {}, {"re.txt"}},
        {"size far above the count range", {TAPS3}, "taps.txt 99999999999999999999999 re.txt\n", until_size(3),
         "Error: the FFT size must be at most 32767\n", 1, {}, {}},
        {"input ends at the tap prompt", {}, "", START, "Error: unexpected end of input\n", 1, {}, {}},
        {"input ends at the size prompt", {TAPS3}, "taps.txt\n\n", until_size(3),
         "Error: unexpected end of input\n", 1, {}, {}},
        {"Ctrl-Z ends the input", {TAPS3}, "taps.txt 4\x1a re.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: unexpected end of input\n", 1, {}, {"re.txt"}, {}, WINDOWS_ONLY},
        {"input ends at the real prompt", {TAPS3}, "taps.txt 4", until_size(3) + REAL_PROMPT,
         "Error: unexpected end of input\n", 1, {}, {}},
        {"input ends at the imaginary prompt", {TAPS3}, "taps.txt 4 re.txt\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error: unexpected end of input\n", 1,
         {}, {"re.txt"}},
        {"real file cannot be created", {TAPS3}, "taps.txt 4 nodir/re.txt im.txt\n",
         until_size(3) + REAL_PROMPT, "Error opening nodir/re.txt\n", 1, {}, {"im.txt"}},
        {"imaginary file cannot be created", {TAPS3}, "taps.txt 4 re.txt nodir/im.txt\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error opening nodir/im.txt\n", 1, {}, {"re.txt"}},
        {"real file on a full device", {TAPS3}, "taps.txt 4 /dev/full im.txt\n",
         until_size(3) + REAL_PROMPT, "Error writing /dev/full\n", 1, {}, {"im.txt"}, {}, LINUX_ONLY},
        {"imaginary file on a full device", {TAPS3}, "taps.txt 4 re.txt /dev/full\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error writing /dev/full\n", 1, {}, {"re.txt"}, {},
         LINUX_ONLY},
        // Nobody may write this file, root neither.
        {"real file that cannot be written", {TAPS3}, "taps.txt 4 /sys/devices/system/cpu/online im.txt\n",
         until_size(3) + REAL_PROMPT, "Error opening /sys/devices/system/cpu/online\n", 1, {}, {"im.txt"}, {},
         LINUX_ONLY},
        // Windows's own: a name that Windows forbids, a drive that does not
        // exist.
        {"a real file's name with a wildcard", {TAPS3}, "taps.txt 4 re*.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "Error opening re*.txt\n", 1, {}, {"im.txt"}, {}, WINDOWS_ONLY},
        {"an imaginary file on a missing drive", {TAPS3}, "taps.txt 4 re.txt Q:\\im.txt\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error opening Q:\\im.txt\n", 1, {}, {"re.txt"}, {},
         WINDOWS_ONLY},
        // The tap file is only ever read, under any name.
        {"the tap file as the real file", {TAPS3}, "taps.txt 4 taps.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: taps.txt is the tap file\n", 1, {TAPS3}, {"im.txt"}},
        {"the tap file as the imaginary file, spelt ./", {TAPS3}, "taps.txt 4 re.txt ./taps.txt\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error: ./taps.txt is the tap file\n", 1,
         {TAPS3}, {"re.txt"}},
        {"a link to the tap file", {TAPS3, {"link.txt", "taps.txt", GIVEN_SYMLINK}}, "taps.txt 4 link.txt im.txt\n",
         until_size(3) + REAL_PROMPT, "Error: link.txt is the tap file\n", 1, {TAPS3}, {}},
        {"a hard link to the tap file", {TAPS3, {"hard.txt", "taps.txt", GIVEN_HARD_LINK}},
         "taps.txt 4 re.txt hard.txt\n", until_size(3) + REAL_PROMPT + IMAG_PROMPT,
         "Error: hard.txt is the tap file\n", 1, {TAPS3}, {"re.txt"}},
        // Standard output that cannot be written fails a run that would
        // succeed; a run that fails keeps its own message alone.
        {"standard output on a full device", {TAPS3}, "taps.txt 4 re.txt im.txt\n", "",
         "Error writing standard output\n", 1, {}, {"re.txt", "im.txt"},
         {.stdout_path = "/dev/full"}},
        {"standard output on a full device, tap file missing", {}, "nosuch.txt\n", "", "Error opening nosuch.txt\n", 1,
         {}, {}, {.stdout_path = "/dev/full"}},
        {"standard input closed", {TAPS3}, "taps.txt 4 re.txt im.txt\n", START, "Error: unexpected end of input\n", 1,
         {}, {"re.txt"}, {.closed = {0}}, NATIVE_ONLY},
        {"standard output closed, imaginary file cannot be created", {TAPS3}, "taps.txt 4 re.txt nodir/im.txt\n", "",
         "Error opening nodir/im.txt\n", 1, {}, {"re.txt"}, {.closed = {1}}, NATIVE_ONLY},
        {"error stream closed, size too small", {TAPS3}, "taps.txt 3 re.txt im.txt\n", until_size(3), "", 1, {TAPS3},
         {"re.txt"}, {.closed = {2}}, NATIVE_ONLY},
        {"all three closed", {TAPS3}, "", "", "", 1, {TAPS3}, {"re.txt"}, {.closed = {0, 1, 2}}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Xfercoef, ReadsPipedAnswersInTheCodePageOfCmdOnWindows)
{
    // cmd pipes its answers in the console's code page, and Wine, without a
    // console, in the OEM code page of its locale: each answer that is no
    // UTF-8 is read in it, one that is UTF-8 stays UTF-8, and the files and
    // the messages take the names in UTF-8.  \xe1 is sharp s in code pages
    // 850 and 437, \x9d a slashed O in 850 and a yen sign in 437.
    const File TIEFPASS = {"Tiefpa\xc3\x9f.txt", TAPS3.bytes};
    // The same bytes serve for the first two rows, and the locale alone decides the names: \x9d
    // turns into \xc3\x98 under code page 850 and into \xc2\xa5 under 437, while \xe1 leads to the
    // same tap file in both. Each hex escape ends safely before the dot, which is no hex digit.
    const std::string CMD_ANSWERS = "Tiefpa\xe1.txt 4 re\x9d.txt im.txt\n";
    const RunConditions german = {.locale = "de_DE.UTF-8"};
    // In the row for code page 932 the last byte of the name, \x4f, is also the ASCII letter O, so
    // the answer has to be read in pairs of bytes; taking it byte by byte would give another file
    // name. The row with a UTF-8 tap name shows that the choice is made for each answer, not once
    // for the whole input.
    const Case cases[] = {
        {"code page 850", {TIEFPASS}, CMD_ANSWERS, whole_run(3), "", 0,
         {TIEFPASS, {"re\xc3\x98.txt", RE3}, {"im.txt", IM3}}, {}, german, WINDOWS_ONLY},
        {"code page 437", {TIEFPASS}, CMD_ANSWERS, whole_run(3), "", 0,
         {TIEFPASS, {"re\xc2\xa5.txt", RE3}, {"im.txt", IM3}}, {}, {.locale = "C.UTF-8"}, WINDOWS_ONLY},
        {"a UTF-8 answer beside answers in code page 850", {TIEFPASS}, "Tiefpa\xc3\x9f.txt 4 re\x9d.txt im.txt\n",
         whole_run(3), "", 0, {TIEFPASS, {"re\xc3\x98.txt", RE3}, {"im.txt", IM3}}, {}, german, WINDOWS_ONLY},
        {"double-byte characters of code page 932", {TAPS3}, "taps.txt 4 \x96\xbc\x91\x4f.txt im.txt\n", whole_run(3),
         "", 0, {{"\xe5\x90\x8d\xe5\x89\x8d.txt", RE3}, {"im.txt", IM3}}, {}, {.locale = "ja_JP.UTF-8"},
         WINDOWS_ONLY},
        {"a missing tap file named in code page 850", {}, "Fehlt\xe1.txt 4 re.txt im.txt\n", START,
         "Error opening Fehlt\xc3\x9f.txt\n", 1, {}, {"re.txt"}, german, WINDOWS_ONLY},
    };
    // The row is copied, not referenced, because the array is const and the next line changes a
    // field.
    for (Case c : cases) {
        // With the whole folder compared, a file written under a wrongly converted name shows up
        // as one too many, even though no row lists it.
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, RefusesOutputsThatAreTheTapFileOrAStandardStream)
{
    const std::string long_taps = LONG_DIR + "/taps.txt";
    const File long_tap_file = {long_taps, TAPS3.bytes};
    // These answers are at once the content of ans.txt, the standard input of one row and the
    // source of that row's last name, so the run is told to overwrite the very file it is reading
    // its answers from. The row expects the file to keep these bytes.
    const std::string answers = "taps.txt 4 re.txt ans.txt\n";
    // Where a stream is redirected to a file in the folder, the text is expected in that file and
    // not in the stream's own field: log.txt holds the dialogue up to the real prompt, and err.txt
    // the very message that refuses err.txt. So the refusal must come before the output is
    // emptied, or the dialogue already in log.txt would be lost.
    const Case cases[] = {
        {"a tap file with a name of 280 characters", {long_tap_file}, long_taps + " 4 " + long_taps + " im.txt\n",
         until_size(3) + REAL_PROMPT, "Error: " + long_taps + " is the tap file\n", 1, {long_tap_file}, {"im.txt"}},
        {"the long name from the drive letter", {long_tap_file},
         long_taps + " 4 %WINDIR%\\" + windows_path(long_taps) + " im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: %WINDIR%\\" + windows_path(long_taps) + " is the tap file\n", 1, {long_tap_file}, {}, {},
         WINDOWS_ONLY},
        {"the long name with the \\\\?\\ prefix", {long_tap_file},
         long_taps + " 4 \\\\?\\%WINDIR%\\" + windows_path(long_taps) + " im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: \\\\?\\%WINDIR%\\" + windows_path(long_taps) + " is the tap file\n", 1, {long_tap_file}, {}, {},
         WINDOWS_ONLY},
        // Standard output, standard input and the error stream are files
        // the run is using: no output may be one of them.
        {"a file that is standard output", {TAPS3}, "taps.txt 4 log.txt im.txt\n", "",
         "Error: log.txt is standard output\n", 1, {{"log.txt", until_size(3) + REAL_PROMPT}}, {"im.txt"},
         {.stdout_path = "log.txt"}},
        {"the answers' file, which is standard input", {TAPS3, {"ans.txt", answers}}, "",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error: ans.txt is standard input\n", 1,
         {{"ans.txt", answers}}, {"re.txt"}, {.stdin_path = "ans.txt"}},
        {"a file that is the error stream", {TAPS3}, "taps.txt 4 err.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "", 1, {{"err.txt", "Error: err.txt is the error stream\n"}}, {"im.txt"}, {.stderr_path = "err.txt"}},
        {"/dev/stdout, a pipe", {TAPS3}, "taps.txt 4 /dev/stdout im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: /dev/stdout is standard output\n", 1, {}, {"im.txt"}, {}, LINUX_ONLY},
        {"/dev/stdout, a file", {TAPS3}, "taps.txt 4 /dev/stdout im.txt\n", "",
         "Error: /dev/stdout is standard output\n", 1, {{"log.txt", until_size(3) + REAL_PROMPT}}, {"im.txt"},
         {.stdout_path = "log.txt"}, LINUX_ONLY},
        {"/dev/stdin, a pipe", {TAPS3}, "taps.txt 4 re.txt /dev/stdin\n", until_size(3) + REAL_PROMPT + IMAG_PROMPT,
         "Error: /dev/stdin is standard input\n", 1, {}, {"re.txt"}, {}, LINUX_ONLY},
        {"/dev/stderr", {TAPS3}, "taps.txt 4 /dev/stderr im.txt\n", until_size(3) + REAL_PROMPT,
         "Error: /dev/stderr is the error stream\n", 1, {}, {"im.txt"}, {}, LINUX_ONLY},
        {"/proc/self/fd/1", {TAPS3}, "taps.txt 4 re.txt /proc/self/fd/1\n", until_size(3) + REAL_PROMPT + IMAG_PROMPT,
         "Error: /proc/self/fd/1 is standard output\n", 1, {}, {"re.txt"}, {}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

// A failure to identify a file is reported at the point where the identity is needed. For the
// second call, which belongs to standard output, the dialogue still runs on to the real prompt,
// and the first output is refused there, because nothing can show that it is a different file; its
// old content has to survive.
TEST(Xfercoef, RefusesAFileItCannotIdentify)
{
    // strace fails one call that takes a file's identity: the 1st to 3rd
    // are the standard streams', the 4th the tap file's, the 5th and 6th
    // the outputs'.  Whatever cannot be told apart is not written.
    const Case cases[] = {
        {"the tap file", {TAPS3}, "taps.txt 4 re.txt im.txt\n", START, "Error opening taps.txt\n", 1, {}, {"re.txt"},
         {.inject = "statx:error=EIO:when=4"}, NATIVE_ONLY},
        {"a hard link to the tap file as the real file", {TAPS3, {"hard.txt", "taps.txt", GIVEN_HARD_LINK}},
         "taps.txt 4 hard.txt im.txt\n", until_size(3) + REAL_PROMPT, "Error opening hard.txt\n", 1, {TAPS3}, {},
         {.inject = "statx:error=EIO:when=5"}, NATIVE_ONLY},
        {"standard output: no output can be told from it", {TAPS3, {"re.txt", "old"}},
         "taps.txt 4 re.txt im.txt\n", until_size(3) + REAL_PROMPT, "Error opening re.txt\n", 1, {{"re.txt", "old"}},
         {}, {.inject = "statx:error=EIO:when=2"}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Xfercoef, ReportsFailingSurroundings)
{
    // Three zero taps keep the input tiny, so the file size limit below can be hit by an output
    // alone.
    const File zeros = {"taps.txt", "0\n0\n0\n"};
    // At 4096 points a table has 4096 times 24, or 98304 bytes, about twice the limit of 50000, so
    // the run fails while writing the real parts and before the imaginary prompt. The last row is
    // the one that succeeds: its input is non-blocking and arrives after half a second, so a read
    // that finds nothing yet has to be waited out and not taken for an error or the end of the
    // input.
    const Case cases[] = {
        {"a file size limit", {zeros}, "taps.txt 4096 re.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "Error writing re.txt\n", 1, {}, {"re.txt", "im.txt"}, {.file_size_limit = 50000}, LINUX_ONLY},
        {"standard input a directory", {TAPS3}, "", START, "Error reading standard input\n", 1, {}, {},
         {.stdin_path = "."}, LINUX_ONLY},
        {"standard input open for writing only", {TAPS3, {"ans.txt", "taps.txt 4 re.txt im.txt\n"}}, "", START,
         "Error reading standard input\n", 1, {}, {"re.txt"}, {.stdin_path = "ans.txt", .stdin_write_only = true},
         LINUX_ONLY},
        {"a non-blocking standard input, answered late", {TAPS3}, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, {.stdin_nonblocking = true, .input_delay_ms = 500}, LINUX_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

// A run that fails, at any step, leaves the whole folder as it found it:
// each output byte for byte as it was, a name that did not exist still
// absent, and nothing written aside left behind.  Each row runs with its
// outputs absent, then holding older complete tables (those of another
// run, so that no row's own result could pass for them).
TEST(Xfercoef, LeavesEveryOutputAsItWasWhenARunFails)
{
    const std::vector<std::string> BOTH = {"re.txt", "im.txt"};
    // The text shown when the imaginary name is asked for. Besides being expected output it is the
    // moment the signal rows wait for: a signal is sent only after standard output has got this
    // far.
    const std::string TO_IMAG = until_size(3) + REAL_PROMPT + IMAG_PROMPT;
    // The statuses above 128 are 128 plus the signal's number: 130 for SIGINT (2), 143 for SIGTERM
    // (15) and 141 for the broken pipe, SIGPIPE (13). In the 16384-point rows a finished real
    // table has 393216 bytes, so waiting until 65536 bytes lie aside places the signal after real
    // data has been written. The list of outputs in a row names the files that must be left alone;
    // a FIFO is not among them, as it holds nothing to preserve.
    const std::vector<FailingRun> runs = {
        {"input ends at the tap prompt", "", START, "Error: unexpected end of input\n", 1, BOTH},
        {"input ends at the size prompt", "taps.txt\n", until_size(3), "Error: unexpected end of input\n", 1, BOTH},
        {"input ends at the real prompt", "taps.txt 4", until_size(3) + REAL_PROMPT,
         "Error: unexpected end of input\n", 1, BOTH},
        {"input ends at the imaginary prompt", "taps.txt 4 re.txt", TO_IMAG, "Error: unexpected end of input\n", 1,
         BOTH},
        {"the tap file cannot be opened", "nosuch.txt 4 re.txt im.txt\n", START, "Error opening nosuch.txt\n", 1,
         BOTH},
        {"the real file cannot be opened", "taps.txt 4 nodir/re.txt im.txt\n", until_size(3) + REAL_PROMPT,
         "Error opening nodir/re.txt\n", 1, {"im.txt"}},
        {"the imaginary file cannot be opened", "taps.txt 4 re.txt nodir/im.txt\n", TO_IMAG,
         "Error opening nodir/im.txt\n", 1, {"re.txt"}},
        {"the imaginary file's identity cannot be taken", "taps.txt 4 re.txt im.txt\n", TO_IMAG,
         "Error opening im.txt\n", 1, BOTH, {}, {.inject = "statx:error=EIO", .inject_file = "im.txt"},
         NATIVE_ONLY},
        {"a refused second name", "taps.txt 4 re.txt taps.txt\n", TO_IMAG, "Error: taps.txt is the tap file\n", 1,
         {"re.txt"}},
        {"both outputs under one name, standard output on a full device", "taps.txt 4 out.txt out.txt\n", "",
         "Error writing standard output\n", 1, {"out.txt"}, {}, {.stdout_path = "/dev/full"}, LINUX_ONLY},
        {"a file size limit", "taps.txt 4096 re.txt im.txt\n", until_size(3) + REAL_PROMPT, "Error writing re.txt\n",
         1, BOTH, {}, {.file_size_limit = 50000}, LINUX_ONLY},
        {"a full file system", "taps.txt 1024 disk/re.txt disk/im.txt\n", until_size(3) + REAL_PROMPT,
         "Error writing disk/re.txt\n", 1, {"disk/re.txt", "disk/im.txt"}, {}, {.small_disk = "disk"}, LINUX_ONLY},
        // The imaginary file is a FIFO that is not read: the run stops
        // there, the real file written aside in full.
        {"SIGINT in the middle of a 16384-point run", "taps.txt 16384 re.txt im.fifo\n", TO_IMAG, "", 130,
         {"re.txt"}, {{"im.fifo", "", GIVEN_FIFO_STALLED}}, {.signal = SIGINT, .signal_at = TO_IMAG, .signal_when_aside = 65536},
         LINUX_ONLY},
        {"SIGTERM in the middle of a 16384-point run", "taps.txt 16384 re.txt im.fifo\n", TO_IMAG, "", 143,
         {"re.txt"}, {{"im.fifo", "", GIVEN_FIFO_STALLED}}, {.signal = SIGTERM, .signal_at = TO_IMAG, .signal_when_aside = 65536},
         LINUX_ONLY},
        {"standard output's pipe closed at the last prompt", "taps.txt\n4\nre.txt\n", TO_IMAG, "", 141, BOTH, {},
         {.close_out_at = TO_IMAG, .late_input = "im.txt\n"}, LINUX_ONLY},
        {"an output FIFO whose reader quits", "taps.txt 16384 re.fifo im.txt\n", until_size(3) + REAL_PROMPT,
         "Error writing re.fifo\n", 1, {"im.txt"}, {{"re.fifo", "", GIVEN_FIFO_QUITTING}}, {}, LINUX_ONLY},
    };
    // Older complete tables: another run's, swapped.
    const std::map<std::string, std::string> older = {
        {"re.txt", IM3}, {"im.txt", RE3}, {"out.txt", RE3}, {"disk/re.txt", IM3}, {"disk/im.txt", RE3}};
    // The map has an entry for every output name that the rows above list: re.txt, im.txt, out.txt
    // and the two under disk. A row that uses a further output name needs its older content added
    // here as well.
    failing_runs_check(program(), runs, older, {TAPS3}, ", outputs holding older tables");
}

// The signals whose default action ends the program: each one ends a run
// as it would have, the outputs left as they were.  A table of rows, two
// for each signal: at the last prompt (the real file's name created, its
// file written aside and empty), and in the middle of writing (the
// imaginary file a FIFO that is not read).
std::vector<FailingRun> signal_runs(const NamedSignals& signals)
{
    const std::string TO_IMAG = until_size(3) + REAL_PROMPT + IMAG_PROMPT;
    std::vector<FailingRun> runs;
    // Two rows are added for each signal, always in the order last prompt, then middle of writing.
    // check_signal_runs works out the signal and the wording of a row from its position, so adding
    // a third row or changing the order here means changing the arithmetic there.
    for (const auto& [signal_number, name] : signals) {
        const std::string ended = emulator_signal_message(signal_number);
        // The name is left for check_signal_runs to fill in, because a row holds just a pointer to
        // its name and the composed text needs an owner that outlives this function. A threshold
        // of 0 bytes aside suits this row: at the last prompt the real file has been created but
        // nothing is in it.
        runs.push_back({"", "taps.txt 4 re.txt\n", TO_IMAG, ended, 128 + signal_number, {"re.txt", "im.txt"}, {},
                        {.signal = signal_number, .signal_at = TO_IMAG, .signal_when_aside = 0}, LINUX_ONLY});
        // Because the FIFO is not read, the run blocks on the imaginary parts and cannot finish
        // before the signal arrives. The real table is past 65536 of its 393216 bytes by then, so
        // the row covers a large file left aside that has to be cleaned up.
        runs.push_back({"", "taps.txt 16384 re.txt im.fifo\n", TO_IMAG, ended, 128 + signal_number, {"re.txt"},
                        {{"im.fifo", "", GIVEN_FIFO_STALLED}},
                        {.signal = signal_number, .signal_at = TO_IMAG, .signal_when_aside = 65536}, LINUX_ONLY});
    }
    return runs;
}

void check_signal_runs(const NamedSignals& signals)
{
    std::vector<FailingRun> runs = signal_runs(signals);
    std::vector<std::string> names;
    // Rows 0 and 1 belong to signals[0], rows 2 and 3 to signals[1] and so on, hence i / 2 for the
    // signal; an even i is the row at the last prompt. Row 3 thus gets the second signal's name
    // and "in the middle of writing".
    for (size_t i = 0; i < runs.size(); ++i)
        names.push_back(signals[i / 2].second + (i % 2 == 0 ? " at the last prompt" : " in the middle of writing"));
    // The pointers are taken in a second loop, once names has stopped growing. A push_back may
    // move the strings to new memory, and a pointer taken before that could be left dangling.
    // names lives until the check below has returned, which is as long as the rows need it.
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i].name = names[i].c_str();
    // The older tables are the new ones swapped, so if a run put even one of its own tables in
    // place, the bytes would differ from what is expected.
    const std::map<std::string, std::string> older = {{"re.txt", IM3}, {"im.txt", RE3}};
    failing_runs_check(program(), runs, older, {TAPS3}, ", outputs holding older tables");
}

TEST(Xfercoef, LeavesEveryOutputAsItWasWhenASignalEndsTheRun)
{
    // The skip leaves the test at this point, so the list of signals is neither asked for nor run
    // on other platforms.
    if (!runs_on_this_platform(LINUX_ONLY))
        GTEST_SKIP() << "signals are Linux's; Windows's console events have rows of their own";
    check_signal_runs(ending_signals());
}

TEST(Xfercoef, LeavesEveryOutputAsItWasWhenAFaultSignalEndsTheRun)
{
    if (!runs_on_this_platform(LINUX_ONLY))
        GTEST_SKIP() << "signals are Linux's";
#if defined(__SANITIZE_ADDRESS__)
    // In a build with the address sanitizer the test ends here; what follows is still compiled but
    // not reached.
    GTEST_SKIP() << "the sanitizers' own handlers take SIGSEGV, SIGBUS and SIGFPE, and the program leaves them";
#endif
    // No core file may land among the outputs.
    rlimit no_core = {0, 0};
    // Both the soft and the hard limit become 0, and child processes inherit them, so a program
    // killed by a fault signal leaves no core file in the folder being compared. The limit is set
    // in the test process itself and stays for the tests that run after this one in the same
    // process; without privileges the hard limit cannot be raised again.
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    check_signal_runs(fault_signals());
}

TEST(Xfercoef, LeavesEveryOutputAsItWasWhenARealTimeSignalEndsTheRun)
{
    // Narrower than the platform test of the two tests above: under an emulator a real-time signal
    // may reach the program under another number, and the expected status of 128 plus the number
    // would then be wrong.
    if (!runs_on_this_platform(NATIVE_ONLY))
        GTEST_SKIP() << "qemu-user maps the real-time signals to others, and Windows has none";
    check_signal_runs(real_time_signals());
}

// A signal that arrives while the outputs are renamed takes effect once
// both are in place; when the second renaming fails, its message comes
// first.  strace holds the second renaming back for a second, and the
// signal is sent once the real file is in place.
TEST(Xfercoef, EndsBySignalAfterPuttingTheOutputsInPlace)
{
    // The platform is looked at first, so strace is started just where it could be used. Its
    // version option does nothing but succeed, so any non-zero result from the shell means that it
    // is not installed or cannot run.
    if (!runs_on_this_platform(NATIVE_ONLY) || std::system("strace -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "slowing the renamings needs strace and the native program";
    // Each older text differs from both new tables, so the content of a file tells whether its
    // renaming took place: the successful rows expect two new tables, the failing ones a new real
    // file beside the older imaginary one.
    const std::vector<File> older = {TAPS3, {"re.txt", "older real parts\n"}, {"im.txt", "older imaginary parts\n"}};
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGINT, "SIGINT"}};
    // strace holds back the entry of the second matching call by 1000000 microseconds, one second,
    // which is the window in which the signal is sent. Three system calls are listed because a
    // renaming may be made through any of them, depending on the C library and the architecture.
    const std::string DELAYED = "rename,renameat,renameat2:delay_enter=1000000:when=2";
    std::vector<std::string> names;
    std::vector<Case> cases;
    for (const auto& [signal_number, name] : signals) {
        // Three conditions together pin the moment: the whole dialogue has been shown, 96 bytes, a
        // complete table of four lines, lie aside, and re.txt already holds the new real parts.
        // The last can be true only after the first renaming, so the signal falls into the second
        // one's delay.
        RunConditions between = {.inject = DELAYED, .signal = signal_number, .signal_at = whole_run(3),
                                 .signal_when_aside = 96, .signal_when_name = "re.txt", .signal_when_bytes = RE3};
        // The run ends by the signal, status 128 plus its number, and yet both outputs hold the
        // new tables. A signal obeyed at once would leave a new real file beside an old imaginary
        // one, a pair that does not belong together.
        cases.push_back({"", older, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 128 + signal_number,
                         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, between, NATIVE_ONLY});
        names.push_back(std::string(name) + " between the renamings");
        // The conditions are reused with one field changed; the row pushed above holds its own
        // copy and is not affected. Now the second renaming is both delayed and made to fail with
        // EIO, so the run has an error to report and a signal to obey, and the row expects both.
        between.inject = "rename,renameat,renameat2:error=EIO:delay_enter=1000000:when=2";
        cases.push_back({"", older, "taps.txt 4 re.txt im.txt\n", whole_run(3), "Error writing im.txt\n",
                         128 + signal_number, {{"re.txt", RE3}, {"im.txt", "older imaginary parts\n"}}, {}, between,
                         NATIVE_ONLY});
        names.push_back(std::string(name) + " while the second renaming fails");
    }
    // The names are attached after both vectors are complete, for the same reason as in
    // check_signal_runs: a pointer into a string must not be taken while the vector of strings may
    // still move it. cases and names grow in step, one entry each per push, so one index serves
    // for both.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].name = names[i].c_str();
        cases[i].whole_folder = true;
        run_case(cases[i]);
    }
}

// A mount point (here a file bound onto its own name) cannot be renamed
// over: it is written in place, and the other output as ever.
TEST(Xfercoef, WritesAMountPointInPlace)
{
    // Both questions are asked before anything is run; can_bind_mount is needed because many
    // systems and containers forbid the namespace that the binding takes.
    if (!runs_on_this_platform(LINUX_ONLY) || !can_bind_mount())
        GTEST_SKIP() << "binding a file onto its name needs a user and mount namespace, which cannot be made here";
    // The old contents are the new ones swapped: re.txt starts with the imaginary table and im.txt
    // with the real one, so a file that was not written at all cannot pass for one that was.
    const std::vector<File> older = {TAPS3, {"re.txt", IM3}, {"im.txt", RE3}};
    // In the last row both files are expected to hold IM3, for different reasons. im.txt was
    // written in place before standard output failed and so has its new table, while re.txt was
    // still waiting to be renamed and keeps its old content, which happens to be the same bytes.
    // The array is not const because the loop below sets a field in each row.
    Case cases[] = {
        {"the imaginary file a mount point", older, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, {.bound = {"im.txt"}}, LINUX_ONLY},
        {"the real file a mount point", older, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, {.bound = {"re.txt"}}, LINUX_ONLY},
        // Written in place, it holds the new table; the other is as it was.
        {"a mount point, standard output on a full device", older, "taps.txt 4 re.txt im.txt\n", "",
         "Error writing standard output\n", 1, {{"re.txt", IM3}, {"im.txt", IM3}}, {},
         {.stdout_path = "/dev/full", .bound = {"im.txt"}}, LINUX_ONLY},
    };
    for (Case& c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, WritesInPlaceOnlyWhatCannotBeReplaced)
{
    // A link stays a link; a file with two names, or one in a folder where
    // no file can be made, is written in place, and only once both names
    // have passed their checks.
    const std::vector<File> hard = {TAPS3, {"re.txt", IM3}, {"second.txt", "re.txt", GIVEN_HARD_LINK}};
    // The order of the files matters: the target is made before the link that points to it, and
    // the same holds for the hard link's list above, where the second name needs an existing first
    // one.
    const std::vector<File> link = {TAPS3, {"target.txt", IM3}, {"re.txt", "target.txt", GIVEN_SYMLINK}};
    // The folder has mode 0555, so no file can be created or renamed in it, while the file inside
    // has mode 0666 and can be opened for writing. Root is not bound by these modes, which is why
    // the rows that use this list ask for an unprivileged run.
    const std::vector<File> read_only = {TAPS3, {"ro", "", GIVEN_DIR, 0555}, {"ro/re.txt", IM3, GIVEN_FILE, 0666}};
    const std::string TO_IMAG = until_size(3) + REAL_PROMPT + IMAG_PROMPT;
    // Rows that fail list no expected file: with the whole folder compared, the given files must
    // then be just as they were, so target.txt or second.txt still holds its old table. In the
    // successful hard-link row both names are expected to show RE3, which is the sign of writing
    // in place; renaming a new file over re.txt would leave the old table under second.txt.
    Case cases[] = {
        {"a symbolic link", link, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"target.txt", RE3}, {"im.txt", IM3}}, {}},
        {"a symbolic link, the second name refused", link, "taps.txt 4 re.txt nodir/im.txt\n", TO_IMAG,
         "Error opening nodir/im.txt\n", 1, {}, {}},
        // The file that the link leads to is made by the run, and removed
        // when it fails; the link stays.
        {"a symbolic link to nothing", {TAPS3, {"re.txt", "target.txt", GIVEN_SYMLINK}}, "taps.txt 4 re.txt im.txt\n",
         whole_run(3), "", 0, {{"target.txt", RE3}, {"im.txt", IM3}}, {}},
        {"a symbolic link to nothing, the second name refused", {TAPS3, {"re.txt", "target.txt", GIVEN_SYMLINK}},
         "taps.txt 4 re.txt nodir/im.txt\n", TO_IMAG, "Error opening nodir/im.txt\n", 1, {}, {"target.txt"}},
        {"a hard link", hard, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {{"re.txt", RE3}, {"second.txt", RE3}, {"im.txt", IM3}}, {}},
        {"a hard link, the second name refused", hard, "taps.txt 4 re.txt nodir/im.txt\n", TO_IMAG,
         "Error opening nodir/im.txt\n", 1, {}, {}},
        {"a folder where no file can be made", read_only, "taps.txt 4 ro/re.txt im.txt\n", whole_run(3), "", 0,
         {{"ro/re.txt", RE3}, {"im.txt", IM3}}, {}, {.unprivileged = true}, LINUX_ONLY},
        {"a folder where no file can be made, the second name refused", read_only,
         "taps.txt 4 ro/re.txt nodir/im.txt\n", TO_IMAG, "Error opening nodir/im.txt\n", 1, {}, {},
         {.unprivileged = true}, LINUX_ONLY},
        {"both outputs under one name", {TAPS3, {"out.txt", "old"}}, "taps.txt 4 out.txt out.txt\n", whole_run(3), "",
         0, {{"out.txt", IM3}}, {}},
    };
    for (Case& c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, EndsAtOnceWhenNothingCanStandForAClosedStream)
{
    // The namespace is needed because /dev/null must vanish for the run alone; hiding it for the
    // whole machine would break everything else that is running.
    if (!runs_on_this_platform(NATIVE_ONLY) || !can_hide_dev_null())
        GTEST_SKIP() << "hiding /dev/null needs a mount namespace of the test's own (root) and the native program";
    const std::string NO_NULL = "Error: cannot open /dev/null\n";
    // The run has to stop before its banner, since a descriptor left closed could be taken by the
    // next file opened, and prompts would then be written into it. With the error stream closed
    // there is nowhere to put the message, so the exit status is the only sign of the failure in
    // that row.
    const Case cases[] = {
        {"standard input closed", {TAPS3}, "", "", NO_NULL, 1, {}, {}, {.closed = {0}, .hide_dev_null = true},
         NATIVE_ONLY},
        {"standard output closed", {TAPS3}, "taps.txt 4 re.txt im.txt\n", "", NO_NULL, 1, {}, {"re.txt"},
         {.closed = {1}, .hide_dev_null = true}, NATIVE_ONLY},
        {"the error stream closed", {TAPS3}, "taps.txt 4 re.txt im.txt\n", "", "", 1, {}, {"re.txt"},
         {.closed = {2}, .hide_dev_null = true}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

// Serves two purposes: it is the first line of the help, sent to standard output with status 0,
// and by itself the complete reply on the error stream to a command line that cannot be
// understood, with status 2. Status 1 stays for runs whose command line was accepted.
const std::string USAGE = "usage: xfercoef [OPTIONS] [TAPFILE SIZE REAL IMAG]\n";

TEST(Xfercoef, TakesTheAnswersAsArguments)
{
    // Each argument is one whole answer; standard input is not read and
    // standard output gets nothing of the dialogue; every check and message
    // is the dialogue's, in the dialogue's order.
    const File spaced_taps = {"my taps.txt", TAPS3.bytes};
    // Opens without trouble but fails at its second line, so it shows that the taps are read
    // before the size argument "abc" is judged.
    const File bad_line = {"taps.txt", "1\nx\n"};
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    // The size is read more strictly than in the dialogue. There, "4re.txt" is the size 4 followed
    // by a name, and blanks before a number are skipped; here "4abc" and " 4" are both refused, as
    // an argument is one answer from its first to its last character. A plus sign is part of a
    // number: "+3" is read as 3 and then refused because it is not above the tap count. The first
    // row offers other answers on standard input, and "x" must not appear.
    const Case cases[] = {
        {"four answers, standard input left alone", {TAPS3}, "nosuch.txt 8 x y\n", "", "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {"x"}, args({"taps.txt", "4", "re.txt", "im.txt"})},
        {"names with blanks", {spaced_taps}, "", "", "", 0, {{"real parts.txt", RE3}, {"imaginary parts.txt", IM3}},
         {}, args({"my taps.txt", "4", "real parts.txt", "imaginary parts.txt"})},
        {"a size that is not a power of two", {TAPS3}, "", "", warning(6, 4), 0, {{"re.txt", RE3 + ZERO + ZERO}}, {},
         args({"taps.txt", "6", "re.txt", "im.txt"})},
        {"a file whose name begins with --, as ./--taps", {{"--taps", TAPS3.bytes}}, "", "", "", 0, {{"re", RE3}},
         {}, args({"./--taps", "4", "re", "im"})},
        {"an empty tap-file name", {TAPS3}, "", "", "Error opening \n", 1, {}, {"re.txt"},
         args({"", "4", "re.txt", "im.txt"})},
        {"a size with letters after it", {TAPS3}, "", "", "Error: the FFT size must be a whole number\n", 1, {},
         {"re.txt", "im.txt"}, args({"taps.txt", "4abc", "re.txt", "im.txt"})},
        {"a size with a blank before it", {TAPS3}, "", "", "Error: the FFT size must be a whole number\n", 1, {}, {},
         args({"taps.txt", " 4", "re.txt", "im.txt"})},
        {"a size of 20 digits", {TAPS3}, "", "", "Error: the FFT size must be at most 32767\n", 1, {}, {},
         args({"taps.txt", "99999999999999999999", "re.txt", "im.txt"})},
        {"a size not above the tap count", {TAPS3}, "", "", "Error: Number of Taps must be less than the FFT size", 1,
         {}, {"re.txt"}, args({"taps.txt", "+3", "re.txt", "im.txt"})},
        // The tap file is opened and counted before the size is looked at.
        {"a missing tap file before a bad size", {}, "", "", "Error opening nosuch.txt\n", 1, {}, {},
         args({"nosuch.txt", "abc", "re.txt", "im.txt"})},
        {"a bad tap line before a bad size", {bad_line}, "", "",
         "Error: floating point number not found in taps.txt\n       line 2:x\n\n", 1, {}, {},
         args({"taps.txt", "abc", "re.txt", "im.txt"})},
        {"the tap file as the imaginary file", {TAPS3}, "", "", "Error: taps.txt is the tap file\n", 1,
         {TAPS3}, {"re.txt"}, args({"taps.txt", "4", "re.txt", "taps.txt"})},
        {"the imaginary file cannot be created", {TAPS3}, "", "", "Error opening nodir/im.txt\n", 1,
         {}, {"re.txt"}, args({"taps.txt", "4", "re.txt", "nodir/im.txt"})},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Xfercoef, AnswersHelpVersionAndAWrongCommandLine)
{
    // Compared to the byte with what the program prints, so a change to an option's description
    // must be made in both places. USAGE comes first because the usage line and the help share it.
    const std::string help = USAGE +
        "Turns the taps of an FIR filter (TAPFILE, one per line) into the\n"
        "transfer-function coefficients of BLKCONV.ASM: pads them with zeros to SIZE\n"
        "points, transforms them with a forward radix-2 FFT and writes the real parts\n"
        "to REAL and the imaginary parts to IMAG.  Without arguments it asks for each\n"
        "of these in turn.\n"
        "Options:\n"
        "  --format=FORMAT  text (the default), qN, N from 1 to 31: each value as a\n"
        "                   fixed-point integer of Q N (q15, q23, q31), ties to even,\n"
        "                   a value that rounds to 2^N (+1.0) as 2^N-1 (32767 in q15),\n"
        "                   or float: each value as the nearest 32-bit float\n"
        "  --shift=S        with qN: every value times 2^-S first, S from 0 to 62\n"
        "  --hex            with qN: each integer in hex, in its format's word\n"
        "  --half           only the bins 0 to SIZE/2, for a power-of-two SIZE\n"
        "  --taps=READING   lines (the default): one tap a line, text after its\n"
        "                   number ignored; or csv: taps separated by commas,\n"
        "                   semicolons or white space, any number a line, # or %\n"
        "                   beginning a comment\n"
        "  --c-array        each output as a C array to #include\n"
        "  --c-attribute=TEXT\n"
        "                   with --c-array: TEXT before each array's declaration\n"
        "  --asm=dc         each output as dc directives for a DSP's assembler (qN)\n"
        "  --asm=gas        each output as data for the GNU assembler (ELF)\n"
        "  --section=NAME   with --asm=gas: the section instead of .rodata\n"
        "  --align=B        with --asm=gas: align the table to B bytes at least\n"
        "  --check          compare each output's existing file with what would be\n"
        "                   written, instead of writing: status 1 when one differs\n"
        "  --tolerance=T    with --check: each line may differ by T times the largest\n"
        "                   value of its table; with qN by T units, T a whole number\n"
        "                   from 0 to 2^31 (not with --hex)\n"
        "  --strict         text after a tap's number, a tap line longer than 255\n"
        "                   characters (lines) and a size not a power of two are\n"
        "                   errors\n"
        "  --help           show this text\n"
        "  --version        show the version\n";
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    // An option is accepted just in the leading part of the command line. After the first answer,
    // or after "--", anything beginning with "--" makes the whole line wrong, so "taps.txt
    // --strict ..." gets the usage line though both words are valid in themselves. The value
    // checks happen at this stage too: q32 and a shift of 63 lie one beyond their ranges and end
    // with status 2 before the tap file is opened.
    const Case cases[] = {
        {"--help", {}, "", help, "", 0, {}, {}, args({"--help"})},
        {"-h alone", {}, "", help, "", 0, {}, {}, args({"-h"})},
        {"--version", {}, "", "xfercoef 1.3\n", "", 0, {}, {}, args({"--version"})},
        {"one argument", {TAPS3}, "", "", USAGE, 2, {}, {}, args({"taps.txt"})},
        {"three arguments", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"}, args({"taps.txt", "4", "re.txt"})},
        {"five arguments", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"taps.txt", "4", "re.txt", "im.txt", "x"})},
        {"--help and more", {}, "", "", USAGE, 2, {}, {}, args({"--help", "x"})},
        {"four arguments, the first an option", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--version", "4", "re.txt", "im.txt"})},
        {"an unknown option", {}, "", "", USAGE, 2, {}, {}, args({"--verbose"})},
        {"-- alone", {}, "", "", USAGE, 2, {}, {}, args({"--"})},
        // Options: each at most once, in full, before the answers.
        {"--help with an option", {}, "", "", USAGE, 2, {}, {}, args({"--strict", "--help"})},
        {"an option twice", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--strict", "--strict", "taps.txt", "4", "re.txt", "im.txt"})},
        {"a value not wanted", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--strict=yes", "taps.txt", "4", "re.txt", "im.txt"})},
        {"a value missing", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--format", "taps.txt", "4", "re.txt", "im.txt"})},
        {"an option cut short", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--form=q15", "taps.txt", "4", "re.txt", "im.txt"})},
        {"a malformed format", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--format=q32", "taps.txt", "4", "re.txt", "im.txt"})},
        {"a shift without a Q format", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--shift=3", "taps.txt", "4", "re.txt", "im.txt"})},
        {"a shift beyond 62", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--format=q15", "--shift=63", "taps.txt", "4", "re.txt", "im.txt"})},
        {"an option after the first answer", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"taps.txt", "--strict", "4", "re.txt", "im.txt"})},
        {"an answer after -- that begins with --", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({"--", "taps.txt", "4", "--re.txt", "im.txt"})},
        {"answers after --", {TAPS3}, "", "", "", 0, {TAPS3, {"re.txt", RE3}, {"im.txt", IM3}}, {},
         args({"--", "taps.txt", "4", "re.txt", "im.txt"})},
        {"- is an answer: the taps from standard input", {}, TAPS3.bytes, "", "", 0, {{"re.txt", RE3}, {"im.txt", IM3}},
         {}, args({"-", "4", "re.txt", "im.txt"})},
        {"options and the dialogue", {TAPS3}, "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0,
         {TAPS3, {"re.txt", RE3}, {"im.txt", IM3}}, {}, args({"--strict", "--format=text"})},
    };
    for (const Case& c : cases)
        run_case(c);
    // Every line of the help fits a terminal of 80 columns.
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
        // Each pass takes one line and continues behind its line feed. The text has to end with a
        // line feed: without one, find would return npos, whose successor is 0, and the loop would
        // start again from the beginning.
        end = help.find('\n', at);
        // The length is counted without the line feed. The limit is 79 and not 80 so that a full
        // line does not touch the last column, where some terminals wrap.
        EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
}

// The forms of the toolchains, to the byte: the three taps at four points,
// whose parts are 6, -2, 2, -2 (the second a rounding short of it) and
// 0, -2, 0, 2.
TEST(Xfercoef, WritesTheFormsOfTheToolchains)
{
    // Options come first and the four answers behind them, as the command line demands. The size
    // is given as text and is 4 unless a row passes another, as the rows for sizes 1, 6 and 8 do.
    auto args = [](std::vector<std::string> options, std::string size = "4") {
        for (const char* answer : {"taps.txt", "", "re", "im"})
            options.push_back(*answer != '\0' ? answer : size);
        return RunConditions{.arguments = options};
    };
    const std::string RE_COMMENT = "xfercoef: real parts, 4 points, taps from taps.txt";
    const std::string IM_COMMENT = "xfercoef: imaginary parts, 4 points, taps from taps.txt";
    // Builds the complete file that is expected for the GNU assembler, so a row supplies no more
    // than what varies: comment, symbol, section, alignment and the data lines, which bring their
    // own tab and line feed. The size of the symbol is the distance from its label to the current
    // position, so it has to follow the data. The last section is the usual ELF mark that the
    // object needs no executable stack.
    auto gas = [](const std::string& comment, const char* name, const char* section, int align,
                  const std::string& directive) {
        return "/* " + comment + " */\n\t.section\t" + section + ",\"a\",%progbits\n\t.balign\t" +
               std::to_string(align) + "\n\t.global\t" + name + "\n\t.type\t" + name + ", \"object\"\n" + name +
               ":\n" + directive + "\t.size\t" + name + ", . - " + name +
               "\n\t.section\t.note.GNU-stack,\"\",%progbits\n";
    };
    // The half spectrum of N points has N / 2 + 1 values, both ends included: bins 0, 1 and 2 for
    // 4 points. The rows with --half therefore list three values, not two, and their comment line
    // differs from that of the full table.
    const std::string HALF_RE = "xfercoef: real parts, bins 0 to 2 of 4 points, taps from taps.txt";
    const std::string HALF_IM = "xfercoef: imaginary parts, bins 0 to 2 of 4 points, taps from taps.txt";
    // With a shift of 3 the first value is 6 / 8 = 0.75: times 32768 that is 24576, or $6000, in
    // Q15, and $600000 in Q23. Negative values are two's complement in the word of the form: -0.25
    // in Q23 is $E00000 in a 24-bit dc word, but 0xFFE00000 where the value sits in an int32_t.
    // The doubles show X[1] as 0xBFFFFFFFFFFFFFFF, one step short of -2; as a float it rounds to
    // 0xC0000000, exactly -2.
    const Case cases[] = {
        {"dc directives of Q15", {TAPS3}, "", "", "", 0,
         {{"re", "; " + RE_COMMENT + "\n\tdc\t$6000,$E000,$2000,$E000\n"},
          {"im", "; " + IM_COMMENT + "\n\tdc\t$0000,$E000,$0000,$2000\n"}},
         {}, args({"--format=q15", "--shift=3", "--asm=dc"})},
        {"dc directives of the half spectrum in Q23", {TAPS3}, "", "", "", 0,
         {{"re", "; " + HALF_RE + "\n\tdc\t$600000,$E00000,$200000\n"}},
         {}, args({"--format=q23", "--shift=3", "--asm=dc", "--half"})},
        {"GNU-assembler doubles", {TAPS3}, "", "", "", 0,
         {{"re", gas(RE_COMMENT, "re", ".rodata", 8,
                     "\t.8byte\t0x4018000000000000, 0xBFFFFFFFFFFFFFFF, 0x4000000000000000, 0xC000000000000000\n")},
          {"im", gas(IM_COMMENT, "im", ".rodata", 8,
                     "\t.8byte\t0x0000000000000000, 0xC000000000000000, 0x0000000000000000, 0x4000000000000000\n")}},
         {}, args({"--asm=gas"})},
        {"GNU-assembler Q31 of the half spectrum, in a section, aligned", {TAPS3}, "", "", "", 0,
         {{"re", gas(HALF_RE, "re", ".data.x", 64, "\t.4byte\t0x60000000, 0xE0000000, 0x20000000\n")}},
         {}, args({"--format=q31", "--shift=3", "--asm=gas", "--section=.data.x", "--align=64", "--half"})},
        {"GNU-assembler floats", {TAPS3}, "", "", "", 0,
         {{"re", gas(RE_COMMENT, "re", ".rodata", 4, "\t.4byte\t0x40C00000, 0xC0000000, 0x40000000, 0xC0000000\n")}},
         {}, args({"--format=float", "--asm=gas"})},
        {"float lines", {TAPS3}, "", "", "", 0, {{"re", RE3}, {"im", IM3}}, {}, args({"--format=float"})},
        {"float lines checked at tolerance 0, a line moved", {TAPS3, {"re", "6\n-2\n2\n-2.0000001\n"}, {"im", IM3}}, "",
         "", "re line 4 differs by 9.99999998363421e-008, more than 0.00000000000000e+000 times 6.00000000000000e+000\n",
         1, {}, {}, args({"--format=float", "--check", "--tolerance=0"})},
        {"a C array of floats", {TAPS3}, "", "", "", 0,
         {{"re", "/* " + RE_COMMENT + " */\nstatic const float re[4] = {\n"
                 "    6.00000000e+000f, -2.00000000e+000f, 2.00000000e+000f, -2.00000000e+000f,\n};\n"}},
         {}, args({"--format=float", "--c-array"})},
        {"Q15 lines in hex", {TAPS3}, "", "", "", 0,
         {{"re", "0x6000\r\n0xE000\r\n0x2000\r\n0xE000\r\n"}, {"im", "0x0000\r\n0xE000\r\n0x0000\r\n0x2000\r\n"}},
         {}, args({"--format=q15", "--shift=3", "--hex"})},
        {"a C array of Q23 in hex, with an attribute", {TAPS3}, "", "", "", 0,
         {{"re", "/* " + RE_COMMENT + " */\n#include <stdint.h>\nalignas(8) static const int32_t re[4] = {\n"
                 "    (int32_t)0x00600000, (int32_t)0xFFE00000, (int32_t)0x00200000, (int32_t)0xFFE00000,\n};\n"}},
         {}, args({"--format=q23", "--shift=3", "--hex", "--c-array", "--c-attribute=alignas(8)"})},
        {"the half spectrum of a size of 1", {{"taps.txt", ""}}, "", "", "", 0,
         {{"re", " 0.00000000000000e+000\r\n"}}, {}, args({"--half"}, "1")},
        // What cannot be written in the form, said before anything is put
        // in place.
        {"a half spectrum of a size that is no power of two", {TAPS3}, "", "",
         "Error: the FFT size 6 is not a power of two\n", 1, {}, {"re", "im"}, args({"--half"}, "6")},
        {"a float beyond the largest", {{"taps.txt", "3e38\n3e38\n"}}, "", "",
         "Error: re line 1: 6.00000000000000e+038 does not fit a float\n", 1, {}, {"re", "im"},
         args({"--format=float"})},
        {"an infinity as assembler data", {{"taps.txt", repeat("1.7e308\n", 4)}}, "", "",
         "Error: re cannot be assembler data\n", 1, {}, {"re", "im"}, args({"--asm=gas"}, "8")},
        {"a check of dc directives", {TAPS3, {"re", "; " + RE_COMMENT + "\n\tdc\t$6000,$E000,$2000,$E000\n"},
                                      {"im", "; " + IM_COMMENT + "\n\tdc\t$0000,$E000,$0000,$2001\n"}},
         "", "", "im differs from the computed table at line 2\n", 1, {}, {},
         args({"--check", "--format=q15", "--shift=3", "--asm=dc"})},
    };
    for (Case c : cases) {
        c.whole_folder = c.status != 0;  // a failed run leaves the folder as it was
        run_case(c);
    }
    // The options that do not combine, and the values no option takes: the
    // usage line, before anything is opened.
    const std::vector<std::vector<std::string>> refused = {
        {"--asm=dc"}, {"--asm=dc", "--format=float"}, {"--asm=gas", "--c-array"}, {"--asm=masm"},
        {"--hex"}, {"--hex", "--format=float"}, {"--hex", "--format=q15", "--asm=gas"}, {"--section=.data"},
        {"--align=16"}, {"--asm=gas", "--align=3"}, {"--asm=gas", "--align=8192"}, {"--asm=gas", "--section=a-b"},
        {"--c-attribute=x"}, {"--c-array", "--c-attribute="}, {"--format=float", "--shift=1"},
        {"--format=float", "--c-array", "--check", "--tolerance=0"}, {"--asm=gas", "--check", "--tolerance=0"}, {"--half=1"},
        {"--format=Float"},
    };
    // Every list of options is followed by four valid answers and a readable tap file, so the
    // options alone can be the reason for status 2. A run that got as far as working would create
    // re and im, which must both be absent.
    for (const auto& options : refused)
        run_case({"refused", {TAPS3}, "", "", USAGE, 2, {TAPS3}, {"re", "im"}, args(options)});
}

TEST(Xfercoef, WritesFixedPointValuesAndRefusesWhatDoesNotFit)
{
    // [1, 2, 3] at 4 points, shifted by 3: 6/8, -2/8 - 2i/8, 2/8, -2/8 + 2i/8.
    auto args = [](std::vector<std::string> options) {
        // The answers are appended after the options, since an option behind the first answer is
        // refused. Each row thus writes just its options.
        for (const char* answer : {"taps.txt", "4", "re.txt", "im.txt"})
            options.push_back(answer);
        return RunConditions{.arguments = options};
    };
    // The shift in the message is the whole shift needed, not an addition to the one given: 6 / 4
    // is still 1.5, while 6 / 8 is 0.75 and fits. That is why the same text is expected without a
    // shift and with a shift of 2.
    const std::string NO_FIT = "Error: re.txt line 1: 6.00000000000000e+000 does not fit Q15 (--shift=3 fits every value)\n";
    // In Q1 the unit is one half. 6 / 8 is 1.5 units, which ties to the even 2; that is 2^1, the
    // value +1.0 that the form cannot hold, so 1 is written. The quarters are half a unit and tie
    // to 0. For 1e300 even the largest shift, 62, takes off fewer than 19 decimal digits, so the
    // message has no shift to suggest.
    const Case cases[] = {
        {"Q15 shifted by 3", {TAPS3}, "", "", "", 0,
         {TAPS3, {"re.txt", " 24576\r\n -8192\r\n  8192\r\n -8192\r\n"}, {"im.txt", "     0\r\n -8192\r\n     0\r\n  8192\r\n"}},
         {}, args({"--format=q15", "--shift=3"})},
        {"Q31 shifted by 3", {TAPS3}, "", "", "", 0,
         {TAPS3, {"re.txt", " 1610612736\r\n -536870912\r\n  536870912\r\n -536870912\r\n"},
          {"im.txt", "          0\r\n -536870912\r\n          0\r\n  536870912\r\n"}},
         {}, args({"--shift=3", "--format=q31"})},
        {"Q1 shifted by 3: halves to even, and 2 written as 1", {TAPS3}, "", "", "", 0,
         {TAPS3, {"re.txt", " 1\r\n 0\r\n 0\r\n 0\r\n"}, {"im.txt", " 0\r\n 0\r\n 0\r\n 0\r\n"}}, {},
         args({"--format=q1", "--shift=3"})},
        {"Q15 without a shift", {TAPS3}, "", "", NO_FIT, 1, {}, {"re.txt", "im.txt"}, args({"--format=q15"})},
        {"Q15 shifted too little", {TAPS3}, "", "", NO_FIT, 1, {}, {"re.txt", "im.txt"},
         args({"--format=q15", "--shift=2"})},
        {"Q15 in the dialogue, the outputs holding older tables", {TAPS3, {"re.txt", IM3}, {"im.txt", RE3}},
         "taps.txt 4 re.txt im.txt\n", until_size(3) + REAL_PROMPT, NO_FIT, 1, {{"re.txt", IM3}, {"im.txt", RE3}}, {},
         {.arguments = {"--format=q15"}}},
        {"a value beyond every shift", {{"taps.txt", "1e300\n"}}, "", "",
         "Error: re.txt line 1: 1.00000000000000e+300 does not fit Q15\n", 1, {}, {"re.txt", "im.txt"},
         args({"--format=q15", "--shift=62"})},
    };
    for (Case c : cases) {
        // For the rows that fail this also shows that no half-finished table is left in the folder
        // under any name.
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, WritesCArrays)
{
    // The tap file's name can be changed by a row, because the comment inside each array quotes
    // it. The outputs are called re.h and im.h here, and the arrays re and im take their names
    // from them.
    auto args = [](std::vector<std::string> options, const char* taps = "taps.txt") {
        for (const char* answer : {taps, "4", "re.h", "im.h"})
            options.push_back(answer);
        return RunConditions{.arguments = options};
    };
    // The taps are quoted without their folder, so the row that reads dir/taps.txt expects these
    // same strings.
    const std::string RE_DOUBLES = re_doubles("re");
    const std::string IM_DOUBLES = im_doubles("im");
    // Names that only one character of UTF-8 tells apart from ASCII, each
    // shown as one "?" in the comment and one "_" in the array's name.
    const std::string TIEFPASS = "Tiefpa\xc3\x9f.txt";                                  // Tiefpaß.txt
    // The literal is split after \xa9 because a hex escape takes in all hex digits that follow,
    // and the "e" of "el" is one. Traced through the naming rule, the two-byte character gives one
    // "_", the "_" itself stays, and each of the two three-byte characters gives one more, so the
    // array is called R_el___ once the extension is dropped.
    const std::string REEL = "R\xc3\xa9" "el_\xe5\xae\x9f\xe9\x83\xa8.h";              // Réel_実部.h
    const std::string IMAG = "Imag_\xe8\x99\x9a\xe9\x83\xa8.h";                         // Imag_虚部.h
    const File TIEFPASS_TAPS = {TIEFPASS, TAPS3.bytes};
    // Integers need the header for int16_t, which the arrays of doubles do without. The values are
    // those of the shift by 3: 0.75 and 0.25 times 32768, or 24576 and 8192.
    const std::string RE_Q15 = "/* xfercoef: real parts, 4 points, taps from taps.txt */\n"
                               "#include <stdint.h>\n"
                               "static const int16_t re[4] = {\n"
                               "    24576, -8192, 8192, -8192,\n"
                               "};\n";
    const std::string IM_Q15 = "/* xfercoef: imaginary parts, 4 points, taps from taps.txt */\n"
                               "#include <stdint.h>\n"
                               "static const int16_t im[4] = {\n"
                               "    0, -8192, 0, 8192,\n"
                               "};\n";
    const Case cases[] = {
        {"doubles", {TAPS3}, "", "", "", 0, {TAPS3, {"re.h", RE_DOUBLES}, {"im.h", IM_DOUBLES}}, {}, args({"--c-array"})},
        {"Q15 integers", {TAPS3}, "", "", "", 0, {TAPS3, {"re.h", RE_Q15}, {"im.h", IM_Q15}}, {},
         args({"--c-array", "--format=q15", "--shift=3"})},
        {"a tap file in a folder", {{"dir/taps.txt", "1.0\r\n2.0\r\n3.0\r\n"}}, "", "", "", 0,
         {{"re.h", RE_DOUBLES}, {"im.h", IM_DOUBLES}},
         {}, args({"--c-array"}, "dir/taps.txt")},
        {"in the dialogue", {TAPS3}, "taps.txt 4 re.h im.h\n", whole_run(3), "", 0,
         {TAPS3, {"re.h", RE_DOUBLES}, {"im.h", IM_DOUBLES}}, {},
         {.arguments = {"--c-array"}}},
        {"an infinity", {{"taps.txt", repeat("1.7e308\n", 4)}}, "", "", "Error: re.h cannot be a C array\n", 1, {},
         {"re.h", "im.h"}, {.arguments = {"--c-array", "taps.txt", "8", "re.h", "im.h"}}},
        {"checked", {TAPS3, {"re.h", RE_DOUBLES}, {"im.h", IM_DOUBLES}}, "", "", "", 0, {}, {},
         args({"--c-array", "--check"})},
        {"checked, with CR LF line ends", {TAPS3, {"re.h", cr_lf_line_ends(RE_DOUBLES)}, {"im.h", IM_DOUBLES}}, "", "",
         "re.h has CR LF line ends; the computed table has LF\n", 1, {}, {}, args({"--c-array", "--check"})},
        {"checked, with CR LF line ends but the last", {TAPS3, {"re.h", cr_lf_line_ends(RE_DOUBLES).substr(0, RE_DOUBLES.size()) + "};\n"},
                                                         {"im.h", IM_DOUBLES}},
         "", "", "re.h differs from the computed table at line 1\n", 1, {}, {}, args({"--c-array", "--check"})},
        // Both arrays of a run can be included in one file.
        {"outputs that would get one name", {TAPS3}, "", "", "", 0,
         {TAPS3, {"re.txt", re_doubles("re")}, {"re.h", im_doubles("re_2")}}, {},
         {.arguments = {"--c-array", "taps.txt", "4", "re.txt", "re.h"}}},
        {"a check of outputs that would get one name", {TAPS3, {"re.txt", re_doubles("re")}, {"re.h", im_doubles("re_2")}},
         "", "", "", 0, {}, {}, {.arguments = {"--check", "--c-array", "taps.txt", "4", "re.txt", "re.h"}}},
        {"names in UTF-8", {TIEFPASS_TAPS}, "", "", "", 0,
         {TIEFPASS_TAPS, {REEL, re_doubles("R_el___", "Tiefpa?.txt")}, {IMAG, im_doubles("Imag___", "Tiefpa?.txt")}},
         {}, {.arguments = {"--c-array", TIEFPASS, "4", REEL, IMAG}}},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, ChecksStoredTablesInsteadOfWriting)
{
    // The outputs named here are the files to be compared, so a row puts them in the folder
    // beforehand instead of expecting them afterwards.
    auto args = [](std::vector<std::string> options) {
        for (const char* answer : {"taps.txt", "4", "re.txt", "im.txt"})
            options.push_back(answer);
        return RunConditions{.arguments = options};
    };
    // The three different lines that RE3 is made of: it equals L1 + L2 + L3 + L2. Rows exchange
    // one of them to place a difference at a chosen line while the length of the file stays the
    // same.
    const std::string L1 = " 6.00000000000000e+000\r\n", L2 = "-2.00000000000000e+000\r\n",
                      L3 = " 2.00000000000000e+000\r\n";
    const std::string CHECK = "--check";
    // Both stored tables are what a run would write, so in a row that uses one of them the fault
    // must lie in the other file.
    const File RE = {"re.txt", RE3}, IM = {"im.txt", IM3};
    const File Q_RE = {"re.txt", " 24576\r\n -8192\r\n  8192\r\n -8192\r\n"},
               Q_IM = {"im.txt", "     0\r\n -8192\r\n     0\r\n  8192\r\n"};
    // The same tables with bare line feeds: every number is right, and still the check must fail,
    // as it compares bytes when no tolerance is given.
    const std::string RE3_LF = lf_line_ends(RE3);
    const std::string IM3_LF = lf_line_ends(IM3);
    // Without a tolerance bytes are compared. With one, each line is read as a number, so
    // "24576.0" or "6" may stand for the value, line ends do not matter and a missing last line
    // feed is accepted. For text tables the limit is T times the largest value of the table: 9
    // against 2 differs by 7, more than 1 times 6. For Q integers it is T units, and the
    // difference may pass the 32-bit range: -2147483648 against 24576 is 2147508224 apart. Cutting
    // IM3 at 72 bytes keeps its first three lines.
    const Case cases[] = {
        {"both the same", {TAPS3, RE, IM}, "", "", "", 0, {}, {}, args({CHECK})},
        {"the first line differs", {TAPS3, {"re.txt", L3 + L2 + L3 + L2}, IM}, "", "",
         "re.txt differs from the computed table at line 1\n", 1, {}, {}, args({CHECK})},
        {"a middle line differs", {TAPS3, {"re.txt", L1 + L2 + L1 + L2}, IM}, "", "",
         "re.txt differs from the computed table at line 3\n", 1, {}, {}, args({CHECK})},
        {"the last line differs", {TAPS3, RE, {"im.txt", IM3.substr(0, 72) + L1}}, "", "",
         "im.txt differs from the computed table at line 4\n", 1, {}, {}, args({CHECK})},
        {"a line short, and the other differs", {TAPS3, {"re.txt", L1 + L2 + L3}, {"im.txt", RE3}}, "", "",
         "re.txt has 3 lines; the computed table has 4\nim.txt differs from the computed table at line 1\n", 1, {}, {},
         args({CHECK})},
        {"in the dialogue", {TAPS3, RE, {"im.txt", RE3}}, "taps.txt 4 re.txt im.txt\n", whole_run(3),
         "im.txt differs from the computed table at line 1\n", 1, {}, {}, {.arguments = {CHECK}}},
        {"Q15 integers", {TAPS3, Q_RE, Q_IM}, "", "", "", 0, {}, {}, args({CHECK, "--format=q15", "--shift=3"})},
        // The check goes on to the next file.
        {"LF line ends", {TAPS3, {"re.txt", RE3_LF}, {"im.txt", IM3_LF}}, "", "",
         "re.txt has LF line ends; the computed table has CR LF\n"
         "im.txt has LF line ends; the computed table has CR LF\n",
         1, {}, {}, args({CHECK})},
        {"LF line ends in Q15 lines", {TAPS3, {"re.txt", " 24576\n -8192\n  8192\n -8192\n"}, Q_IM}, "", "",
         "re.txt has LF line ends; the computed table has CR LF\n", 1, {}, {},
         args({CHECK, "--format=q15", "--shift=3"})},
        {"one line with an LF, the others with CR LF", {TAPS3, {"re.txt", L1 + L2.substr(0, 22) + "\n" + L3 + L2}, IM},
         "", "", "re.txt differs from the computed table at line 2\n", 1, {}, {}, args({CHECK})},
        {"LF line ends and a line that differs", {TAPS3, {"re.txt", RE3_LF}, {"im.txt", RE3_LF}}, "", "",
         "re.txt has LF line ends; the computed table has CR LF\n"
         "im.txt differs from the computed table at line 1\n",
         1, {}, {}, args({CHECK})},
        // Q integers within a number of units, each line read by the number
        // rule: another generator's table.
        {"Q15 integers at tolerance 0", {TAPS3, Q_RE, Q_IM}, "", "", "", 0, {}, {},
         args({CHECK, "--format=q15", "--shift=3", "--tolerance=0"})},
        {"Q15 integers at the largest tolerance", {TAPS3, Q_RE, Q_IM}, "", "", "", 0, {}, {},
         args({CHECK, "--format=q15", "--shift=3", "--tolerance=2147483648"})},
        {"Q15 integers of another generator, within 1", {TAPS3, {"re.txt", "24577\n-8192\n8191\n-8193\n"},
                                                          {"im.txt", "0\n-8192\n0\n8192"}},
         "", "", "", 0, {}, {}, args({CHECK, "--format=q15", "--shift=3", "--tolerance=1e"})},
        {"Q15 integers written otherwise, whole numbers still", {TAPS3, {"re.txt", "24576.0\n-8.192e3\n8192e\n-8192\n"}, Q_IM},
         "", "", "", 0, {}, {}, args({CHECK, "--format=q15", "--shift=3", "--tolerance=0"})},
        {"Q15 integers, the worst line beyond", {TAPS3, {"re.txt", "-2147483648\n-8192\n8190\n-8192\n"}, Q_IM}, "", "",
         "re.txt line 1 differs by 2147508224, more than 2\n", 1, {}, {},
         args({CHECK, "--format=q15", "--shift=3", "--tolerance=2"})},
        {"Q15 integers, a line that is not a whole number", {TAPS3, {"re.txt", "24576\n-8192.5\n8192\n-8192\n"}, Q_IM},
         "", "", "Error: text after the number in re.txt\n       line 2:-8192.5\n\n", 1, {}, {},
         args({CHECK, "--format=q15", "--shift=3", "--tolerance=1"})},
        {"a file that does not exist", {TAPS3, IM}, "", "", "Error opening re.txt\n", 1, {}, {"re.txt"}, args({CHECK})},
        {"the tap file", {TAPS3}, "", "", "Error: taps.txt is the tap file\n", 1, {}, {},
         {.arguments = {CHECK, "taps.txt", "4", "taps.txt", "im.txt"}}},
        // Another program's table, rounded otherwise, judged within a
        // tolerance: X[1] is -1.9999999999999998, 2.2e-16 from -2.
        {"another rounding, within 1e-15", {TAPS3, {"re.txt", "6\n-2\n2\n-2\n"}, {"im.txt", "0\n-2\n0\n2"}}, "", "",
         "", 0, {}, {}, args({CHECK, "--tolerance=1e-15"})},
        // Each line against the value its line would hold: -2, not X[1].
        {"another rounding, at tolerance 0", {TAPS3, {"re.txt", "6\n-2\n2\n-2\n"}, IM}, "", "", "", 0, {}, {},
         args({CHECK, "--tolerance=0"})},
        {"a line moved, at tolerance 0", {TAPS3, {"re.txt", "6\n-2.00000000000001\n2\n-2\n"}, IM}, "", "",
         "re.txt line 2 differs by 1.02140518265514e-014, more than 0.00000000000000e+000 times 6.00000000000000e+000\n",
         1, {}, {}, args({CHECK, "--tolerance=0"})},
        {"a tolerance of 1e, read as 1", {TAPS3, {"re.txt", "6\n-2\n9\n-2\n"}, IM}, "", "",
         "re.txt line 3 differs by 7.00000000000000e+000, more than 1.00000000000000e+000 times 6.00000000000000e+000\n",
         1, {}, {}, args({CHECK, "--tolerance=1e"})},
        {"within a tolerance, a line short", {TAPS3, {"re.txt", "6\n-2\n2\n"}, IM}, "", "",
         "re.txt has 3 lines; the computed table has 4\n", 1, {}, {}, args({CHECK, "--tolerance=1"})},
        {"within a tolerance, a word", {TAPS3, {"re.txt", "6\nminus two\n2\n-2\n"}, IM}, "", "",
         "Error: floating point number not found in re.txt\n       line 2:minus two\n\n", 1, {}, {},
         args({CHECK, "--tolerance=1"})},
        {"a tolerance without --check", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"}, args({"--tolerance=1"})},
        {"a tolerance for Q integers in hex", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({CHECK, "--tolerance=1", "--format=q15", "--hex"})},
        {"a tolerance for Q integers that is not whole", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({CHECK, "--tolerance=0.5", "--format=q15"})},
        {"a tolerance for Q integers beyond 2^31", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"},
         args({CHECK, "--tolerance=2147483649", "--format=q15"})},
        {"a tolerance for C arrays", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"}, args({CHECK, "--tolerance=1", "--c-array"})},
        {"a tolerance with text after it", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"}, args({CHECK, "--tolerance=1e-3x"})},
        {"a negative tolerance", {TAPS3}, "", "", USAGE, 2, {}, {"re.txt"}, args({CHECK, "--tolerance=-1"})},
    };
    for (Case c : cases) {
        c.whole_folder = true;  // nothing created, emptied or written
        run_case(c);
    }
}

TEST(Xfercoef, StopsCheckingAFileThatIsNotRegularAtTheTablesEnd)
{
    // A device or a pipe may never end: it is read as far as the computed
    // table and one byte more, which gives its first difference.
    auto args = [](std::vector<std::string> options, const char* real, const char* imaginary) {
        // The two outputs are parameters here because a row points the check at a device, a pipe
        // or a descriptor's path instead of the usual files.
        for (const char* answer : {"taps.txt", "4", real, imaginary})
            options.push_back(answer);
        return RunConditions{.arguments = options};
    };
    // With a tolerance of 0.1 the limit would be 0.6 for a table whose largest value is 6. The
    // endless pipes must be stopped in this mode as well, where lines are read as numbers and not
    // compared as bytes.
    const std::string CHECK = "--check", WITHIN = "--tolerance=0.1";
    const File IM = {"im.txt", IM3};
    const File SAME_AGAIN = {"re.fifo", RE3, GIVEN_FIFO_ENDLESS}, OTHER_AGAIN = {"re.fifo", IM3, GIVEN_FIFO_ENDLESS};
    // A run that tried to read such a file to its end would not return, so finishing at all is
    // part of what each row shows. The check goes on to the second output after a difference in
    // the first, which is why /dev/zero is reported twice. In the row with arrays, im.h holds one
    // character and no line feed, and that still counts as one line.
    const Case cases[] = {
        {"/dev/zero", {TAPS3}, "", "",
         "/dev/zero differs from the computed table at line 1\n/dev/zero differs from the computed table at line 1\n",
         1, {}, {}, args({CHECK}, "/dev/zero", "/dev/zero"), LINUX_ONLY},
        {"a pipe of another table again and again", {TAPS3, OTHER_AGAIN, IM}, "", "",
         "re.fifo differs from the computed table at line 1\n", 1, {}, {}, args({CHECK}, "re.fifo", "im.txt"),
         LINUX_ONLY},
        {"a pipe of the table again and again", {TAPS3, SAME_AGAIN, IM}, "", "",
         "re.fifo differs from the computed table at line 5\n", 1, {}, {}, args({CHECK}, "re.fifo", "im.txt"),
         LINUX_ONLY},
        // Its CRs are read beyond the table's bytes, and one byte more.
        {"a pipe of the table with CR LF line ends again and again",
         {TAPS3, {"re.fifo", cr_lf_line_ends(re_doubles("re")), GIVEN_FIFO_ENDLESS},
          {"im.h", "x"}},
         "", "", "re.fifo differs from the computed table at line 1\nim.h has 1 lines; the computed table has 4\n",
         1, {}, {}, args({CHECK, "--c-array"}, "re.fifo", "im.h"), LINUX_ONLY},
        {"within a tolerance, a pipe of another table again and again", {TAPS3, OTHER_AGAIN, IM}, "", "",
         "re.fifo differs from the computed table at line 1\n", 1, {}, {}, args({CHECK, WITHIN}, "re.fifo", "im.txt"),
         LINUX_ONLY},
        {"within a tolerance, a pipe of the table again and again", {TAPS3, SAME_AGAIN, IM}, "", "",
         "re.fifo differs from the computed table at line 5\n", 1, {}, {}, args({CHECK, WITHIN}, "re.fifo", "im.txt"),
         LINUX_ONLY},
        {"standard output on /dev/full, read back through /proc/self/fd/1", {TAPS3, IM}, "", "",
         "/proc/self/fd/1 differs from the computed table at line 1\n", 1, {}, {},
         {.arguments = {CHECK, "taps.txt", "4", "/proc/self/fd/1", "im.txt"}, .stdout_path = "/dev/full"},
         NATIVE_ONLY},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Xfercoef, RefusesStrictlyWhatTheDefaultLetsPass)
{
    // The size is text, so that a row can pass one that the strict reading refuses; the names stay
    // the same.
    auto args = [](const char* size) {
        return RunConditions{.arguments = {"--strict", "taps.txt", size, "re.txt", "im.txt"}};
    };
    // 254 blanks and the digit make 255 characters before the line feed. The row expects a
    // refusal, so the line feed counts among the 255, and the message quotes the first 255
    // characters, which leaves the line feed out.
    const std::string long_line = std::string(254, ' ') + "1\n";
    // "1,5e-3" would be read as 1 and "0.01O3" as 0.01 by the default rule, both far from what the
    // line seems to say; strict reading turns them into errors. The size rule works the same way:
    // 6 ends the run here and is just a warning otherwise. White space after a number is no text,
    // so the last row, with a blank, a tab and CR LF behind its taps, passes.
    const Case cases[] = {
        {"a comma for the point", {{"taps.txt", "1\n1,5e-3\n"}}, "", "",
         "Error: text after the number in taps.txt\n       line 2:1,5e-3\n\n", 1, {}, {"re.txt"}, args("4")},
        {"a letter O for a zero", {{"taps.txt", "0.01O3\r\n"}}, "", "",
         "Error: text after the number in taps.txt\n       line 1:0.01O3\n\n", 1, {}, {"re.txt"}, args("4")},
        {"a line longer than 255 characters", {{"taps.txt", long_line}}, "", "",
         "Error: line longer than 255 characters in taps.txt\n       line 1:" + long_line.substr(0, 255) + "\n", 1,
         {}, {"re.txt"}, args("4")},
        {"a size not a power of two", {TAPS3}, "", "", "Error: the FFT size 6 is not a power of two\n", 1, {},
         {"re.txt"}, args("6")},
        {"in the dialogue, at the size prompt", {TAPS3}, "taps.txt 6\n", until_size(3),
         "Error: the FFT size 6 is not a power of two\n", 1, {}, {"re.txt"}, {.arguments = {"--strict"}}},
        {"taps that the strict reading takes", {{"taps.txt", " 1.0 \r\n2\t\n3"}}, "", "", "", 0,
         {{"re.txt", RE3}, {"im.txt", IM3}}, {}, args("4")},
    };
    for (const Case& c : cases)
        run_case(c);
}

// What a row of taps, a comment or a decimal comma does in the default
// reading: the run goes on, with a word on the error stream.
TEST(Xfercoef, SaysSoWhenTextFollowsATap)
{
    // A single tap at two points gives its own value in both bins, so 0.25 appears twice, with
    // imaginary parts of zero. Had the whole row 0.25, 0.5, 0.25 been read as three taps, the size
    // of 2 would have been refused.
    const std::string one_tap_re = " 2.50000000000000e-001\r\n 2.50000000000000e-001\r\n";
    const Case cases[] = {
        {"a row of taps is its first tap", {{"taps.txt", "0.25,0.5,0.25\n"}}, "taps.txt 2 re.txt im.txt\n",
         whole_run(1), ignored_text(1, "0.25,0.5,0.25\n"), 0, {{"re.txt", one_tap_re}, {"im.txt", ZERO + ZERO}}, {}},
        {"a comment", {{"taps.txt", "0.25 # the centre tap\r\n"}}, "taps.txt 2 re.txt im.txt\n", whole_run(1),
         ignored_text(1, "0.25 # the centre tap\n"), 0, {{"re.txt", one_tap_re}}, {}},
        {"the first such line alone", {{"taps.txt", "1\n2;\n3 x\n"}}, "taps.txt 4 re.txt im.txt\n", whole_run(3),
         ignored_text(2, "2;\n"), 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}},
        {"a last line without LF", {{"taps.txt", "1\n2\n3 V"}}, "taps.txt 4 re.txt im.txt\n", whole_run(3),
         ignored_text(3, "3 V"), 0, {{"re.txt", RE3}}, {}},
        {"before an error of a later line", {{"taps.txt", "1 x\nabc\n"}}, "taps.txt 4\n", START,
         ignored_text(1, "1 x\n") + "Error: floating point number not found in taps.txt\n       line 2:abc\n\n", 1, {},
         {"re.txt"}},
        {"taps from standard input", {}, "1,2\n2\n3\n", "", ignored_text(1, "1,2\n", "-"), 0, {{"re.txt", RE3}}, {},
         {.arguments = {"-", "4", "re.txt", "im.txt"}}},
        {"white space alone after the numbers", {{"taps.txt", "1 \t\r\n2\v\n3\f\n"}}, "taps.txt 4 re.txt im.txt\n",
         whole_run(3), "", 0, {{"re.txt", RE3}}, {}},
        {"--taps=lines is the default", {{"taps.txt", "1 x\n2\n3\n"}}, "taps.txt 4 re.txt im.txt\n", whole_run(3),
         ignored_text(1, "1 x\n"), 0, {{"re.txt", RE3}}, {}, {.arguments = {"--taps=lines"}}},
    };
    for (const Case& c : cases)
        run_case(c);
}

// --taps=csv: a row, a column or a table of numbers, read in reading order.
TEST(Xfercoef, ReadsTapsSeparatedByCommasSemicolonsAndBlanks)
{
    // Standard input stays free in these runs, as all four answers are arguments.
    auto args = [](const char* size) {
        return RunConditions{.arguments = {"--taps=csv", "taps.txt", size, "re.txt", "im.txt"}};
    };
    const std::vector<File> taps3_written = {{"re.txt", RE3}, {"im.txt", IM3}};
    // The text after a tap stands at character 302, behind 100 fields of three characters each.
    // The message quotes the first 255 characters of the line, so the offending "x" is not visible
    // in it and the line number is what leads there.
    const std::string long_row = repeat("0, ", 100) + "1x\n";
    const std::string TEXT_AFTER = "Error: text after the number in taps.txt\n";
    const std::string NOT_FOUND = "Error: floating point number not found in taps.txt\n";
    // Whether a comma separates taps is settled by the first line that holds one. With "1;2"
    // there, a later "3,5" is one field with text after the 3, as in files that use a decimal
    // comma; with "1,2" there, a later semicolon is one more separator. The limit of 32767 counts
    // taps across lines: 32767 on one line are read and fail just on the size, while two lines of
    // 16384 make 32768 and are refused. Eleven lines of 1000 taps show that long lines are not cut
    // into pieces here.
    const Case cases[] = {
        {"a row", {{"taps.txt", "1,2,3\n"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"a column", {{"taps.txt", "1\n2\n3\n"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"a table, in reading order", {{"taps.txt", "1 2\r\n3\r\n"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"a pasted C initializer's numbers", {{"taps.txt", "  1.0, 2.0,\n\t3.0, \n"}}, "", "", "", 0, taps3_written, {},
         args("4")},
        {"semicolons, blanks and tabs", {{"taps.txt", "1;2\t3\n"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"comments, empty lines and empty fields", {{"taps.txt", "# taps\n\n1,,2, % two\n,\n;3;#\n\n"}}, "", "", "",
         0, taps3_written, {}, args("4")},
        {"no final LF", {{"taps.txt", "1,2,3"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"a semicolon in the first line with a tap makes the comma text", {{"taps.txt", "% a;\n1;2\n3,5\n"}}, "", "",
         TEXT_AFTER + "       line 3:3,5\n\n", 1, {}, {"re.txt"}, args("4")},
        {"a semicolon only in a later line", {{"taps.txt", "1,2\n3;\n"}}, "", "", "", 0, taps3_written, {}, args("4")},
        {"text after a tap", {{"taps.txt", "1,2x,3\n"}}, "", "", TEXT_AFTER + "       line 1:1,2x,3\n\n", 1, {},
         {"re.txt"}, args("4")},
        {"a zero byte after a tap", {{"taps.txt", std::string("1\n2\0,3\n", 8)}}, "", "",
         TEXT_AFTER + "       line 2:2\n", 1, {}, {"re.txt"}, args("4")},
        {"a field that is no number", {{"taps.txt", "1\n\n2,abc\n"}}, "", "", NOT_FOUND + "       line 3:2,abc\n\n",
         1, {}, {"re.txt"}, args("4")},
        {"a tap beyond the range of doubles", {{"taps.txt", "1 1e999\n"}}, "", "",
         "Error: floating point number out of range in taps.txt\n       line 1:1 1e999\n\n", 1, {}, {"re.txt"},
         args("4")},
        {"a long line's first 255 characters in the message", {{"taps.txt", long_row}}, "", "",
         TEXT_AFTER + "       line 1:" + long_row.substr(0, 255) + "\n", 1, {}, {"re.txt"}, args("4")},
        {"a tap of more than 255 characters", {{"taps.txt", "1," + std::string(256, '0') + "\n"}}, "", "",
         TEXT_AFTER + "       line 1:1," + std::string(253, '0') + "\n", 1, {}, {"re.txt"}, args("4")},
        {"32767 taps on one line", {{"taps.txt", repeat("0,", 32767)}}, "", "",
         "Error: Number of Taps must be less than the FFT size", 1, {}, {"re.txt"}, args("32767")},
        {"32768 taps", {{"taps.txt", repeat("0 ", 16384) + "\n" + repeat("0 ", 16384)}}, "", "",
         "Error: file has more than 32767 taps\n", 1, {}, {"re.txt"}, args("4")},
        {"many taps on long lines", {{"taps.txt", repeat(repeat("0,", 1000) + "\n", 11)}}, "", "", "", 0,
         {{"re.txt", repeat(ZERO, 16384)}}, {}, args("16384")},
        {"an empty file", {{"taps.txt", "# nothing\n"}}, "", "", "", 0, {{"re.txt", ZERO}}, {}, args("1")},
        {"strict: any line length, and the size rule", {{"taps.txt", std::string(300, ' ') + "1,2,3\n"}}, "", "", "",
         0, taps3_written, {}, {.arguments = {"--taps=csv", "--strict", "taps.txt", "4", "re.txt", "im.txt"}}},
        {"in the dialogue, from standard input", {}, "1,2,3\n", "", "", 0, taps3_written, {},
         {.arguments = {"--taps=csv", "-", "4", "re.txt", "im.txt"}}},
        {"another reading", {{"taps.txt", "1\n"}}, "", "", USAGE, 2, {}, {"re.txt"},
         {.arguments = {"--taps=tsv", "taps.txt", "2", "re.txt", "im.txt"}}},
        {"no reading", {{"taps.txt", "1\n"}}, "", "", USAGE, 2, {}, {"re.txt"},
         {.arguments = {"--taps", "taps.txt", "2", "re.txt", "im.txt"}}},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Xfercoef, WritesLongFilesLineByLine)
{
    // 80 taps 1..80 at size 100: entries 0..63 are transformed, 64..79 keep
    // their taps, 80..99 stay zero.
    std::string taps_80;
    // Tap number j stands at index j - 1, so index 64 holds 65. The loops below rely on that shift
    // by one.
    for (int j = 1; j <= 80; ++j)
        taps_80 += std::to_string(j) + "\n";
    // The first bin is the sum of the taps that are transformed, 1 to 64, or 64 * 65 / 2 = 2080;
    // the taps 65 to 80 must not be in it.
    std::vector<std::pair<size_t, std::string>> beyond_re = {{0, reference_line(64 * 65 / 2)}};
    std::vector<std::pair<size_t, std::string>> beyond_im;
    for (size_t j = 64; j < 100; ++j) {
        // Index 64 expects 65 and index 79 expects 80, the last tap. From index 80 on there is
        // nothing but padding. The imaginary parts are zero over the whole range, since the
        // untransformed taps are real.
        beyond_re.push_back({j, j < 80 ? reference_line(static_cast<double>(j + 1)) : ZERO});
        beyond_im.push_back({j, ZERO});
    }
    // Instead of whole files, these rows give a name, the number of lines and a choice of lines by
    // index from 0. The transformed bins in between are left out, apart from the ones whose value
    // is known without a reference transform.
    const Case cases[] = {
        {"80 taps at size 100", {{"taps.txt", taps_80}}, "taps.txt 100 re.txt im.txt\n", whole_run(80),
         warning(100, 64), 0, {}, {}, {}, ALL_PLATFORMS, {{"re.txt", 100, beyond_re}, {"im.txt", 100, beyond_im}}},
        // Four taps near the largest double at size 8: X[0] overflows to inf
        // and X[4] is inf - inf, a NaN whose sign the processor chooses
        // (negative on x86-64, positive on ARM): written "nan" either way.
        {"inf - inf", {{"taps.txt", repeat("1.7e308\n", 4)}}, "taps.txt 8 re.txt im.txt\n", whole_run(4), "", 0, {},
         {}, {}, ALL_PLATFORMS,
         {{"re.txt", 8, {{0, "                   inf\r\n"}, {4, "                   nan\r\n"}}}}},
    };
    for (const Case& c : cases)
        run_case(c);
}

// The three taps as a Windows editor writes them: UTF-16 with a byte order
// mark, little- or big-endian, CR LF.
std::string utf16(const std::string& text, bool big_endian)
{
    // Neither byte order mark contains a zero byte, so building the string from a plain literal
    // loses nothing. The zero bytes that follow are added one character at a time for the same
    // reason.
    std::string bytes = big_endian ? "\xfe\xff" : "\xff\xfe";
    // Each character becomes a two-byte unit with a high byte of zero, which is right for ASCII
    // text, all that the callers pass. "1" and a line feed in little-endian order give ff fe 31 00
    // 0a 00; in big-endian order fe ff 00 31 00 0a.
    for (char c : text) {
        bytes += big_endian ? '\0' : c;
        bytes += big_endian ? c : '\0';
    }
    return bytes;
}

TEST(Xfercoef, ReadsTapFilesAsWindowsEditorsWriteThem)
{
    auto args = [] { return RunConditions{.arguments = {"taps.txt", "4", "re.txt", "im.txt"}}; };
    const std::vector<File> same = {{"re.txt", RE3}, {"im.txt", IM3}};
    // "2é": a code unit above 127 is a character that no number holds.
    std::string accented = utf16("1.0\r\n2", false) + "\xe9" + std::string(1, '\0') + utf16("\r\n", false).substr(2);
    const Case cases[] = {
        {"UTF-8 with a byte order mark", {{"taps.txt", "\xef\xbb\xbf" + TAPS3.bytes}}, "", "", "", 0, same, {}, args()},
        {"UTF-16, little-endian", {{"taps.txt", utf16(TAPS3.bytes, false)}}, "", "", "", 0, same, {}, args()},
        {"UTF-16, big-endian", {{"taps.txt", utf16(TAPS3.bytes, true)}}, "", "", "", 0, same, {}, args()},
        {"UTF-16 from standard input", {}, utf16(TAPS3.bytes, false), "", "", 0, same, {},
         {.arguments = {"-", "4", "re.txt", "im.txt"}}},
        {"UTF-16 with a word", {{"taps.txt", utf16("1\r\nabc\r\n", false)}}, "", "",
         "Error: floating point number not found in taps.txt\n       line 2:abc\n\n", 1, {}, {"re.txt"}, args()},
        {"UTF-16 with a character beyond ASCII, strict", {{"taps.txt", accented}}, "", "",
         "Error: text after the number in taps.txt\n       line 2:2?\n\n", 1, {}, {"re.txt"},
         {.arguments = {"--strict", "taps.txt", "4", "re.txt", "im.txt"}}},
        {"UTF-16 with a lone last byte", {{"taps.txt", utf16("1\r\n", false) + "7"}}, "", "",
         "Error: floating point number not found in taps.txt\n       line 2:?\n", 1, {}, {"re.txt"}, args()},
        {"a mark in the middle is no mark", {{"taps.txt", "1\n\xef\xbb\xbf" "2\n"}}, "", "",
         "Error: floating point number not found in taps.txt\n       line 2:\xef\xbb\xbf" "2\n\n", 1, {}, {"re.txt"},
         args()},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Xfercoef, ReadsTapsThatCannotBeRewound)
{
    // Standard input (given as "-") and a FIFO are read as a file is: the
    // same bytes, and every tap-file message, naming standard input "-".
    auto args = [](const char* size) { return RunConditions{.arguments = {"-", size, "re.txt", "im.txt"}}; };
    // These rows repeat errors of the tap file with "-" in place of its name. The size that equals
    // the tap count is refused after the input has been used up, so that check has to work on what
    // was already read; it cannot go back to the input.
    const Case cases[] = {
        {"taps from standard input", {}, TAPS3.bytes, "", "", 0, {{"re.txt", RE3}, {"im.txt", IM3}}, {}, args("4")},
        {"a word", {}, "1\nx\n", "", "Error: floating point number not found in -\n       line 2:x\n\n", 1, {},
         {"re.txt"}, args("4")},
        {"beyond the range of doubles", {}, "1e999\n", "",
         "Error: floating point number out of range in -\n       line 1:1e999\n\n", 1, {}, {"re.txt"}, args("4")},
        {"too many lines", {}, repeat("0\n", 32768), "", "Error: - has more than 32767 lines\n", 1, {}, {"re.txt"},
         args("4")},
        {"a size not above the tap count", {}, TAPS3.bytes, "", "Error: Number of Taps must be less than the FFT size",
         1, {}, {"re.txt"}, args("3")},
        {"strict", {}, "1\n2 x\n", "", "Error: text after the number in -\n       line 2:2 x\n\n", 1, {}, {"re.txt"},
         {.arguments = {"--strict", "-", "4", "re.txt", "im.txt"}}},
    };
    for (const Case& c : cases)
        run_case(c);

    // The rest needs a FIFO and fork in the test process. The rows above have already run on the
    // other platforms, so the test returns here without being marked as skipped.
    if (!runs_on_this_platform(LINUX_ONLY))
        return;
    EndToEndRecord record("a FIFO as the tap file");
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "taps.fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing waits until somebody opens it for reading. If the test did this
    // itself, it would never reach the line that starts the reader, so a child process does the
    // writing.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        int fd = open((dir / "taps.fifo").c_str(), O_WRONLY);
        // The child leaves through _exit, which runs no destructors and flushes no buffers: a
        // normal return would go on with the test in two processes, and the child's copy of the
        // ScratchDir would be destroyed as well. Its end also closes the FIFO, and that is how the
        // program sees the end of the taps.
        _exit(fd >= 0 && write(fd, TAPS3.bytes.data(), TAPS3.bytes.size()) == static_cast<ssize_t>(TAPS3.bytes.size())
                  ? 0
                  : 1);
    }
    ProgramResult result = program_run(program(), dir.path, "taps.fifo 4 re.txt im.txt\n");
    int writer_status = 0;
    // The child is collected once the run is over, so that it does not remain as a zombie for as
    // long as the test process lives.
    waitpid(writer, &writer_status, 0);
    EXPECT_EQ(result.out, whole_run(3));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(file_read(dir / "re.txt"), RE3);
    EXPECT_EQ(file_read(dir / "im.txt"), IM3);
}

TEST(Xfercoef, ReadsTheTapFileOnceBeforeTheSizeIsAsked)
{
    // The file is changed while the program waits for the size, after its
    // one reading: the run takes the taps as they were read, whatever the
    // file holds now, and writes what the unchanged file gives.
    ScratchDir unchanged;
    file_write(unchanged / "taps.txt", "1\n2\n");
    // The run on an untouched file supplies the expected tables, so the two taps and their
    // transform need no figures written out here. It takes its answers as arguments, while the
    // runs below use the dialogue, since they need a moment of waiting in between.
    ProgramResult reference = program_run(program(), unchanged.path, "",
                                          RunConditions{.arguments = {"taps.txt", "4", "re.txt", "im.txt"}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    // Hides the file's own Case inside this test: these rows hold just a name and the content that
    // replaces the tap file.
    struct Case {
        const char* name;
        std::string changed;
    };
    // Each content would lead to a different result if the file were read again: two errors, a
    // smaller count and a larger one. With five taps even the size of 4 would be refused.
    const Case cases[] = {
        {"a tap now beyond the range of doubles", "1\n1e400\n"},
        {"a tap now a word", "1\nabc\n"},
        {"fewer lines", "1\n"},
        {"more lines", "1\n2\n3\n4\n5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndToEndRecord record(c.name);
        ScratchDir dir;
        file_write(dir / "taps.txt", "1\n2\n");
        // The first step gives the tap file's name once the opening text is there. The second
        // waits for the size prompt, which shows that the two taps have been counted, and replaces
        // the file at that point. The lambda refers to dir and c of this pass, which both outlive
        // the call.
        ProgramResult result = program_run_dialogue(
            program(), dir.path,
            {{START, "taps.txt\n"},
             {until_size(2), "4 re.txt im.txt\n", [&] { file_write(dir / "taps.txt", c.changed); }}});
        EXPECT_EQ(result.out, whole_run(2));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // The files are compared with those of the reference run, not with literals, so any trace
        // of the changed content would show as a difference.
        EXPECT_EQ(file_read(dir / "re.txt"), file_read(unchanged / "re.txt"));
        EXPECT_EQ(file_read(dir / "im.txt"), file_read(unchanged / "im.txt"));
    }
}

std::string random_bytes(size_t count, unsigned seed)
{
    std::string bytes;
    unsigned state = seed;
    for (size_t i = 0; i < count; ++i) {
        // A linear congruential step in unsigned arithmetic, where overflow wraps by definition.
        // The same seed therefore gives the same bytes in every run, and a failure can be
        // repeated.
        state = state * 1103515245u + 12345u;
        // The byte is taken from bits 16 to 23, because the low bits of such a generator repeat
        // after short periods. Seed 1 gives the state 1103527590 after one step, and its first
        // byte is 0xC6.
        bytes.push_back(static_cast<char>(state >> 16));
    }
    return bytes;
}

TEST(Xfercoef, SurvivesHostileInput)
{
    const std::string long_answer(10000, 'a');
    // Random bytes with NUL and Ctrl-Z in them: the first line fails, and
    // its message shows it up to the NUL that the fixture puts at byte 5.
    const std::string binary = std::string("\xfe\x80\x7f\x01\x00", 5) + random_bytes(4096, 1) + "\x1a\x00";
    // The first row can be worked out: 1048576 digits fill 4112 pieces of 255, and 16 digits
    // remain for one more, so 4113 taps are counted. A piece of 255 ones is about 1.1e254, within
    // the range of doubles. The long line of letters fails in its first piece, so the message
    // quotes 255 characters and not a megabyte. For the output name with a zero byte, "keep"
    // exists already and must still hold "old" afterwards.
    const Case cases[] = {
        {"a 1 MB line is read in 255-character pieces", {{"taps.txt", std::string(1 << 20, '1') + "\n"}},
         "taps.txt 8192 re.txt im.txt\n", whole_run(4113), "", 0, {}, {}},
        {"a 1 MB line of letters", {{"taps.txt", std::string(1 << 20, 'x') + "\n"}}, "taps.txt 8192\n", START,
         "Error: floating point number not found in taps.txt\n       line 1:" + std::string(255, 'x') + "\n", 1,
         {}, {}},
        {"random binary bytes", {{"taps.txt", binary}}, "taps.txt 8192\n", START,
         "Error: floating point number not found in taps.txt\n       line 1:\xfe\x80\x7f\x01\n", 1, {}, {}},
        {"random binary bytes after a Ctrl-Z", {{"taps.txt", "1\n2\n3\n\x1a" + random_bytes(4096, 2)}},
         "taps.txt 4 re.txt im.txt\n", whole_run(3), "", 0, {{"re.txt", RE3}}, {}},
        {"a tap-file name of 10,000 characters", {}, long_answer + " 4 re.txt im.txt\n", START,
         "Error opening " + long_answer + "\n", 1, {}, {}},
        {"a size answer of 10,000 digits", {TAPS3}, "taps.txt " + std::string(10000, '9') + " re.txt\n",
         until_size(3), "Error: the FFT size must be at most 32767\n", 1, {}, {}},
        {"an output name of 10,000 characters", {TAPS3}, "taps.txt 4 " + long_answer + " im.txt\n",
         until_size(3) + REAL_PROMPT, "Error opening " + long_answer + "\n", 1, {}, {}},
        // A name with a zero byte names no file: the system would see
        // another name.
        {"a tap-file name with a zero byte", {TAPS3}, std::string("taps.txt\0x 4 re.txt im.txt\n", 26), START,
         "Error opening taps.txt\n", 1, {}, {"re.txt"}},
        {"an output name with a zero byte", {TAPS3, {"keep", "old"}}, std::string("taps.txt 4 keep\0.txt im.txt\n", 28),
         until_size(3) + REAL_PROMPT, "Error opening keep\n", 1, {{"keep", "old"}}, {"im.txt"}},
        {"a directory as the real file", {TAPS3}, "taps.txt 4 . im.txt\n", until_size(3) + REAL_PROMPT,
         "Error opening .\n", 1, {}, {"im.txt"}},
        {"a directory as the imaginary file", {TAPS3}, "taps.txt 4 re.txt .\n",
         until_size(3) + REAL_PROMPT + IMAG_PROMPT, "Error opening .\n", 1, {}, {"re.txt"}},
    };
    for (const Case& c : cases)
        run_case(c);
}

#ifndef COEF_SANITIZE
TEST(Xfercoef, ReportsMemoryThatRunsOut)
{
    // The sanitizers' own allocators stand in the way of both ways to run
    // out: a preloaded allocator that fails chosen sizes, and a limit on the
    // address space.  At size 1024 the complex data array takes 1024 * 16
    // bytes and 32 to align it, the W array 512 * 16 (511 factors and the 1
    // before them) and 32 to align it.  The reader of the 3-tap file holds
    // a block of 512 bytes beside its record, the least there is, and each
    // writer of a 4-line table one of 256: no other allocation of the run
    // falls between 256 and 1023 bytes.
    const std::string OUT_OF_MEMORY = "Error: out of memory\n";
    // A separate, dynamically linked build of the program, because an allocator can be preloaded
    // only into a program that loads its libraries at run time.
    const std::string DYNAMIC = XFERCOEF_DYNAMIC_PATH;
    // One character more than 24 MiB, against the 32 MiB of address space that its row allows for
    // the whole process. The name alone would be below the limit, but the program has to hold it
    // beside everything else it needs.
    const std::string long_name((24 << 20) + 1, 'n');
    // The sizes follow from the sums above: 1024 * 16 + 32 = 16416 for the data and 512 * 16 + 32
    // = 8224 for the factors. Each row fails one range of sizes, so a change to the size of any of
    // these blocks moves the failure elsewhere and the row must be adjusted. The two arrays report
    // on standard output, in the words of the dialogue; the other failures use the error stream.
    const Case cases[] = {
        {"complex data array", {TAPS3}, "taps.txt 1024 re.txt im.txt\n",
         until_size(3) + "\nUnable to allocate complex data array\n", "", 1, {}, {"re.txt"},
         {.failing_sizes = "16416-16416", .program = DYNAMIC}, NATIVE_ONLY},
        {"W array", {TAPS3}, "taps.txt 1024 re.txt im.txt\n", until_size(3) + "\nUnable to allocate complex W array\n",
         "", 1, {}, {"re.txt"}, {.failing_sizes = "8224-8224", .program = DYNAMIC}, NATIVE_ONLY},
        {"the tap file's reader", {TAPS3}, "taps.txt 4 re.txt im.txt\n", START, OUT_OF_MEMORY, 1, {}, {"re.txt"},
         {.failing_sizes = "512-1023", .program = DYNAMIC}, NATIVE_ONLY},
        {"the real file's writer", {TAPS3}, "taps.txt 4 re.txt im.txt\n", until_size(3) + REAL_PROMPT, OUT_OF_MEMORY,
         1, {}, {"re.txt"}, {.failing_sizes = "256-511", .program = DYNAMIC}, NATIVE_ONLY},
        {"a name longer than the memory there is", {}, long_name + "\n", START, OUT_OF_MEMORY, 1, {}, {},
         {.memory_limit = 32 << 20}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}
#endif

TEST(Xfercoef, RemakesTheExampleFiles)
{
    // The coefficient files of examples/ are what the program writes today.
    const std::string examples = EXAMPLES_DIR;
    // The expected tables are read from the same folder as the taps. After a deliberate change to
    // the output the example files have to be made anew, or this row fails.
    Case c = {"the 63-tap low-pass at 1024 points", {{"lowpass63.txt", file_read(examples + "/lowpass63.txt")}},
              "lowpass63.txt 1024 re.txt im.txt\n", whole_run(63), "", 0,
              {{"re.txt", file_read(examples + "/lowpass63_re.txt")},
               {"im.txt", file_read(examples + "/lowpass63_im.txt")}},
              {}};
    run_case(c);
}

TEST(Xfercoef, WritesTheBytesOfTheNativeBuild)
{
    // A cross build's coefficient files, byte for byte those of the native
    // build: large transforms of taps of every magnitude and both signs.
    if (test_platform() == "native")
        GTEST_SKIP() << "compares a cross build's files with this build's";
    struct Run {
        const char* name;
        int taps;
        int fft_size;
    };
    // The sizes cover a large transform, one that is no power of two, where 1024 of the 1500
    // points are transformed and the rest stays zero, and the smallest table, 7 taps at 8 points,
    // which is one more than the taps as the size rule demands.
    const Run runs[] = {{"5000 taps at 16384", 5000, 16384}, {"1000 taps at 1500", 1000, 1500}, {"7 taps at 8", 7, 8}};
    // One generator with a fixed seed serves all three runs, so the taps of a later run depend on
    // how many values the earlier ones drew. What the distributions return may vary between
    // standard libraries; that does no harm, since both programs are given the same file.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        EndToEndRecord record(r.name);
        std::string taps;
        char line[64];
        for (int i = 0; i < r.taps; ++i) {
            // Every 97th tap, beginning with the first, is exactly zero; the others are a fraction
            // between -1 and 1 times a power of two from 2^-40 to 2^40. Seventeen significant
            // digits name one double exactly, so both programs start from the same values, and any
            // difference in the files comes from their own arithmetic or printing.
            std::snprintf(line, sizeof line, "%.17g\r\n", i % 97 == 0 ? 0.0 : std::ldexp(mantissa(random), exponent(random)));
            taps += line;
        }
        // The first path is this build's own program, the second the one under test. Both get the
        // same tap file and answers, and the two named outputs are compared.
        expect_native_bytes(XFERCOEF_PATH, program(), {{"taps.txt", taps}},
                            "taps.txt " + std::to_string(r.fft_size) + " re.txt im.txt\n", {"re.txt", "im.txt"});
    }
}

TEST(Xfercoef, ShowsEachPromptBeforeWaitingForItsAnswer)
{
    EndToEndRecord record("each prompt before its answer");
    ScratchDir dir;
    file_write(dir / TAPS3.name, TAPS3.bytes);
    // Each answer is held back until standard output has reached the text beside it, which
    // includes all prompts so far. A program that left a prompt in its buffer would wait for an
    // answer that is not sent, so the dialogue would not go on. Rows whose answers are all typed
    // ahead cannot notice that.
    ProgramResult result = program_run_dialogue(program(), dir.path,
                                                {{START, "taps.txt\n"},
                                                 {until_size(3), "4\n"},
                                                 {until_size(3) + REAL_PROMPT, "re.txt\n"},
                                                 {until_size(3) + REAL_PROMPT + IMAG_PROMPT, "im.txt\n"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, whole_run(3));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(file_read(dir / "re.txt"), RE3);
    EXPECT_EQ(file_read(dir / "im.txt"), IM3);
}

}  // namespace
