// SPDX-License-Identifier: MIT
// End-to-end runs of the built triglist: standard input in; standard output,
// error stream, exit status and both tables compared to the byte.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

const std::string BANNER =
    "\n\t \t\t    TRIGLIST \n"
    "\t Cosine and Sine Table generator for QUADBFLY.ASM \n"
    "\nThis program generates the cosine and sine tables for the fast\n"
    "FFT program QUADBFLY.ASM on the TESSARO-7.  The length of the FFTs\n"
    "can be any power of four equal or greater than 64.  This program is\n"
    "configured to generate tables for FFTs as long as 16384.\n\n";
const std::string LENGTH_PROMPT = "\n Enter the FFT length (max 16384): ";
const std::string COSINE_PROMPT = "\n Name of Cosine table to be created: ";
const std::string SINE_PROMPT = " Name of Sine table to be created: ";
const std::string THINKING = "\n\n\t    Thinking . . .";
const std::string THINKING_HARD = "\n\n\t    Thinking hard . . .";
const std::string DONE = "\n    Done!\n\n";
const std::string DIFFERENT = "Error: the Cosine table and the Sine table must be different files\n";

// What a length that QUADBFLY.ASM cannot take adds on the error stream.
std::string length_warning(const std::string& length)
{
    return "Warning: the FFT length " + length + " is not a power of four from 64 to 16384\n";
}

const std::string START = CLEAR + BANNER + LENGTH_PROMPT;
const std::string ASKED = START + COSINE_PROMPT + SINE_PROMPT;

std::string expected_table(const char* name)
{
    return file_read(std::string(TEST_DATA_DIR) + "/" + name);
}

// A golden table's values as Q integer lines: each 15-digit value read
// back and rounded, which gives the Q integer of the exact value when no
// value lies near a midpoint of the Q grid (checked; the golden tables'
// values lie at least 1e-9 of a unit from every midpoint at Q15).
std::string expected_q_table(const char* name, int q_bits)
{
    std::string text = expected_table(name);
    std::string lines;
    int width = q_bits == 15 ? 6 : 11;
    for (size_t at = 0; at < text.size(); at += 24) {
        double value = std::strtod(text.substr(at, 22).c_str(), nullptr);
        double scaled = std::ldexp(value, q_bits);
        double rest = scaled - std::floor(scaled);
        EXPECT_GT(std::fabs(rest - 0.5), 1e-9 * std::ldexp(1.0, q_bits - 15)) << name << " at " << at;
        long long q = std::llround(scaled);
        if (q == 1LL << q_bits)
            q -= 1;
        std::string number = std::to_string(q);
        lines += std::string(static_cast<size_t>(width) - number.size(), ' ') + number + "\r\n";
    }
    return lines;
}

// The program under test: the native build's, or a cross build's.
const std::string& program()
{
    static const std::string path = test_program("triglist", TRIGLIST_PATH);
    return path;
}

using File = GivenFile;
using Case = EndToEndCase;

// A directory for the cases that name paths.
const std::vector<File> SUB = {{"sub/.keep", ""}};

void run_case(const Case& c)
{
    end_to_end_check(program(), c);
}

TEST(Triglist, WritesBothTables)
{
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const std::string long_name(60, 'c');
    const Case cases[] = {
        {"length 64, answers on their own lines", {}, "64\ncos64\nsin64\n", ASKED + THINKING + DONE, "", 0,
         {{"cos64", cos64}, {"sin64", sin64}}, {}},
        {"answers typed ahead on one line", {}, "64 cos64 sin64\n", ASKED + THINKING + DONE, "", 0,
         {{"cos64", cos64}, {"sin64", sin64}}, {}},
        {"empty lines are skipped", {}, "\n\n64\n\n\ncos64\n \t\nsin64\n", ASKED + THINKING + DONE, "", 0,
         {{"cos64", cos64}, {"sin64", sin64}}, {}},
        {"64abc: abc answers the Cosine prompt", {}, "64abc sin64\n", ASKED + THINKING + DONE, "", 0,
         {{"abc", cos64}, {"sin64", sin64}}, {}},
        {"names as paths, taken as typed", SUB, "64 sub/cos64 ./sub/sin64\n", ASKED + THINKING + DONE, "", 0,
         {{"sub/cos64", cos64}, {"sub/sin64", sin64}}, {"sub/cos64.txt"}},
        {"long names taken in full", {}, "64 " + long_name + " s\n", ASKED + THINKING + DONE, "", 0,
         {{long_name, cos64}}, {}},
        {"length 1 leaves both tables empty", {}, "1 c s\n", ASKED + THINKING + DONE, length_warning("1"), 0,
         {{"c", ""}, {"s", ""}}, {}},
        {"length 3 leaves both tables empty", {}, "3 c s\n", ASKED + THINKING + DONE, length_warning("3"), 0,
         {{"c", ""}, {"s", ""}}, {}},
        {"a negative length leaves both tables empty", {}, "-64 c s\n", ASKED + THINKING + DONE, length_warning("-64"), 0,
         {{"c", ""}, {"s", ""}}, {}},
        {"the smallest count", {}, "-32768 c s\n", ASKED + THINKING + DONE, length_warning("-32768"), 0, {{"c", ""}}, {}},
        {"length 1024 thinks", {}, "1024 c s\n", ASKED + THINKING + DONE, "", 0, {}, {}},
        {"length 1025 thinks hard", {}, "1025 c s\n", ASKED + THINKING_HARD + DONE, length_warning("1025"), 0, {}, {}},
        {"/dev/null as both tables", {}, "64 /dev/null /dev/null\n", ASKED + THINKING + DONE, "", 0, {}, {}, {},
         LINUX_ONLY},
        {"NUL as both tables", {}, "64 NUL NUL\n", ASKED + THINKING + DONE, "", 0, {}, {}, {}, WINDOWS_ONLY},
        {"a drive letter and the \\\\?\\ prefix", SUB, "64 %WINDIR%\\sub\\cos64 \\\\?\\%WINDIR%\\sub\\sin64\n",
         ASKED + THINKING + DONE, "", 0, {{"sub/cos64", cos64}, {"sub/sin64", sin64}}, {}, {}, WINDOWS_ONLY},
        // A closed descriptor is opened on /dev/null: no table takes its
        // number, so no prompt or message lands in a table.
        {"standard output closed", {}, "64 cos64 sin64\n", "", "", 0, {{"cos64", cos64}, {"sin64", sin64}}, {},
         {.closed = {1}}, NATIVE_ONLY},
        {"error stream closed", {}, "64 cos64 sin64\n", ASKED + THINKING + DONE, "", 0,
         {{"cos64", cos64}, {"sin64", sin64}}, {}, {.closed = {2}}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

// Computed as asked, with a word for a length that QUADBFLY.ASM cannot take
// (the natural order takes every power of two).
TEST(Triglist, ComputesLengthsTheBannerCallsInvalid)
{
    // Position 0 comes first in every table: three cosines of 1, three
    // sines of 0.
    const std::string ONE = " 1.00000000000000e+000\r\n";
    const std::string ZERO = " 0.00000000000000e+000\r\n";
    const std::vector<std::pair<size_t, std::string>> ones = {{0, ONE}, {1, ONE}, {2, ONE}};
    const std::vector<std::pair<size_t, std::string>> zeros = {{0, ZERO}, {1, ZERO}, {2, ZERO}};
    auto tables = [&](size_t lines) { return std::vector<ExpectedLines>{{"c", lines, ones}, {"s", lines, zeros}}; };
    const std::vector<std::pair<size_t, std::string>> ones_natural = {{0, ONE}};
    const std::vector<std::pair<size_t, std::string>> zeros_natural = {{0, ZERO}};
    const Case cases[] = {
        {"length 66", {}, "66 c s\n", ASKED + THINKING + DONE, length_warning("66"), 0, {}, {}, {}, ALL_PLATFORMS, tables(48)},
        {"length 100", {}, "100 c s\n", ASKED + THINKING + DONE, length_warning("100"), 0, {}, {}, {}, ALL_PLATFORMS, tables(75)},
        {"length 512, a power of two", {}, "512 c s\n", ASKED + THINKING + DONE, length_warning("512"), 0, {}, {},
         {}, ALL_PLATFORMS, tables(384)},
        {"length 1000", {}, "1000 c s\n", ASKED + THINKING + DONE, length_warning("1000"), 0, {}, {}, {},
         ALL_PLATFORMS, tables(750)},
        {"length 2", {}, "2 c s\n", ASKED + THINKING + DONE, length_warning("2"), 0, {{"c", ""}, {"s", ""}}, {}},
        {"length 4096", {}, "4096 c s\n", ASKED + THINKING_HARD + DONE, "", 0, {}, {}, {}, ALL_PLATFORMS,
         tables(3 * 1024)},
        {"length 16384", {}, "16384 c s\n", ASKED + THINKING_HARD + DONE, "", 0, {}, {}, {}, ALL_PLATFORMS,
         tables(3 * 4096)},
        {"512 in natural order", {}, "512 c s\n", ASKED + THINKING + DONE, "", 0, {}, {}, {.arguments = {"--layout=natural"}},
         ALL_PLATFORMS, {{"c", 512, ones_natural}, {"s", 512, zeros_natural}}},
        {"length 32767", {}, "32767 c s\n", ASKED + THINKING_HARD + DONE, length_warning("32767"), 0, {}, {}, {}, ALL_PLATFORMS,
         tables(3 * 8191)},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Triglist, EndsWithAMessageAndStatusOne)
{
    const Case cases[] = {
        {"length not a number", {}, "sixty-four c s\n", START, "Error: the FFT length must be a whole number\n", 1,
         {}, {"c", "s", "sixty-four"}},
        {"length above the count range", {}, "32768 c s\n", START,
         "Error: the FFT length must be from -32768 to 32767\n", 1, {}, {"c", "s"}},
        {"length below the count range", {}, "-32769 c s\n", START,
         "Error: the FFT length must be from -32768 to 32767\n", 1, {}, {"c", "s"}},
        {"length 0", {}, "0 c s\n", START, "Error: the FFT length must not be 0\n", 1, {}, {"c", "s"}},
        {"input ends at the length prompt", {}, "", START, "Error: unexpected end of input\n", 1, {}, {}},
        {"input ends at the Cosine prompt", {}, "64\n", START + COSINE_PROMPT, "Error: unexpected end of input\n", 1,
         {}, {}},
        {"input ends at the Sine prompt", {}, "64 c\n", ASKED,
         "Error: unexpected end of input\n", 1, {}, {"c"}},
        {"Cosine table cannot be created", {}, "64 nodir/c s\n", START + COSINE_PROMPT, "Error opening nodir/c\n", 1,
         {}, {"s"}},
        {"Sine table cannot be created", {}, "64 c nodir/s\n", ASKED, "Error opening nodir/s\n", 1, {}, {"c"}},
        {"both names the same", {}, "64 t t\n", ASKED, DIFFERENT, 1, {}, {"t"}},
        {"both names one file, spelt apart", SUB, "64 t ./sub/../t\n", ASKED, DIFFERENT, 1, {}, {"t"}},
        {"both names one file, with a backslash", SUB, "64 t .\\sub\\..\\T\n", ASKED, DIFFERENT, 1, {}, {"t"},
         {}, WINDOWS_ONLY},
        {"Ctrl-Z ends the input", {}, "64 c\x1a s\n", ASKED, "Error: unexpected end of input\n", 1, {}, {"c"},
         {}, WINDOWS_ONLY},
        {"Cosine table on a full device", {}, "64 /dev/full s\n", ASKED + THINKING, "Error writing /dev/full\n", 1,
         {}, {"s"}, {}, LINUX_ONLY},
        {"Sine table on a full device", {}, "64 c /dev/full\n", ASKED + THINKING, "Error writing /dev/full\n", 1,
         {}, {"c"}, {}, LINUX_ONLY},
        // Nobody may write this file, root neither.
        {"Cosine table that cannot be written", {}, "64 /sys/devices/system/cpu/online s\n", START + COSINE_PROMPT,
         "Error opening /sys/devices/system/cpu/online\n", 1, {}, {"s"}, {}, LINUX_ONLY},
        // Windows's own: a name that Windows forbids, a drive that does not
        // exist.
        {"a Sine table's name with a wildcard", {}, "64 c s?\n", ASKED, "Error opening s?\n", 1, {}, {"c"}, {},
         WINDOWS_ONLY},
        {"a Cosine table on a missing drive", {}, "64 Q:\\c s\n", START + COSINE_PROMPT, "Error opening Q:\\c\n", 1,
         {}, {"s"}, {}, WINDOWS_ONLY},
        // One file under two names, whatever kind of file it is.
        {"a hard link", {{"c", "old"}, {"h", "c", GIVEN_HARD_LINK}}, "64 c h\n", ASKED, DIFFERENT, 1, {{"c", "old"}, {"h", "old"}},
         {}},
        {"a symbolic link", {{"l", "c", GIVEN_SYMLINK}}, "64 c l\n", ASKED, DIFFERENT, 1, {}, {"c"}},
        {"the Cosine table's descriptor", {}, "64 c /proc/self/fd/3\n", ASKED, DIFFERENT, 1, {}, {"c"}, {},
         NATIVE_ONLY},
        {"a FIFO with a reader", {{"p", "", GIVEN_FIFO}}, "64 p p\n", ASKED, DIFFERENT, 1, {{"p.drained", ""}}, {}, {},
         LINUX_ONLY},
        // Standard output that cannot be written fails a run that would
        // succeed; a run that fails keeps its own message alone.
        {"standard output on a full device", {}, "64 cos64 sin64\n", "", "Error writing standard output\n", 1,
         {}, {"cos64", "sin64"},
         {.stdout_path = "/dev/full"}},
        {"standard output on a full device, length 0", {}, "0 c s\n", "", "Error: the FFT length must not be 0\n", 1,
         {}, {"c"}, {.stdout_path = "/dev/full"}},
        {"standard input closed", {}, "64 c s\n", START, "Error: unexpected end of input\n", 1, {}, {"c"},
         {.closed = {0}}, NATIVE_ONLY},
        {"standard output closed, Sine table cannot be created", {}, "64 c nodir/s\n", "", "Error opening nodir/s\n",
         1, {}, {"c"}, {.closed = {1}}, NATIVE_ONLY},
        {"error stream closed, Sine table cannot be created", {}, "64 c nodir/s\n", ASKED, "", 1, {}, {"c"},
         {.closed = {2}}, NATIVE_ONLY},
        {"all three closed", {}, "64 c s\n", "", "", 1, {}, {"c"}, {.closed = {0, 1, 2}}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Triglist, RefusesTablesThatAreOneFileOrAStandardStream)
{
    const std::string long_table = LONG_DIR + "/t";
    const std::vector<File> long_dir = {{LONG_DIR + "/.keep", ""}};
    const std::string answers = "64\ncos.txt\n/dev/stdin\n";
    const Case cases[] = {
        {"both tables under one name of 272 characters", long_dir, "64 " + long_table + " " + long_table + "\n",
         ASKED, DIFFERENT, 1, {}, {long_table}},
        {"the long name, then from the drive letter", long_dir,
         "64 " + long_table + " %WINDIR%\\" + windows_path(long_table) + "\n", ASKED, DIFFERENT, 1,
         {}, {long_table}, {}, WINDOWS_ONLY},
        {"the long name, then with the \\\\?\\ prefix", long_dir,
         "64 " + long_table + " \\\\?\\%WINDIR%\\" + windows_path(long_table) + "\n", ASKED, DIFFERENT, 1,
         {}, {long_table}, {}, WINDOWS_ONLY},
        // Standard output, standard input and the error stream are files
        // the run is using: no table may be one of them.
        {"a file that is standard output", {}, "64 log.txt s.txt\n", "", "Error: log.txt is standard output\n", 1,
         {{"log.txt", START + COSINE_PROMPT}}, {"s.txt"}, {.stdout_path = "log.txt"}},
        {"the answers' file, which is standard input", {{"ans.txt", "64 cos.txt ans.txt\n"}}, "", ASKED,
         "Error: ans.txt is standard input\n", 1, {{"ans.txt", "64 cos.txt ans.txt\n"}}, {"cos.txt"},
         {.stdin_path = "ans.txt"}},
        {"a file that is the error stream", {}, "64 c err.txt\n", ASKED, "", 1,
         {{"err.txt", "Error: err.txt is the error stream\n"}}, {"c"}, {.stderr_path = "err.txt"}},
        {"/dev/stdin, a file", {{"ans.txt", answers}}, "", ASKED, "Error: /dev/stdin is standard input\n", 1,
         {{"ans.txt", answers}}, {"cos.txt"}, {.stdin_path = "ans.txt"}, LINUX_ONLY},
        // Writing into its own input pipe would block once the pipe is full.
        {"/dev/stdin, a pipe, at 16384", {}, "16384 c /dev/stdin\n", ASKED, "Error: /dev/stdin is standard input\n",
         1, {}, {"c"}, {}, LINUX_ONLY},
        {"/dev/stdout", {}, "64 /dev/stdout s\n", START + COSINE_PROMPT, "Error: /dev/stdout is standard output\n", 1,
         {}, {"s"}, {}, LINUX_ONLY},
        {"/dev/stderr", {}, "64 c /dev/stderr\n", ASKED, "Error: /dev/stderr is the error stream\n", 1, {},
         {"c"}, {}, LINUX_ONLY},
        {"/proc/self/fd/2", {}, "64 /proc/self/fd/2 s\n", START + COSINE_PROMPT,
         "Error: /proc/self/fd/2 is the error stream\n", 1, {}, {"s"}, {}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Triglist, RefusesATableItCannotIdentify)
{
    // strace fails the calls that take a file's identity: the 1st to 3rd
    // are the standard streams', the 4th the Cosine table's; of those that
    // reach t, the first is the Cosine table's and the later ones the Sine
    // table's.  Whatever cannot be told apart is not written.
    const Case cases[] = {
        {"the Cosine table", {{"c", "old"}}, "64 c s\n", START + COSINE_PROMPT, "Error opening c\n", 1,
         {{"c", "old"}}, {"s"}, {.inject = "statx:error=EIO:when=4"}, NATIVE_ONLY},
        {"the Sine table, named as the Cosine table", {}, "64 t t\n", ASKED, "Error opening t\n", 1, {}, {"t"},
         {.inject = "statx:error=EIO:when=2+", .inject_file = "t"}, NATIVE_ONLY},
        {"the error stream: no table can be told from it", {}, "64 c s\n", START + COSINE_PROMPT,
         "Error opening c\n", 1, {}, {"c", "s"}, {.inject = "statx:error=EIO:when=3"}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Triglist, ReportsFailingSurroundings)
{
    const Case cases[] = {
        {"a file size limit", {}, "64 c s\n", ASKED + THINKING, "Error writing c\n", 1, {}, {"c", "s"},
         {.file_size_limit = 1000}, LINUX_ONLY},
        {"standard input a directory", {}, "", START, "Error reading standard input\n", 1, {}, {},
         {.stdin_path = "."}, LINUX_ONLY},
        {"a non-blocking standard input, answered late", {}, "64 cos64 sin64\n", ASKED + THINKING + DONE, "", 0,
         {{"cos64", expected_table("cos64.txt")}, {"sin64", expected_table("sin64.txt")}}, {},
         {.stdin_nonblocking = true, .input_delay_ms = 500}, LINUX_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

// A run that fails, at any step, leaves the whole folder as it found it:
// each table byte for byte as it was, a name that did not exist still
// absent, and nothing written aside left behind.  Each row runs with its
// tables absent, then holding older complete tables (those of length 64,
// swapped, so that no row's own result could pass for them).
TEST(Triglist, LeavesEveryTableAsItWasWhenARunFails)
{
    const std::vector<std::string> BOTH = {"c", "s"};
    const std::string END = "Error: unexpected end of input\n";
    const std::vector<FailingRun> runs = {
        {"input ends at the length prompt", "", START, END, 1, BOTH},
        {"input ends at the Cosine prompt", "64\n", START + COSINE_PROMPT, END, 1, BOTH},
        {"input ends at the Sine prompt", "64 c\n", ASKED, END, 1, BOTH},
        {"the Cosine table cannot be opened", "64 nodir/c s\n", START + COSINE_PROMPT, "Error opening nodir/c\n", 1,
         {"s"}},
        {"the Sine table cannot be opened", "64 c nodir/s\n", ASKED, "Error opening nodir/s\n", 1, {"c"}},
        {"the Sine table's identity cannot be taken", "64 c s\n", ASKED, "Error opening s\n", 1, BOTH, {},
         {.inject = "statx:error=EIO", .inject_file = "s"}, NATIVE_ONLY},
        {"a refused second name", "64 c ./c\n", ASKED, DIFFERENT, 1, {"c"}},
        {"standard output on a full device", "64 c s\n", "", "Error writing standard output\n", 1, BOTH, {},
         {.stdout_path = "/dev/full"}, LINUX_ONLY},
        {"a file size limit", "1024 c s\n", ASKED + THINKING, "Error writing c\n", 1, BOTH, {},
         {.file_size_limit = 10000}, LINUX_ONLY},
        {"a full file system", "1024 disk/c disk/s\n", ASKED + THINKING, "Error writing disk/c\n", 1,
         {"disk/c", "disk/s"}, {}, {.small_disk = "disk"}, LINUX_ONLY},
        // The Sine table is a FIFO that is not read: the run stops there,
        // the Cosine table written aside in part.
        {"SIGINT in the middle of a 16384 table", "16384 c s.fifo\n", ASKED, "", 130, {"c"},
         {{"s.fifo", "", GIVEN_FIFO_STALLED}}, {.signal = SIGINT, .signal_at = ASKED, .signal_when_aside = 65536},
         LINUX_ONLY},
        {"SIGTERM in the middle of a 16384 table", "16384 c s.fifo\n", ASKED, "", 143, {"c"},
         {{"s.fifo", "", GIVEN_FIFO_STALLED}}, {.signal = SIGTERM, .signal_at = ASKED, .signal_when_aside = 65536},
         LINUX_ONLY},
        {"standard output's pipe closed at the last prompt", "64\nc\n", ASKED, "", 141, BOTH, {},
         {.close_out_at = ASKED, .late_input = "s\n"}, LINUX_ONLY},
        {"an output FIFO whose reader quits", "16384 c.fifo s\n", ASKED + THINKING_HARD, "Error writing c.fifo\n", 1,
         {"s"}, {{"c.fifo", "", GIVEN_FIFO_QUITTING}}, {}, LINUX_ONLY},
    };
    const std::map<std::string, std::string> older = {{"c", expected_table("sin64.txt")},
                                                      {"s", expected_table("cos64.txt")},
                                                      {"disk/c", expected_table("sin64.txt")},
                                                      {"disk/s", expected_table("cos64.txt")}};
    failing_runs_check(program(), runs, older, {}, ", tables holding older ones");
}

// The signals whose default action ends the program: each one ends a run
// as it would have, the tables left as they were.  A table of rows, two
// for each signal: at the Sine prompt (the Cosine table's name created,
// its file written aside and empty), and in the middle of writing (the
// Sine table a FIFO that is not read).
void check_signal_runs(const NamedSignals& signals)
{
    std::vector<FailingRun> runs;
    std::vector<std::string> names;
    for (const auto& [signal_number, name] : signals) {
        const std::string ended = emulator_signal_message(signal_number);
        runs.push_back({"", "64 c\n", ASKED, ended, 128 + signal_number, {"c", "s"}, {},
                        {.signal = signal_number, .signal_at = ASKED, .signal_when_aside = 0}, LINUX_ONLY});
        names.push_back(name + " at the Sine prompt");
        runs.push_back({"", "16384 c s.fifo\n", ASKED, ended, 128 + signal_number, {"c"},
                        {{"s.fifo", "", GIVEN_FIFO_STALLED}},
                        {.signal = signal_number, .signal_at = ASKED, .signal_when_aside = 65536}, LINUX_ONLY});
        names.push_back(name + " in the middle of writing");
    }
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i].name = names[i].c_str();
    const std::map<std::string, std::string> older = {{"c", expected_table("sin64.txt")},
                                                      {"s", expected_table("cos64.txt")}};
    failing_runs_check(program(), runs, older, {}, ", tables holding older ones");
}

TEST(Triglist, LeavesEveryTableAsItWasWhenASignalEndsTheRun)
{
    if (!runs_on_this_platform(LINUX_ONLY))
        GTEST_SKIP() << "signals are Linux's; Windows's console events have rows of their own";
    check_signal_runs(ending_signals());
}

TEST(Triglist, LeavesEveryTableAsItWasWhenAFaultSignalEndsTheRun)
{
    if (!runs_on_this_platform(LINUX_ONLY))
        GTEST_SKIP() << "signals are Linux's";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own handlers take SIGSEGV, SIGBUS and SIGFPE, and the program leaves them";
#endif
    // No core file may land among the tables.
    rlimit no_core = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    check_signal_runs(fault_signals());
}

TEST(Triglist, LeavesEveryTableAsItWasWhenARealTimeSignalEndsTheRun)
{
    if (!runs_on_this_platform(NATIVE_ONLY))
        GTEST_SKIP() << "qemu-user maps the real-time signals to others, and Windows has none";
    check_signal_runs(real_time_signals());
}

// A signal that arrives while the tables are renamed takes effect once
// both are in place; when the second renaming fails, its message comes
// first.  strace holds the second renaming back for a second, and the
// signal is sent once the Cosine table is in place.
TEST(Triglist, EndsBySignalAfterPuttingTheTablesInPlace)
{
    if (!runs_on_this_platform(NATIVE_ONLY) || std::system("strace -V > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "slowing the renamings needs strace and the native program";
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const std::vector<File> older = {{"c", "older cosines\n"}, {"s", "older sines\n"}};
    const std::pair<int, const char*> signals[] = {
        {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}, {SIGINT, "SIGINT"}};
    std::vector<std::string> names;
    std::vector<Case> cases;
    for (const auto& [signal_number, name] : signals) {
        RunConditions between = {.inject = "rename,renameat,renameat2:delay_enter=1000000:when=2",
                                 .signal = signal_number, .signal_at = ASKED + THINKING + DONE,
                                 .signal_when_aside = static_cast<long>(sin64.size()), .signal_when_name = "c",
                                 .signal_when_bytes = cos64};
        cases.push_back({"", older, "64 c s\n", ASKED + THINKING + DONE, "", 128 + signal_number,
                         {{"c", cos64}, {"s", sin64}}, {}, between, NATIVE_ONLY});
        names.push_back(std::string(name) + " between the renamings");
        between.inject = "rename,renameat,renameat2:error=EIO:delay_enter=1000000:when=2";
        cases.push_back({"", older, "64 c s\n", ASKED + THINKING + DONE, "Error writing s\n", 128 + signal_number,
                         {{"c", cos64}, {"s", "older sines\n"}}, {}, between, NATIVE_ONLY});
        names.push_back(std::string(name) + " while the second renaming fails");
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].name = names[i].c_str();
        cases[i].whole_folder = true;
        run_case(cases[i]);
    }
}

// A mount point (here a file bound onto its own name) cannot be renamed
// over: it is written in place, and the other table as ever.
TEST(Triglist, WritesAMountPointInPlace)
{
    if (!runs_on_this_platform(LINUX_ONLY) || !can_bind_mount())
        GTEST_SKIP() << "binding a file onto its name needs a user and mount namespace, which cannot be made here";
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const std::vector<File> older = {{"c", sin64}, {"s", cos64}};
    Case cases[] = {
        {"the Sine table a mount point", older, "64 c s\n", ASKED + THINKING + DONE, "", 0,
         {{"c", cos64}, {"s", sin64}}, {}, {.bound = {"s"}}, LINUX_ONLY},
        // Written in place, it holds the new table; the other is as it was.
        {"a mount point, standard output on a full device", older, "64 c s\n", "",
         "Error writing standard output\n", 1, {{"c", cos64}, {"s", cos64}}, {},
         {.stdout_path = "/dev/full", .bound = {"c"}}, LINUX_ONLY},
    };
    for (Case& c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Triglist, WritesInPlaceOnlyWhatCannotBeReplaced)
{
    // A link stays a link; a file with two names, or one in a folder where
    // no file can be made, is written in place, and only once both names
    // have passed their checks: a failure after that is the one that can
    // leave a table in part.  A signal ignored at the start stays ignored.
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const std::vector<File> hard = {{"c", "old"}, {"second", "c", GIVEN_HARD_LINK}};
    const std::vector<File> link = {{"target", "old"}, {"c", "target", GIVEN_SYMLINK}};
    const std::vector<File> link_to_nothing = {{"c", "target", GIVEN_SYMLINK}};
    const std::vector<File> read_only = {{"ro", "", GIVEN_DIR, 0555}, {"ro/c", "old", GIVEN_FILE, 0666}};
    Case cases[] = {
        {"a symbolic link", link, "64 c s\n", ASKED + THINKING + DONE, "", 0, {{"target", cos64}, {"s", sin64}}, {}},
        {"a symbolic link, the second name refused", link, "64 c nodir/s\n", ASKED, "Error opening nodir/s\n", 1,
         {}, {}},
        // The file that the link leads to is made by the run, and removed
        // when it fails; the link stays.
        {"a symbolic link to nothing", link_to_nothing, "64 c s\n", ASKED + THINKING + DONE, "", 0,
         {{"target", cos64}, {"s", sin64}}, {}},
        {"a symbolic link to nothing, the second name refused", link_to_nothing, "64 c nodir/s\n", ASKED,
         "Error opening nodir/s\n", 1, {}, {"target"}},
        {"a hard link", hard, "64 c s\n", ASKED + THINKING + DONE, "", 0,
         {{"c", cos64}, {"second", cos64}, {"s", sin64}}, {}},
        {"a hard link, the second name refused", hard, "64 c nodir/s\n", ASKED, "Error opening nodir/s\n", 1, {},
         {}},
        {"a hard link at a file size limit", hard, "64 c s\n", ASKED + THINKING, "Error writing c\n", 1,
         {{"c", cos64.substr(0, 1000)}, {"second", cos64.substr(0, 1000)}}, {}, {.file_size_limit = 1000},
         LINUX_ONLY},
        {"a folder where no file can be made", read_only, "64 ro/c s\n", ASKED + THINKING + DONE, "", 0,
         {{"ro/c", cos64}, {"s", sin64}}, {}, {.unprivileged = true}, LINUX_ONLY},
        {"a folder where no file can be made, the second name refused", read_only, "64 ro/c nodir/s\n", ASKED,
         "Error opening nodir/s\n", 1, {}, {}, {.unprivileged = true}, LINUX_ONLY},
        // The FIFO's reader reads after two seconds: the run goes on.
        {"SIGINT ignored at the start", {{"s.fifo", "", GIVEN_FIFO_STALLED}}, "16384 c s.fifo\n",
         ASKED + THINKING_HARD + DONE, "", 0, {}, {},
         {.ignored = {SIGINT}, .signal = SIGINT, .signal_at = ASKED, .signal_when_aside = 65536}, LINUX_ONLY,
         {{"c", 3 * 4096, {{0, " 1.00000000000000e+000\r\n"}}}}},
    };
    for (Case& c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Triglist, EndsAtOnceWhenNothingCanStandForAClosedStream)
{
    if (!runs_on_this_platform(NATIVE_ONLY) || !can_hide_dev_null())
        GTEST_SKIP() << "hiding /dev/null needs a mount namespace of the test's own (root) and the native program";
    const std::string NO_NULL = "Error: cannot open /dev/null\n";
    const Case cases[] = {
        {"standard output closed", {}, "64 c s\n", "", NO_NULL, 1, {}, {"c"},
         {.closed = {1}, .hide_dev_null = true}, NATIVE_ONLY},
        {"the error stream closed", {}, "64 c s\n", "", "", 1, {}, {"c"}, {.closed = {2}, .hide_dev_null = true},
         NATIVE_ONLY},
        // The message meets a file size limit: it is cut there, and the
        // program still ends with status 1, not by SIGXFSZ.
        {"standard input closed, the error stream a file under a size limit", {}, "", "", "", 1,
         {{"err.txt", NO_NULL.substr(0, 10)}}, {},
         {.closed = {0}, .stderr_path = "err.txt", .file_size_limit = 10, .hide_dev_null = true}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}

const std::string USAGE = "usage: triglist [OPTIONS] [LENGTH COSINE SINE]\n";

TEST(Triglist, TakesTheAnswersAsArguments)
{
    // Each argument is one whole answer; standard input is not read and
    // standard output gets nothing of the dialogue; every check and message
    // is the dialogue's, in the dialogue's order.
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const Case cases[] = {
        {"three answers, standard input left alone", {}, "16 x y\n", "", "", 0,
         {{"cos64", cos64}, {"sin64", sin64}}, {"x"}, args({"64", "cos64", "sin64"})},
        {"names with blanks", {}, "", "", "", 0, {{"cosine table", cos64}, {"sine table", sin64}}, {},
         args({"64", "cosine table", "sine table"})},
        {"a negative length is an answer", {}, "", "", length_warning("-64"), 0, {{"c", ""}, {"s", ""}}, {}, args({"-64", "c", "s"})},
        {"a length with letters after it", {}, "", "", "Error: the FFT length must be a whole number\n", 1, {},
         {"c", "abc"}, args({"64abc", "c", "s"})},
        {"length 0", {}, "", "", "Error: the FFT length must not be 0\n", 1, {}, {"c"}, args({"0", "c", "s"})},
        {"an empty Cosine name", {}, "", "", "Error opening \n", 1, {}, {"s"}, args({"64", "", "s"})},
        // The Cosine table is opened before the Sine table's name is looked at.
        {"the Sine table cannot be created", {}, "", "", "Error opening nodir/s\n", 1, {}, {"c"},
         args({"64", "c", "nodir/s"})},
        {"both names the same", {}, "", "", DIFFERENT, 1, {}, {"t"}, args({"64", "t", "t"})},
    };
    for (const Case& c : cases)
        run_case(c);
}

TEST(Triglist, AnswersHelpVersionAndAWrongCommandLine)
{
    const std::string help = USAGE +
        "Writes the cosine table (COSINE) and the sine table (SINE) that the radix-4 FFT\n"
        "program QUADBFLY.ASM needs for an FFT of LENGTH points: for each butterfly\n"
        "position, in bit-reversed order, three cosines and three sines.  Without\n"
        "arguments it asks for each of these in turn.\n"
        "Options:\n"
        "  --format=FORMAT  text (the default), qN, N from 1 to 31: each value as a\n"
        "                   fixed-point integer of Q N (q15, q23, q31), a value that\n"
        "                   rounds to 2^N (+1.0) as 2^N-1 (32767 in q15), or float:\n"
        "                   as a 32-bit float; exactly rounded\n"
        "  --hex            with qN: each integer in hex, in its format's word\n"
        "  --layout=LAYOUT  radix-4 (the default): the angles computed in doubles,\n"
        "                   r*theta with theta = 2*pi/LENGTH rounded; or\n"
        "                   natural: line k+1 of each table holds the cosine or sine\n"
        "                   of the exact angle 2*pi*k/LENGTH, for LENGTH a power of\n"
        "                   two from 2 to 16384\n"
        "  --c-array        each table as a C array to #include\n"
        "  --c-attribute=TEXT\n"
        "                   with --c-array: TEXT before each array's declaration\n"
        "  --asm=dc         each table as dc directives for a DSP's assembler (qN)\n"
        "  --asm=gas        each table as data for the GNU assembler (ELF)\n"
        "  --section=NAME   with --asm=gas: the section instead of .rodata\n"
        "  --align=B        with --asm=gas: align the table to B bytes at least\n"
        "  --check          compare each table's existing file with what would be\n"
        "                   written, instead of writing: status 1 when one differs\n"
        "  --tolerance=T    with --check: each line may differ by T times the largest\n"
        "                   value of its table; with qN by T units, T a whole number\n"
        "                   from 0 to 2^31 (not with --hex)\n"
        "  --strict         a length that is not a power of four from 64 to 16384 is\n"
        "                   an error\n"
        "  --help           show this text\n"
        "  --version        show the version\n";
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const Case cases[] = {
        {"--help", {}, "", help, "", 0, {}, {}, args({"--help"})},
        {"-h alone", {}, "", help, "", 0, {}, {}, args({"-h"})},
        {"--version", {}, "", "triglist 1.3\n", "", 0, {}, {}, args({"--version"})},
        {"two arguments", {}, "", "", USAGE, 2, {}, {"c"}, args({"64", "c"})},
        {"four arguments", {}, "", "", USAGE, 2, {}, {"c"}, args({"64", "c", "s", "x"})},
        {"three arguments, the first an option", {}, "", "", USAGE, 2, {}, {"c"}, args({"--length", "c", "s"})},
        {"--version and more", {}, "", "", USAGE, 2, {}, {}, args({"--version", "x"})},
        {"an option of xfercoef's", {}, "", "", USAGE, 2, {}, {"c"}, args({"--format=q15", "--shift=1", "64", "c", "s"})},
        {"a malformed format", {}, "", "", USAGE, 2, {}, {"c"}, args({"--format=q", "64", "c", "s"})},
        {"a format twice", {}, "", "", USAGE, 2, {}, {"c"}, args({"--format=q15", "--format=q15", "64", "c", "s"})},
        {"-64 is an answer: no positions, empty tables", {}, "", "", length_warning("-64"), 0, {{"c", ""}, {"s", ""}}, {},
         args({"-64", "c", "s"})},
    };
    for (const Case& c : cases)
        run_case(c);
    // Every line of the help fits a terminal of 80 columns.
    for (size_t at = 0, end; at < help.size(); at = end + 1) {
        end = help.find('\n', at);
        EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
    }
}

// A golden table's values with six decimals, LF line ends: a table that
// another program, with other cosines and another rounding, might write.
std::string six_decimals(const char* name)
{
    std::string text = expected_table(name);
    std::string lines;
    char line[32];
    for (size_t at = 0; at < text.size(); at += 24) {
        std::snprintf(line, sizeof line, "%.6f\n", std::strtod(text.substr(at, 22).c_str(), nullptr));
        lines += line;
    }
    return lines;
}

// Q integer lines as another generator writes them: no blanks before the
// number, LF line ends, and +1.0 as 2^15.
std::string other_q_generator(const std::string& q_lines)
{
    std::string lines;
    for (size_t at = 0; at < q_lines.size();) {
        size_t end = q_lines.find("\r\n", at);
        std::string number = q_lines.substr(at, end - at);
        number.erase(0, number.find_first_not_of(' '));
        lines += (number == "32767" ? "32768" : number) + "\n";
        at = end + 2;
    }
    return lines;
}

TEST(Triglist, UsesNamesAsTyped)
{
    // A name reaches the file system as it was typed: fullwidth letters and
    // slashes are letters, not the plain ones or a folder, and a name
    // outside any code page is that name, given as an argument (from the
    // wide command line on Windows) or piped in as UTF-8.
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const std::string FULLWIDTH = "\xef\xbc\xb4\xef\xbc\xa1\xef\xbc\xb0.txt";  // TAP in fullwidth letters
    const std::string UP_BACKSLASH = "..\xef\xbc\xbcup1.txt";                        // ..＼up1.txt
    const std::string UP_SLASH = "..\xef\xbc\x8fup2.txt";                            // ..／up2.txt
    const std::string NAMES = "\xe5\x90\x8d\xe5\x89\x8d.txt";                        // 名前.txt
    const File precious = {"TAP.txt", "precious\n"};
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const Case cases[] = {
        {"fullwidth letters, as arguments", {precious}, "", "", "", 0, {precious, {FULLWIDTH, cos64}, {"s.txt", sin64}},
         {}, args({"64", FULLWIDTH, "s.txt"})},
        {"fullwidth letters, piped in", {precious}, "64 " + FULLWIDTH + " s.txt\n", ASKED + THINKING + DONE, "", 0,
         {precious, {FULLWIDTH, cos64}, {"s.txt", sin64}}, {}},
        {"fullwidth slashes", {}, "", "", "", 0, {{UP_BACKSLASH, cos64}, {UP_SLASH, sin64}}, {},
         args({"64", UP_BACKSLASH, UP_SLASH})},
        {"a name outside the code page", {}, "64 c " + NAMES + "\n", ASKED + THINKING + DONE, "", 0,
         {{"c", cos64}, {NAMES, sin64}}, {}},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Triglist, ReadsPipedNamesInTheCodePageOfCmdOnWindows)
{
    // Piped in, a name that is no UTF-8 is read in the OEM code page (Wine
    // has no console): \xff is a no-break space in 437.  One that the code
    // page cannot read either, a double-byte character of 932 cut short,
    // names no file, and its message shows what the code page makes of it,
    // its default character (U+30FB) for the rest, in UTF-8.
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    const Case cases[] = {
        {"a name in code page 437", {}, "64 \xff.txt s\n", ASKED + THINKING + DONE, "", 0,
         {{"\xc2\xa0.txt", cos64}, {"s", sin64}}, {}, {.locale = "C.UTF-8"}, WINDOWS_ONLY},
        {"a name that code page 932 cannot read", {}, "64 c\x81 s\n", START + COSINE_PROMPT,
         "Error opening c\xe3\x83\xbb\n", 1, {}, {"s"}, {.locale = "ja_JP.UTF-8"}, WINDOWS_ONLY},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Triglist, ChecksStoredTablesInsteadOfWriting)
{
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const std::vector<File> tables = {{"c", cos64}, {"s", sin64}};
    const std::vector<File> swapped = {{"c", sin64}, {"s", cos64}};
    const std::vector<File> other = {{"c", six_decimals("cos64.txt")}, {"s", six_decimals("sin64.txt")}};
    std::string moved_cosines = six_decimals("cos64.txt");
    moved_cosines.replace(moved_cosines.find('\n') + 1, 8, "1.0000005");
    std::string moved_sines = six_decimals("sin64.txt");
    moved_sines.replace(0, 8, "-0.0000006");
    const std::vector<File> off = {{"c", moved_cosines}, {"s", moved_sines}};
    const std::vector<File> q15 = {{"c", expected_q_table("cos64.txt", 15)}, {"s", expected_q_table("sin64.txt", 15)}};
    const std::vector<File> q15_other = {{"c", other_q_generator(q15[0].bytes)}, {"s", other_q_generator(q15[1].bytes)}};
    const Case cases[] = {
        {"both the same", tables, "", "", "", 0, {}, {}, args({"--check", "64", "c", "s"})},
        {"both differ", swapped, "", "",
         "c differs from the computed table at line 1\ns differs from the computed table at line 1\n", 1, {}, {},
         args({"--check", "64", "c", "s"})},
        {"another length", tables, "", "", length_warning("16") + "c has 48 lines; the computed table has 12\ns has 48 lines; the computed "
                                           "table has 12\n",
         1, {}, {}, args({"--check", "16", "c", "s"})},
        {"in the dialogue", tables, "64 c s\n", ASKED + THINKING + DONE, "", 0, {}, {}, args({"--check"})},
        {"one table as both", tables, "", "", DIFFERENT, 1, {}, {}, args({"--check", "64", "c", "./c"})},
        {"a table that does not exist", {{"c", cos64}}, "", "", "Error opening s\n", 1, {}, {"s"},
         args({"--check", "64", "c", "s"})},
        {"LF line ends", {{"c", lf_line_ends(cos64)}, {"s", sin64}}, "", "",
         "c has LF line ends; the computed table has CR LF\n", 1, {}, {}, args({"--check", "64", "c", "s"})},
        {"both the same, at tolerance 0", tables, "", "", "", 0, {}, {}, args({"--check", "--tolerance=0", "64", "c", "s"})},
        {"six decimals, within 1e-6", other, "", "", "", 0, {}, {}, args({"--check", "--tolerance=1e-6", "64", "c", "s"})},
        {"Q15, at tolerance 0", q15, "", "", "", 0, {}, {}, args({"--check", "--format=q15", "--tolerance=0", "64", "c", "s"})},
        {"Q15 of another generator, within 1", q15_other, "", "", "", 0, {}, {},
         args({"--check", "--format=q15", "--tolerance=1", "64", "c", "s"})},
        // Its cos 0 (line 1) and sin pi/2 (line 6) are 2^15.
        {"Q15 of another generator, at tolerance 0", q15_other, "", "",
         "c line 1 differs by 1, more than 0\ns line 6 differs by 1, more than 0\n", 1, {}, {},
         args({"--check", "--format=q15", "--tolerance=0", "64", "c", "s"})},
        // Line 2 of the Cosine table (cos 0 = 1) and line 1 of the Sine
        // table (sin 0 = 0) moved by more than any rounding to six
        // decimals: the worst lines, by exactly known differences.
        {"six decimals and a line moved", off, "", "",
         "c line 2 differs by 5.00000000069889e-007, more than 1.00000000000000e-007 times 1.00000000000000e+000\n"
         "s line 1 differs by 6.00000000000000e-007, more than 1.00000000000000e-007 times 1.00000000000000e+000\n",
         1, {}, {}, args({"--check", "--tolerance=1e-7", "64", "c", "s"})},
    };
    for (Case c : cases) {
        c.whole_folder = true;  // nothing created, emptied or written
        run_case(c);
    }
}

TEST(Triglist, StopsCheckingAFileThatIsNotRegularAtTheTablesEnd)
{
    // A device or a pipe may never end: it is read as far as the computed
    // table and one byte more, which gives its first difference.
    const std::string cos64 = expected_table("cos64.txt");
    const std::string sin64 = expected_table("sin64.txt");
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const File SINES = {"s", sin64};
    const Case cases[] = {
        {"/dev/zero", {}, "", "",
         "/dev/zero differs from the computed table at line 1\n/dev/zero differs from the computed table at line 1\n",
         1, {}, {}, args({"--check", "64", "/dev/zero", "/dev/zero"}), LINUX_ONLY},
        {"a pipe of another table again and again", {{"c.fifo", sin64, GIVEN_FIFO_ENDLESS}, SINES}, "", "",
         "c.fifo differs from the computed table at line 1\n", 1, {}, {}, args({"--check", "64", "c.fifo", "s"}),
         LINUX_ONLY},
        {"a pipe of the table again and again", {{"c.fifo", cos64, GIVEN_FIFO_ENDLESS}, SINES}, "", "",
         "c.fifo differs from the computed table at line 49\n", 1, {}, {}, args({"--check", "64", "c.fifo", "s"}),
         LINUX_ONLY},
        {"within a tolerance, a pipe of the table again and again", {{"c.fifo", cos64, GIVEN_FIFO_ENDLESS}, SINES},
         "", "", "c.fifo differs from the computed table at line 49\n", 1, {}, {},
         args({"--check", "--tolerance=1e-9", "64", "c.fifo", "s"}), LINUX_ONLY},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

TEST(Triglist, WritesFixedPointTablesAndRefusesStrictlyWhatItWasNotMadeFor)
{
    const std::string cos64_q15 = expected_q_table("cos64.txt", 15);
    const std::string sin64_q15 = expected_q_table("sin64.txt", 15);
    const std::string cos64_q31 = expected_q_table("cos64.txt", 31);
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const std::string NOT_ADVISED = "Error: the FFT length 128 is not a power of four from 64 to 16384\n";
    // The tables at 8 as arrays of a name.
    auto cos8 = [](const std::string& name) {
        return "/* triglist: cosine table, FFT length 8 */\nstatic const double " + name + "[6] = {\n"
               "    1.0000000000000000e+000, 1.0000000000000000e+000, 1.0000000000000000e+000, "
               "7.0710678118654757e-001,\n    -7.0710678118654746e-001, 6.1232339957367660e-017,\n};\n";
    };
    auto sin8 = [](const std::string& name) {
        return "/* triglist: sine table, FFT length 8 */\nstatic const double " + name + "[6] = {\n"
               "    0.0000000000000000e+000, 0.0000000000000000e+000, 0.0000000000000000e+000, "
               "7.0710678118654746e-001,\n    7.0710678118654757e-001, 1.0000000000000000e+000,\n};\n";
    };
    // The same as GNU-assembler data, each double's bits.
    auto gas8 = [](const std::string& comment, const std::string& name, const std::string& values) {
        return "/* " + comment + " */\n\t.section\t.rodata,\"a\",%progbits\n\t.balign\t8\n\t.global\t" + name +
               "\n\t.type\t" + name + ", \"object\"\n" + name + ":\n" + values + "\t.size\t" + name + ", . - " + name +
               "\n\t.section\t.note.GNU-stack,\"\",%progbits\n";
    };
    const std::string COS8_BITS = "\t.8byte\t0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000, "
                                  "0x3FE6A09E667F3BCD, 0xBFE6A09E667F3BCC, 0x3C91A62633145C07\n";
    const std::string SIN8_BITS = "\t.8byte\t0x0000000000000000, 0x0000000000000000, 0x0000000000000000, "
                                  "0x3FE6A09E667F3BCC, 0x3FE6A09E667F3BCD, 0x3FF0000000000000\n";
    const Case cases[] = {
        {"Q15 at 64", {}, "", "", "", 0, {{"c", cos64_q15}, {"s", sin64_q15}}, {}, args({"--format=q15", "64", "c", "s"})},
        {"Q31 at 64", {}, "", "", "", 0, {{"c", cos64_q31}}, {}, args({"--format=q31", "64", "c", "s"})},
        {"Q15 in the dialogue", {}, "64 c s\n", ASKED + THINKING + DONE, "", 0, {{"c", cos64_q15}, {"s", sin64_q15}},
         {}, args({"--format=q15"})},
        {"strict at 64", {}, "", "", "", 0, {{"c", expected_table("cos64.txt")}}, {}, args({"--strict", "64", "c", "s"})},
        {"strict at 128", {}, "", "", NOT_ADVISED, 1, {}, {"c", "s"}, args({"--strict", "128", "c", "s"})},
        {"strict at 128, in the dialogue", {}, "128 c s\n", START, NOT_ADVISED, 1, {}, {"c", "s"}, args({"--strict"})},
        {"strict at 16", {}, "", "", "Error: the FFT length 16 is not a power of four from 64 to 16384\n", 1, {},
         {"c"}, args({"--strict", "16", "c", "s"})},
        {"C arrays of doubles at 8", {}, "", "", length_warning("8"), 0, {{"cos8.h", cos8("cos8")}, {"sin8.h", sin8("sin8")}}, {},
         args({"--c-array", "8", "cos8.h", "sin8.h"})},
        // The names of <math.h> are taken: each gets a "_".
        {"C arrays named cos.h and sin.h", {}, "", "", length_warning("8"), 0, {{"cos.h", cos8("cos_")}, {"sin.h", sin8("sin_")}}, {},
         args({"--c-array", "8", "cos.h", "sin.h"})},
        {"a check of C arrays named cos.h and sin.h", {{"cos.h", cos8("cos_")}, {"sin.h", sin8("sin_")}}, "", "",
         length_warning("8"),
         0, {}, {}, args({"--check", "--c-array", "8", "cos.h", "sin.h"})},
        // Nothing left of either name but what an "x" stands for, and the
        // second takes "_2".
        {"GNU-assembler data named .a and .b", {}, "", "", length_warning("8"), 0,
         {{".a", gas8("triglist: cosine table, FFT length 8", "x", COS8_BITS)},
          {".b", gas8("triglist: sine table, FFT length 8", "x_2", SIN8_BITS)}},
         {}, args({"--asm=gas", "8", ".a", ".b"})},
        {"C arrays of Q31 at 8", {}, "", "", length_warning("8"), 0,
         {{"c.h", "/* triglist: cosine table, FFT length 8 */\n#include <stdint.h>\nstatic const int32_t c[6] = {\n"
                  "    2147483647, 2147483647, 2147483647, 1518500250,\n    -1518500250, 0,\n};\n"}},
         {}, args({"--c-array", "--format=q31", "8", "c.h", "s.h"})},
        {"an empty table", {}, "", "", length_warning("2") + "Error: c.h cannot be a C array\n", 1, {}, {"c.h", "s.h"},
         args({"--c-array", "2", "c.h", "s.h"})},
    };
    for (const Case& c : cases)
        run_case(c);
}

// A length below 4 has no positions: empty tables in every format, as in the
// default lines, and a C array of an empty table is refused, leaving nothing.
TEST(Triglist, GivesEmptyTablesBelowLengthFourInEveryFormat)
{
    auto args = [](std::vector<std::string> arguments) { return RunConditions{.arguments = arguments}; };
    const std::string NOT_AN_ARRAY = "Error: c.h cannot be a C array\n";
    const Case cases[] = {
        {"Q15 at -64", {}, "", "", length_warning("-64"), 0, {{"c", ""}, {"s", ""}}, {}, args({"--format=q15", "-64", "c", "s"})},
        {"Q31 at -32768", {}, "", "", length_warning("-32768"), 0, {{"c", ""}, {"s", ""}}, {}, args({"--format=q31", "-32768", "c", "s"})},
        {"Q1 at -4", {}, "", "", length_warning("-4"), 0, {{"c", ""}, {"s", ""}}, {}, args({"--format=q1", "-4", "c", "s"})},
        {"a C array at -4", {}, "", "", length_warning("-4") + NOT_AN_ARRAY, 1, {}, {"c.h", "s.h"}, args({"--c-array", "-4", "c.h", "s.h"})},
        {"a C array of Q15 at -64", {}, "", "", length_warning("-64") + NOT_AN_ARRAY, 1, {}, {"c.h", "s.h"},
         args({"--c-array", "--format=q15", "-64", "c.h", "s.h"})},
        {"a check of Q15 at -64", {{"c", ""}, {"s", ""}}, "", "", length_warning("-64"), 0, {{"c", ""}, {"s", ""}}, {},
         args({"--check", "--format=q15", "-64", "c", "s"})},
        {"a check of a C array at -64", {{"c.h", "x"}, {"s.h", "y"}}, "", "", length_warning("-64") + NOT_AN_ARRAY, 1,
         {{"c.h", "x"}, {"s.h", "y"}}, {}, args({"--check", "--c-array", "-64", "c.h", "s.h"})},
    };
    for (Case c : cases) {
        c.whole_folder = true;
        run_case(c);
    }
}

// The forms of the toolchains, to the byte, and the natural order.
TEST(Triglist, WritesTheFormsOfTheToolchainsAndTheNaturalOrder)
{
    auto args = [](std::vector<std::string> options, std::string length = "16") {
        for (std::string answer : {length, std::string("c"), std::string("s")})
            options.push_back(answer);
        return RunConditions{.arguments = options};
    };
    const std::string GAS_HEAD = "\t.section\t.rodata,\"a\",%progbits\n\t.balign\t2\n\t.global\tc\n"
                                 "\t.type\tc, \"object\"\nc:\n";
    const std::string GAS_TAIL = "\t.size\tc, . - c\n\t.section\t.note.GNU-stack,\"\",%progbits\n";
    const std::string ONE = " 1.00000000000000e+000\r\n";
    const std::string MINUS_ONE = "-1.00000000000000e+000\r\n";
    const std::string ZERO = " 0.00000000000000e+000\r\n";
    const std::string NOT_NATURAL = "Error: the FFT length %d is not a power of two from 2 to 16384\n";
    auto not_natural = [&](int length) {
        std::string message = NOT_NATURAL;
        message.replace(message.find("%d"), 2, std::to_string(length));
        return message;
    };
    const Case cases[] = {
        {"dc directives of Q15", {}, "", "", length_warning("16"), 0,
         {{"c", "; triglist: cosine table, FFT length 16\n"
                "\tdc\t$7FFF,$7FFF,$7FFF,$5A82,$A57E,$0000,$7642,$30FC\n"
                "\tdc\t$5A82,$30FC,$89BE,$A57E\n"}},
         {}, args({"--format=q15", "--asm=dc"})},
        {"GNU-assembler Q15", {}, "", "", length_warning("16"), 0,
         {{"c", "/* triglist: cosine table, FFT length 16 */\n" + GAS_HEAD +
                    "\t.2byte\t0x7FFF, 0x7FFF, 0x7FFF, 0x5A82, 0xA57E, 0x0000, 0x7642, 0x30FC\n"
                    "\t.2byte\t0x5A82, 0x30FC, 0x89BE, 0xA57E\n" + GAS_TAIL}},
         {}, args({"--format=q15", "--asm=gas"})},
        {"an empty table as dc directives", {}, "", "", length_warning("2"), 0,
         {{"c", "; triglist: cosine table, FFT length 2\n"}, {"s", "; triglist: sine table, FFT length 2\n"}},
         {}, args({"--format=q15", "--asm=dc"}, "2")},
        {"Q15 lines in hex", {}, "", "", length_warning("8"), 0,
         {{"c", "0x7FFF\r\n0x7FFF\r\n0x7FFF\r\n0x5A82\r\n0xA57E\r\n0x0000\r\n"}}, {},
         args({"--format=q15", "--hex"}, "8")},
        {"natural order at 4", {}, "", "", "", 0, {{"c", ONE + ZERO + MINUS_ONE + ZERO}, {"s", ZERO + ONE + ZERO + MINUS_ONE}},
         {}, args({"--layout=natural"}, "4")},
        {"natural order at 2", {}, "", "", "", 0, {{"c", ONE + MINUS_ONE}, {"s", ZERO + ZERO}}, {},
         args({"--layout=natural"}, "2")},
        {"natural order in Q15, the quarter turn exact", {}, "", "", "", 0,
         {{"c", " 32767\r\n 23170\r\n     0\r\n-23170\r\n-32768\r\n-23170\r\n     0\r\n 23170\r\n"},
          {"s", "     0\r\n 23170\r\n 32767\r\n 23170\r\n     0\r\n-23170\r\n-32768\r\n-23170\r\n"}},
         {}, args({"--layout=natural", "--format=q15"}, "8")},
        {"natural order as a C array of floats", {}, "", "", "", 0,
         {{"c", "/* triglist: cosine table in natural order, FFT length 4 */\nstatic const float c[4] = {\n"
                "    1.00000000e+000f, 0.00000000e+000f, -1.00000000e+000f, 0.00000000e+000f,\n};\n"}},
         {}, args({"--layout=natural", "--format=float", "--c-array"}, "4")},
        {"the default layout by name", {}, "", "", "", 0, {{"c", expected_table("cos64.txt")}}, {},
         args({"--layout=radix-4"}, "64")},
        {"natural order, strict, at 128", {}, "", "", "", 0, {}, {}, args({"--layout=natural", "--strict"}, "128")},
        {"natural order at 6", {}, "", "", not_natural(6), 1, {}, {"c", "s"}, args({"--layout=natural"}, "6")},
        {"natural order at 1", {}, "", "", not_natural(1), 1, {}, {"c", "s"}, args({"--layout=natural"}, "1")},
        {"natural order at -4", {}, "", "", not_natural(-4), 1, {}, {"c", "s"}, args({"--layout=natural"}, "-4")},
        {"natural order at 32768", {}, "", "", "Error: the FFT length must be from -32768 to 32767\n", 1, {},
         {"c", "s"}, args({"--layout=natural"}, "32768")},
        {"natural order at 32767", {}, "", "", not_natural(32767), 1, {}, {"c", "s"}, args({"--layout=natural"}, "32767")},
        {"natural order in the dialogue", {}, "6 c s\n", START, not_natural(6), 1, {}, {"c", "s"},
         {.arguments = {"--layout=natural"}}},
    };
    for (Case c : cases) {
        c.whole_folder = c.status != 0;
        run_case(c);
    }
    const std::vector<std::vector<std::string>> refused = {
        {"--layout=bit-reversed"}, {"--layout="}, {"--half"}, {"--shift=1"}, {"--asm=dc"},
        {"--format=q15", "--hex", "--asm=dc"}, {"--align=2"}, {"--c-attribute=x"},
    };
    for (const auto& options : refused)
        run_case({"refused", {}, "", "", USAGE, 2, {}, {"c", "s"}, args(options)});
}

TEST(Triglist, SurvivesHostileInput)
{
    const std::string long_answer(10000, 'a');
    const Case cases[] = {
        {"a length answer of 10,000 digits", {}, std::string(10000, '6') + " c s\n", START,
         "Error: the FFT length must be from -32768 to 32767\n", 1, {}, {"c"}},
        {"a Cosine name of 10,000 characters", {}, "64 " + long_answer + " s\n", START + COSINE_PROMPT,
         "Error opening " + long_answer + "\n", 1, {}, {"s"}},
        {"a Sine name of 10,000 characters", {}, "64 c " + long_answer + "\n", ASKED,
         "Error opening " + long_answer + "\n", 1, {}, {"c"}},
        // A name with a zero byte names no file: the system would see
        // another name.
        {"a Cosine name with a zero byte", {}, std::string("64 c\0x s\n", 10), START + COSINE_PROMPT,
         "Error opening c\n", 1, {}, {"c", "s"}},
        {"a Sine name with a zero byte", {}, std::string("64 c s\0x\n", 10), ASKED, "Error opening s\n", 1,
         {}, {"c", "s"}},
        {"a directory as the Cosine table", SUB, "64 sub s\n", START + COSINE_PROMPT, "Error opening sub\n", 1, {},
         {"s"}},
        {"a directory as the Sine table", SUB, "64 c sub\n", ASKED, "Error opening sub\n", 1, {}, {"c"}},
    };
    for (const Case& c : cases)
        run_case(c);
}

#ifndef COEF_SANITIZE
TEST(Triglist, ReportsMemoryThatRunsOut)
{
    // The sanitizers' own allocators stand in the way of both ways to run
    // out (see the same test of xfercoef).  A writer holds a block of the
    // table's size, up to 64 KiB: at 64, 48 lines of 24 bytes.
    const std::string OUT_OF_MEMORY = "Error: out of memory\n";
    const std::string DYNAMIC = TRIGLIST_DYNAMIC_PATH;
    const Case cases[] = {
        {"the Cosine table's writer", {}, "64 c s\n", START + COSINE_PROMPT, OUT_OF_MEMORY, 1, {}, {"c"},
         {.failing_sizes = "1152-1407", .program = DYNAMIC}, NATIVE_ONLY},
        {"the Cosine table's writer at 16384, a 64 KiB block", {}, "16384 c s\n", START + COSINE_PROMPT,
         OUT_OF_MEMORY, 1, {}, {"c"}, {.failing_sizes = "65536-66560", .program = DYNAMIC}, NATIVE_ONLY},
        {"a name longer than the memory there is", {}, "64 " + std::string((24 << 20) + 1, 'n') + "\n",
         START + COSINE_PROMPT, OUT_OF_MEMORY, 1, {}, {}, {.memory_limit = 32 << 20}, NATIVE_ONLY},
    };
    for (const Case& c : cases)
        run_case(c);
}
#endif

TEST(Triglist, WritesTheBytesOfTheNativeBuild)
{
    // A cross build's tables, byte for byte those of the native build.
    if (test_platform() == "native")
        GTEST_SKIP() << "compares a cross build's tables with this build's";
    for (int length : {16384, 32767, 1025, 100, 66}) {
        SCOPED_TRACE(length);
        EndToEndRecord record("length " + std::to_string(length) + " as the native build");
        expect_native_bytes(TRIGLIST_PATH, program(), {}, std::to_string(length) + " c s\n", {"c", "s"});
    }
}

TEST(Triglist, ShowsEachPromptBeforeWaitingForItsAnswer)
{
    EndToEndRecord record("each prompt before its answer");
    ScratchDir dir;
    ProgramResult result = program_run_dialogue(
        program(), dir.path,
        {{START, "64\n"}, {START + COSINE_PROMPT, "cos64\n"}, {ASKED, "sin64\n"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, ASKED + THINKING + DONE);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(file_read(dir / "cos64"), expected_table("cos64.txt"));
    EXPECT_EQ(file_read(dir / "sin64"), expected_table("sin64.txt"));
}

}  // namespace
