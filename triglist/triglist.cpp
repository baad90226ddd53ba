// SPDX-License-Identifier: MIT
// TRIGLIST: writes the Cosine table and the Sine table of QUADBFLY.ASM for
// an FFT length that the user answers.  The banner's statements about valid
// lengths are shown, and a length against them warned of, not enforced:
// every length but 0 in the count range is computed as it comes.  Only the
// dialogue and the console print and end the program.

#include <cstdio>
#include <cstring>
#include <string>

#include "coef_file.h"
#include "console.h"
#include "count.h"
#include "trig.h"
#include "natural_tables.h"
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

// --layout=LAYOUT, triglist's own option: radix-4 (the default) or natural.
static const char* layout_option = nullptr;

// Whether the tables are in natural order, as --layout says (checked before
// anything is opened).
static bool natural_layout()
{
    if (layout_option == nullptr || std::strcmp(layout_option, "radix-4") == 0)
        return false;
    if (std::strcmp(layout_option, "natural") != 0)
        console_fail_usage();
    return true;
}

// Whether the length is a power of four from 64 to MAX_FFT_LENGTH, as the
// banner advises.
static bool advised_length(int length)
{
    for (int n = 64; n <= MAX_FFT_LENGTH; n *= 4)
        if (length == n)
            return true;
    return false;
}

static int ask_length(const ConsoleInputOptions& input, bool natural)
{
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "\n Enter the FFT length (max %d): ", MAX_FFT_LENGTH);
    long long length = console_ask_number(prompt, "Error: the FFT length must be a whole number\n");
    if (length < COUNT_MIN || length > COUNT_MAX)
        console_fail("Error: the FFT length must be from %d to %d\n", COUNT_MIN, COUNT_MAX);
    // The angle step divides by the length.
    if (length == 0)
        console_fail("Error: the FFT length must not be 0\n");
    // The natural tables' rule is an error in any case; --strict adds none.
    if (natural && !natural_length(static_cast<int>(length)))
        console_fail("Error: the FFT length %lld is not a power of two from 2 to %d\n", length, MAX_FFT_LENGTH);
    // QUADBFLY.ASM takes no other length: --strict refuses it, and otherwise
    // the tables are computed as asked, with a word on the error stream.
    if (!natural && !advised_length(static_cast<int>(length))) {
        if (input.strict)
            console_fail("Error: the FFT length %lld is not a power of four from 64 to %d\n", length, MAX_FFT_LENGTH);
        std::fprintf(stderr, "Warning: the FFT length %lld is not a power of four from 64 to %d\n", length,
                     MAX_FFT_LENGTH);
    }
    return static_cast<int>(length);
}

static const ConsoleOption OPTIONS[] = {
    {"layout", true, &layout_option},
};

static const ConsoleProgram PROGRAM = {
    "usage: triglist [OPTIONS] [LENGTH COSINE SINE]",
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
    "  --version        show the version\n",
    "triglist " COEF_VERSION,
    3,
    OPTIONS,
    sizeof OPTIONS / sizeof OPTIONS[0],
};

int main(int argc, char** argv)
{
    console_start(argc, argv, PROGRAM);
    const ConsoleOutputOptions options = console_output_options();
    const ConsoleInputOptions input = console_input_options();
    const bool natural = natural_layout();
    const ConsoleStreams streams = console_kept_streams();
    // atan(1.0)*4.0 with a correctly rounded atan: the double nearest pi.
    double pi = TRIG_PI;
    show_banner();

    int length = ask_length(input, natural);
    std::size_t lines = natural ? static_cast<std::size_t>(length) : twiddle_table_lines(length);

    // Each table is opened as soon as its name is answered (it exists from
    // here on; both are put in place when the run has succeeded).
    ConsoleOutput cosine_table;
    console_open_output("\n Name of Cosine table to be created: ", streams.row, 3, options, lines, &cosine_table);
    // Two writers on one file would interleave into a corrupted table: the
    // Sine table may not be the Cosine table's file under any name.
    const CoefKeptFile for_sine[4] = {
        {coef_writer_file(cosine_table.file), "Error: the Cosine table and the Sine table must be different files\n"},
        streams.row[0],
        streams.row[1],
        streams.row[2],
    };
    ConsoleOutput sine_table;
    console_open_output(" Name of Sine table to be created: ", for_sine, 4, options, lines, &sine_table);

    if (length <= THINKING_HARD_ABOVE)
        console_show("\n\n\t    Thinking . . .");
    else
        console_show("\n\n\t    Thinking hard . . .");

    // Each table goes out in runs as it is computed, in any form.
    const std::string order = natural ? " in natural order" : "";
    const std::string cosine_comment = "triglist: cosine table" + order + ", FFT length " + std::to_string(length);
    const std::string sine_comment = "triglist: sine table" + order + ", FFT length " + std::to_string(length);
    console_begin_table(&cosine_table, nullptr, cosine_comment.c_str(), lines, options);
    console_begin_table(&sine_table, &cosine_table, sine_comment.c_str(), lines, options);
    TwiddleTablesResult written = natural ? write_natural_tables(length, &cosine_table.table, &sine_table.table)
                                          : write_twiddle_tables(length, pi, &cosine_table.table, &sine_table.table);
    switch (written) {
    case TWIDDLE_TABLES_WRITTEN:
        break;
    case TWIDDLE_TABLES_TRIG_FAILED:
        console_fail_internal_check("a cosine or sine");
    case TWIDDLE_TABLES_BAD_LENGTH:
        console_fail_internal_check("the FFT length");
    }

    // Checking, both tables are compared, and the run ends with status 1
    // when either differs.
    bool same = console_close_output(&cosine_table, options);
    same = console_close_output(&sine_table, options) && same;

    console_show("\n    Done!\n\n");
    int status = console_finish();
    return same ? status : 1;
}
