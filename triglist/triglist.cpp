// SPDX-License-Identifier: MIT
// TRIGLIST: writes the Cosine table and the Sine table of QUADBFLY.ASM for
// an FFT length that the user answers.  The banner's statements about valid
// lengths are shown, not enforced: every length but 0 in the count range is
// computed as it comes.  Only the dialogue and the console print and end
// the program.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "coef_file.h"
#include "console.h"
#include "count.h"
#include "trig.h"
#include "twiddle_tables.h"

// Above this length the dialogue says it thinks hard.
static constexpr int THINKING_HARD_ABOVE = 1024;

static void show_banner()
{
    console_clear_screen();
    console_show("\n\t \t\t    TRIGLIST \n");
    console_show("\t Cosine and Sine Table generator for QUADBFLY.ASM \n");
    console_show("\nThis program generates the cosine and sine tables for the fast\n");
    console_show("FFT program QUADBFLY.ASM on the TESSARO-7.  The length of the FFTs\n");
    console_show("can be any power of four equal or greater than 64.  This program is\n");
    console_show("configured to generate tables for FFTs as long as %d.\n\n", MAX_FFT_LENGTH);
}

// The options of the run, checked before anything is opened.
using RunOptions = ConsoleOutputOptions;

// Whether the length is a power of four from 64 to MAX_FFT_LENGTH, as the
// banner advises.
static bool advised_length(int length)
{
    for (int n = 64; n <= MAX_FFT_LENGTH; n *= 4)
        if (length == n)
            return true;
    return false;
}

static int ask_length(const RunOptions& options)
{
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "\n Enter the FFT length (max %d): ", MAX_FFT_LENGTH);
    long long length = console_ask_number(prompt, "Error: the FFT length must be a whole number\n");
    if (length < COUNT_MIN || length > COUNT_MAX)
        console_fail("Error: the FFT length must be from %d to %d\n", COUNT_MIN, COUNT_MAX);
    // The angle step divides by the length.
    if (length == 0)
        console_fail("Error: the FFT length must not be 0\n");
    if (options.strict && !advised_length(static_cast<int>(length)))
        console_fail("Error: the FFT length %lld is not a power of four from 64 to %d\n", length, MAX_FFT_LENGTH);
    return static_cast<int>(length);
}

// Asks for a table's name and opens the table at once (it exists from
// here on; both are put in place when the run has succeeded), refusing the
// kept files: each with the message that refuses it, in the order they are
// checked.
static CoefWriter* create_table(const char* prompt, std::string* name, const CoefKeptFile* kept, int kept_count,
                                bool check)
{
    console_ask_name(prompt, name);
    CoefWriter* table = nullptr;
    const CoefKeptFile* refused = nullptr;
    CoefOpenResult opened = check ? coef_open_check(name->c_str(), kept, kept_count, &table, &refused)
                                  : coef_create(name->c_str(), kept, kept_count, &table, &refused);
    switch (opened) {
    case COEF_OPENED:
        break;
    case COEF_OPEN_PROTECTED:
        console_fail(refused->message, name->c_str());
    case COEF_OPEN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    case COEF_OPEN_FAILED:
        console_fail("Error opening %s\n", name->c_str());
    }
    return table;
}

static const ConsoleOption OPTIONS[] = {
    {"format", true},
    {"c-array", false},
    {"check", false},
    {"tolerance", true},
    {"strict", false},
};

static const ConsoleProgram PROGRAM = {
    "usage: triglist [OPTIONS] [LENGTH COSINE SINE]",
    "Writes the cosine table (COSINE) and the sine table (SINE) that the radix-4 FFT\n"
    "program QUADBFLY.ASM needs for an FFT of LENGTH points: for each butterfly\n"
    "position, in bit-reversed order, three cosines and three sines.  Without\n"
    "arguments it asks for each of these in turn.\n"
    "Options:\n"
    "  --format=FORMAT  text (the default) or qN, N from 1 to 31: each value as a\n"
    "                   fixed-point integer of Q N (q15, q23, q31), exactly rounded\n"
    "  --c-array        each table as a C array to #include, of doubles or integers\n"
    "  --check          compare each table's existing file with what would be\n"
    "                   written, instead of writing: status 1 when one differs\n"
    "  --tolerance=T    with --check: each line may differ by T times the largest\n"
    "                   value of its table\n"
    "  --strict         a length that is not a power of four from 64 to 16384 is\n"
    "                   an error\n"
    "  --help           show this text\n"
    "  --version        show the version\n",
    "triglist " COEF_VERSION,
    3,
    OPTIONS,
    sizeof OPTIONS / sizeof OPTIONS[0],
};

// One table in a layout other than the default lines: Q lines, or a C array.
static void write_table(CoefWriter* table, const std::string& name, const char* what, int length,
                        const RunOptions& options, const double* values, const std::int32_t* q)
{
    std::size_t lines = length > 0 ? 3 * static_cast<std::size_t>(length / 4) : 0;
    if (!options.c_array) {
        coef_write_q_lines(table, q, lines, options.q_bits);
        return;
    }
    std::string comment = "triglist: " + std::string(what) + ", FFT length " + std::to_string(length);
    CoefCArray array = {comment.c_str(), name.c_str(), options.q_bits, values, 1, q, lines};
    if (!coef_c_array_possible(array))
        console_fail("Error: %s cannot be a C array\n", name.c_str());
    coef_write_c_array(table, array);
}

// The tables computed whole (angles, cosines and sines of each line),
// written as the options say: Q integers, a C array, or both.
static TwiddleTablesResult write_tables_in_memory(int length, const RunOptions& options, const double* angles,
                                                  const double* cosines, const double* sines, CoefWriter* cosine_table,
                                                  const std::string& cosine_name, CoefWriter* sine_table,
                                                  const std::string& sine_name)
{
    std::size_t lines = length > 0 ? 3 * static_cast<std::size_t>(length / 4) : 0;
    std::vector<std::int32_t> cosine_q, sine_q;
    if (options.q_bits > 0) {
        cosine_q.resize(lines);
        sine_q.resize(lines);
        if (!twiddle_q_tables(angles, cosines, sines, lines, options.q_bits, cosine_q.data(), sine_q.data()))
            return TWIDDLE_TABLES_TRIG_FAILED;
    }
    write_table(cosine_table, cosine_name, "cosine table", length, options, cosines, cosine_q.data());
    write_table(sine_table, sine_name, "sine table", length, options, sines, sine_q.data());
    return TWIDDLE_TABLES_WRITTEN;
}

int main(int argc, char** argv)
{
    console_start(argc, argv, PROGRAM);
    const RunOptions options = console_output_options();
    const ConsoleStreams streams = console_kept_streams();
    // atan(1.0)*4.0 with a correctly rounded atan: the double nearest pi.
    double pi = TRIG_PI;
    show_banner();

    int length = ask_length(options);

    std::string cosine_name;
    std::string sine_name;
    CoefWriter* cosine_table = create_table("\n Name of Cosine table to be created: ", &cosine_name, streams.row, 3,
                                         options.check);
    // Two writers on one file would interleave into a corrupted table: the
    // Sine table may not be the Cosine table's file under any name.
    const CoefKeptFile for_sine[4] = {
        {coef_writer_file(cosine_table), "Error: the Cosine table and the Sine table must be different files\n"},
        streams.row[0],
        streams.row[1],
        streams.row[2],
    };
    CoefWriter* sine_table =
        create_table(" Name of Sine table to be created: ", &sine_name, for_sine, 4, options.check);

    if (length <= THINKING_HARD_ABOVE)
        console_show("\n\n\t    Thinking . . .");
    else
        console_show("\n\n\t    Thinking hard . . .");

    // The default lines go out in runs as they are computed; every other
    // layout, and a check within a tolerance, takes the tables whole.
    std::size_t lines = length > 0 ? 3 * static_cast<std::size_t>(length / 4) : 0;
    bool in_memory = options.q_bits != 0 || options.c_array || options.tolerance >= 0.0;
    std::vector<double> angles(in_memory ? lines : 0), cosines(angles.size()), sines(angles.size());
    TwiddleTablesResult result = in_memory
                                     ? compute_twiddle_tables(length, pi, angles.data(), cosines.data(), sines.data())
                                     : write_twiddle_tables(length, pi, cosine_table, sine_table);
    if (result == TWIDDLE_TABLES_WRITTEN && in_memory && options.tolerance < 0.0)
        result = write_tables_in_memory(length, options, angles.data(), cosines.data(), sines.data(), cosine_table,
                                        cosine_name, sine_table, sine_name);
    switch (result) {
    case TWIDDLE_TABLES_WRITTEN:
        break;
    case TWIDDLE_TABLES_TRIG_FAILED:
        console_fail_internal_check("a cosine or sine");
    case TWIDDLE_TABLES_BAD_LENGTH:
        console_fail_internal_check("the FFT length");
    }

    // Checking, both tables are compared, and the run ends with status 1
    // when either differs.
    bool same = true;
    if (options.tolerance >= 0.0) {
        same = console_report_within(cosine_name.c_str(),
                                     coef_check_within(cosine_name.c_str(), cosines.data(), 1, lines, options.tolerance),
                                     options.tolerance);
        same = console_report_within(sine_name.c_str(),
                                     coef_check_within(sine_name.c_str(), sines.data(), 1, lines, options.tolerance),
                                     options.tolerance) &&
               same;
        coef_discard_check(cosine_table);
        coef_discard_check(sine_table);
    } else if (options.check) {
        same = console_report_check(cosine_name.c_str(), coef_close_check(cosine_table));
        same = console_report_check(sine_name.c_str(), coef_close_check(sine_table)) && same;
    } else {
        if (!coef_close_writer(cosine_table))
            console_fail("Error writing %s\n", cosine_name.c_str());
        if (!coef_close_writer(sine_table))
            console_fail("Error writing %s\n", sine_name.c_str());
    }

    console_show("\n    Done!\n\n");
    int status = console_finish();
    return same ? status : 1;
}
