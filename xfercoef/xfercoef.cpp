// SPDX-License-Identifier: MIT
// XFERCOEF: turns the taps of an FIR filter into the transfer-function
// coefficients of BLKCONV.ASM.  It asks for the tap file, the FFT size and
// two output names, zero-pads the taps to the FFT size, transforms them in
// place and writes the real and the imaginary parts to the two files.
//
// Only the dialogue and the console print and end the program.  Every
// failure writes one message and ends with status 1 (a wrong command line
// with status 2), and leaves both output files as they were: they are put in place together at the end of a run
// that succeeded.  The texts are the program's own, to the
// byte, oddities included: users and their scripts rely on them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "code_placement.h"
#include "coef_file.h"
#include "console.h"
#include "count.h"
#include "radix2_fft.h"
#include "tap_file.h"

static void show_banner()
{
    console_clear_screen();
    console_show("______Transfer Function Coefficient Generator for BLKCONV.ASM_____\n");
    console_show("This program converts regular FIR tap coefficients into coeff.\n");
    console_show("for BLKCONV.ASM.  After querying for the size of the FFTs to be \n");
    console_show("done in BLKCONV.ASM, this program reads the FIR coefficients from\n");
    console_show("a file, adds zeros to pad them to the FFT length, performs a\n");
    console_show("FFT on them and saves the real and imaginary results in files.\n");
    console_show("\nVersion 1.0, 9-JUN-91");
    console_show("\n");
    console_show("_______________________________________________________________\n");
}

// The tap file; given as an argument, "-" is standard input (at the
// prompts standard input carries the answers, and "-" is a name).
static CoefReader* open_tap_file(const std::string& tap_name)
{
    CoefReader* tap_file = nullptr;
    bool standard_input = console_answers_are_arguments() && tap_name == "-";
    switch (standard_input ? coef_open_standard_input(&tap_file) : coef_open(tap_name.c_str(), &tap_file)) {
    case COEF_OPENED:
        return tap_file;
    case COEF_OPEN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    default:
        console_fail("Error opening %s\n", tap_name.c_str());
    }
}

// xfercoef's own options: --shift=S, with a Q format only; --half, the
// bins of a real filter's half spectrum alone; --taps=lines (the default)
// or --taps=csv, how the tap file is read.
static const char* shift_option = nullptr;
static const char* half_option = nullptr;
static const char* taps_option = nullptr;

// Whether the tap file is read as csv, as --taps says (checked before
// anything is opened).
static bool csv_taps()
{
    if (taps_option == nullptr || std::strcmp(taps_option, "lines") == 0)
        return false;
    if (std::strcmp(taps_option, "csv") != 0)
        console_fail_usage();
    return true;
}

// The taps, kept from the one pass over the tap file.
static double taps_read[MAX_TAP_COUNT];

// The output options of both programs, and the shift, checked before
// anything is opened.
static ConsoleOutputOptions read_options()
{
    ConsoleOutputOptions options = console_output_options();
    if (shift_option != nullptr) {
        // With a Q format only: decimal digits, no sign, 0 .. 62.
        if (options.form.q_bits == 0 || !coef_parse_small_number(shift_option, COEF_MAX_SHIFT, &options.form.shift))
            console_fail_usage();
    }
    return options;
}

// The one pass over the tap file, which keeps the taps, with a message for
// every way it can fail.  Text after a number, which the lines reading
// ignores, is said of its first line; the run goes on.
static int read_taps(CoefReader* tap_file, const std::string& tap_name, bool strict, bool csv)
{
    TapCount count;
    if (csv)
        tap_file_read_csv(tap_file, &count, taps_read);
    else
        tap_file_read_lines(tap_file, &count, taps_read, strict);
    if (count.text_after_line_number != 0) {
        std::fprintf(stderr, "Warning: text after the number in %s is ignored\n", tap_name.c_str());
        std::fprintf(stderr, "       line %d:%s\n", count.text_after_line_number, count.text_after_line);
    }
    switch (count.status) {
    case TAP_FILE_OK:
        return count.tap_count;
    case TAP_FILE_READ_ERROR:
        console_fail("Error reading %s\n", tap_name.c_str());
    case TAP_FILE_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    case TAP_FILE_TOO_LONG:
        console_fail("Error: %s has more than %d lines\n", tap_name.c_str(), MAX_TAP_COUNT);
    case TAP_FILE_TOO_MANY_TAPS:
        console_fail("Error: file has more than %d taps\n", MAX_TAP_COUNT);
    case TAP_FILE_NOT_A_NUMBER:
        std::fprintf(stderr, "Error: floating point number not found in %s\n", tap_name.c_str());
        break;
    case TAP_FILE_OUT_OF_RANGE:
        std::fprintf(stderr, "Error: floating point number out of range in %s\n", tap_name.c_str());
        break;
    case TAP_FILE_TEXT_AFTER_NUMBER:
        std::fprintf(stderr, "Error: text after the number in %s\n", tap_name.c_str());
        break;
    case TAP_FILE_LINE_TOO_LONG:
        std::fprintf(stderr, "Error: line longer than %d characters in %s\n", COEF_LINE_MAX, tap_name.c_str());
        break;
    }
    console_fail("       line %d:%s\n", count.line_number, count.line);
}

// The files that an output may not be, each with the message that refuses
// it, in the order they are checked.
constexpr int KEPT_FILE_COUNT = 4;

// The entries that each output holds: every one, or with --half the bins 0
// to fft_size/2 (one for a size of 1).
static int written_entries(int fft_size)
{
    return half_option != nullptr ? fft_size / 2 + 1 : fft_size;
}

// The smallest shift from 0 to COEF_MAX_SHIFT that makes every value written
// of both parts fit a Q format (magnitude at most 1), or -1.
static int fitting_shift(const ComplexSample* data, int fft_size)
{
    double largest = 0.0;
    for (int i = 0; i < written_entries(fft_size); ++i)
        for (double v : {data[i].re, data[i].im}) {
            double magnitude = v < 0.0 ? -v : v;
            if (!(magnitude <= largest))
                largest = magnitude;  // NaN too, which no shift makes fit
        }
    // largest * 2^-shift <= 1 exactly when largest <= 2^shift.
    double limit = 1.0;
    for (int shift = 0; shift <= COEF_MAX_SHIFT; ++shift, limit *= 2.0)
        if (largest <= limit)
            return shift;
    return -1;
}

// A value that does not fit the Q format: its line (from 1) and the shift
// that would make every value fit, when there is one.
[[noreturn]] static void fail_not_fitting(const ConsoleOutput& output, const ComplexSample* data, int fft_size,
                                          const ConsoleOutputOptions& options)
{
    char rendered[COEF_LINE_BYTES + 1];
    coef_render_line(output.table.value, rendered);
    rendered[COEF_FIELD_WIDTH] = '\0';
    const char* text = rendered;
    while (*text == ' ')
        ++text;
    int line = static_cast<int>(output.table.line);
    int q_bits = options.form.q_bits;
    int shift = fitting_shift(data, fft_size);
    if (shift < 0)
        console_fail("Error: %s line %d: %s does not fit Q%d\n", output.name.c_str(), line, text, q_bits);
    console_fail("Error: %s line %d: %s does not fit Q%d (--shift=%d fits every value)\n", output.name.c_str(), line,
                 text, q_bits, shift);
}

// One part of the transform, as an output takes it.
struct Part {
    double ComplexSample::*member;
    const char* name;  // for a C array's comment: "real parts", "imaginary parts"
};
const Part REAL_PARTS = {&ComplexSample::re, "real parts"};
const Part IMAGINARY_PARTS = {&ComplexSample::im, "imaginary parts"};

// Writes one part of every entry to an output and closes it; checking, the
// result tells whether its file holds what would be written.  first: null
// for the real parts, the real parts' output for the imaginary parts.
COEF_HOT
static bool write_part(ConsoleOutput* output, const ConsoleOutput* first, const ComplexSample* data, int fft_size,
                       const Part& part, const ConsoleOutputOptions& options, const std::string& tap_name)
{
    int entries = written_entries(fft_size);
    const std::string points = half_option != nullptr ? "bins 0 to " + std::to_string(fft_size / 2) + " of " +
                                                             std::to_string(fft_size) + " points"
                                                       : std::to_string(fft_size) + " points";
    const std::string comment = "xfercoef: " + std::string(part.name) + ", " + points + ", taps from " +
                                coef_printable_base_name(tap_name.c_str());
    std::size_t count = static_cast<std::size_t>(entries);
    console_begin_table(output, first, comment.c_str(), count, options);
    // One part of every entry: every second double of the array.
    static_assert(sizeof(ComplexSample) == 2 * sizeof(double));
    CoefTableOutcome outcome = coef_table_add(&output->table, &(data->*part.member), count, 2, nullptr);
    if (outcome == COEF_TABLE_DOES_NOT_FIT)
        fail_not_fitting(*output, data, fft_size, options);
    if (outcome != COEF_TABLE_WRITTEN)
        console_fail_table(*output, outcome);
    return console_close_output(output, options);
}

static const ConsoleOption OPTIONS[] = {
    {"shift", true, &shift_option},
    {"half", false, &half_option},
    {"taps", true, &taps_option},
};

static const ConsoleProgram PROGRAM = {
    "usage: xfercoef [OPTIONS] [TAPFILE SIZE REAL IMAG]",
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
    "  --version        show the version\n",
    "xfercoef " COEF_VERSION,
    4,
    OPTIONS,
    sizeof OPTIONS / sizeof OPTIONS[0],
};

// Asks for the FFT size, which must exceed the tap count.
static int ask_size(int tap_count, const ConsoleInputOptions& input)
{
    long long size_answer = console_ask_number("\nEnter the size of the FFTs to be done: ",
                                               "Error: the FFT size must be a whole number\n");
    if (size_answer > COUNT_MAX)
        console_fail("Error: the FFT size must be at most %d\n", COUNT_MAX);
    // This message ends without a line end: the program's own text.
    if (size_answer <= tap_count)
        console_fail("Error: Number of Taps must be less than the FFT size");
    int fft_size = static_cast<int>(size_answer);
    // The transform covers the largest power of two in the size: the rest
    // keeps the taps as loaded, which is not the spectrum.  Said at once,
    // before anything else is shown; the run goes on as asked.
    // Nor is any of it a half spectrum.
    int stage_count = radix2_stage_count(fft_size);
    if (fft_size != 1 << stage_count && (input.strict || half_option != nullptr))
        console_fail("Error: the FFT size %d is not a power of two\n", fft_size);
    if (fft_size != 1 << stage_count)
        std::fprintf(stderr, "Warning: the FFT size %d is not a power of two; only the first %d points are transformed\n",
                     fft_size, 1 << stage_count);
    return fft_size;
}

// The data array of fft_size entries: the taps as read, then the padding;
// *storage is what to free.  Every entry is written before the
// butterflies read it (all-zero bits are +0.0 in every part): pages of
// zeros from calloc would fault twice, read and then written.  The array
// starts at the alignment that the transform wants.
static ComplexSample* load_taps(int tap_count, int fft_size, void** storage)
{
    std::size_t data_bytes = sizeof(ComplexSample) * static_cast<std::size_t>(fft_size);
    std::size_t storage_bytes = data_bytes + RADIX2_DATA_ALIGNMENT;
    *storage = std::malloc(storage_bytes);
    if (*storage == nullptr)
        console_fail_to_stdout("\nUnable to allocate complex data array\n");
    void* aligned = *storage;
    ComplexSample* data =
        static_cast<ComplexSample*>(std::align(RADIX2_DATA_ALIGNMENT, data_bytes, aligned, storage_bytes));
    for (int j = 0; j < tap_count; ++j)
        data[j] = ComplexSample{taps_read[j], 0.0};
    std::memset(data + tap_count, 0, sizeof(ComplexSample) * static_cast<std::size_t>(fft_size - tap_count));
    return data;
}

// The transform in place; entries from the largest power of two in the size
// on are not transformed and keep their taps.
static void transform(ComplexSample* data, int fft_size)
{
    switch (radix2_fft(data, radix2_stage_count(fft_size))) {
    case RADIX2_DONE:
        break;
    case RADIX2_NO_W_ARRAY:
        console_fail_to_stdout("\nUnable to allocate complex W array\n");
    case RADIX2_TRIG_FAILED:
        console_fail_internal_check("a cosine or sine");
    case RADIX2_BAD_STAGE_COUNT:
        console_fail_internal_check("the stage count");
    }
    // One transform a run: its W array is not needed again, and freed it
    // takes no room beside the writers' blocks.
    radix2_fft_release();
}

int main(int argc, char** argv)
{
    console_start(argc, argv, PROGRAM);
    const ConsoleOutputOptions options = read_options();
    const ConsoleInputOptions input = console_input_options();
    const bool csv = csv_taps();
    // The streams as the program found them, before it opened anything.
    const ConsoleStreams streams = console_kept_streams();
    show_banner();

    // "coeffiecients" is the program's own spelling.
    std::string tap_name;
    console_ask_name("\nEnter the name of the file of FIR coeffiecients: ", &tap_name);
    CoefReader* tap_file = open_tap_file(tap_name);
    const CoefKeptFile kept[KEPT_FILE_COUNT] = {
        {coef_reader_file(tap_file), "Error: %s is the tap file\n"},
        streams.row[0],
        streams.row[1],
        streams.row[2],
    };

    int tap_count = read_taps(tap_file, tap_name, input.strict, csv);
    coef_close_reader(tap_file);

    // The suggestion of three times the tap count is only shown; it need not
    // be a power of two, and it may exceed any size that can be answered.
    console_show("\n    %d FIR filter coefficients have been read in.", tap_count);
    console_show("\n    The suggested FFT size is %d points for %d taps.\n", 3 * tap_count, tap_count);

    int fft_size = ask_size(tap_count, input);
    void* storage = nullptr;
    ComplexSample* data = load_taps(tap_count, fft_size, &storage);
    transform(data, fft_size);

    // The real parts are written (aside) before the second name is asked,
    // as the dialogue always has; a file written in place is emptied only
    // once both names have passed their checks.
    // Checking, each file is compared where it would be written, and the
    // run ends with status 1 when either differs.
    bool same = true;
    ConsoleOutput real;
    console_open_output("\nEnter the output filename for real coefficients: ", kept, KEPT_FILE_COUNT, options,
                        static_cast<std::size_t>(written_entries(fft_size)), &real);
    bool real_waits = coef_writer_in_place(real.file);
    if (!real_waits)
        same = write_part(&real, nullptr, data, fft_size, REAL_PARTS, options, tap_name);
    ConsoleOutput imaginary;
    console_open_output("\nEnter the output filename for imaginary coefficients: ", kept, KEPT_FILE_COUNT, options,
                        static_cast<std::size_t>(written_entries(fft_size)), &imaginary);
    if (real_waits)
        same = write_part(&real, nullptr, data, fft_size, REAL_PARTS, options, tap_name);
    same = write_part(&imaginary, &real, data, fft_size, IMAGINARY_PARTS, options, tap_name) && same;

    std::free(storage);
    console_show("\n");
    int status = console_finish();
    return same ? status : 1;
}
