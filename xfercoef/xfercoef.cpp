// SPDX-License-Identifier: MIT
// XFERCOEF: turns the taps of an FIR filter into the transfer-function
// coefficients of BLKCONV.ASM.  It asks for the tap file, the FFT size and
// two output names, zero-pads the taps to the FFT size, transforms them in
// place and writes the real and the imaginary parts to the two files.
//
// Only the dialogue and the console print and end the program.  Every
// failure writes one message and ends with status 1, and leaves both output
// files as they were: they are put in place together at the end of a run
// that succeeded.  The texts are the program's own, to the
// byte, oddities included: users and their scripts rely on them.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

static CoefReader* open_tap_file(const std::string& tap_name)
{
    CoefReader* tap_file = nullptr;
    switch (coef_open(tap_name.c_str(), &tap_file)) {
    case COEF_OPENED:
        return tap_file;
    case COEF_OPEN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    default:
        console_fail("Error opening %s\n", tap_name.c_str());
    }
}

// The counting pass, with a message for every way it can fail.
static int count_taps(CoefReader* tap_file, const std::string& tap_name)
{
    TapCount count;
    tap_file_count(tap_file, &count);
    switch (count.status) {
    case TAP_FILE_OK:
        return count.tap_count;
    case TAP_FILE_READ_ERROR:
        console_fail("Error reading %s\n", tap_name.c_str());
    case TAP_FILE_TOO_LONG:
        console_fail("Error: %s has more than %d lines\n", tap_name.c_str(), MAX_TAP_COUNT);
    case TAP_FILE_NOT_A_NUMBER:
        std::fprintf(stderr, "Error: floating point number not found in %s\n", tap_name.c_str());
        break;
    case TAP_FILE_OUT_OF_RANGE:
        std::fprintf(stderr, "Error: floating point number out of range in %s\n", tap_name.c_str());
        break;
    }
    console_fail("       line %d:%s\n", count.line_number, count.line);
}

// One output: its name as answered and its writer.
struct Output {
    std::string name;
    CoefWriter* file;
};

// The files that an output may not be, each with the message that refuses
// it, in the order they are checked.
constexpr int KEPT_FILE_COUNT = 4;

// Asks for one output's name and opens it, refusing the kept files.
static Output create_output(const char* prompt, const CoefKeptFile (&kept)[KEPT_FILE_COUNT])
{
    Output output = {"", nullptr};
    console_ask_name(prompt, &output.name);
    const CoefKeptFile* refused = nullptr;
    switch (coef_create(output.name.c_str(), kept, KEPT_FILE_COUNT, &output.file, &refused)) {
    case COEF_OPENED:
        break;
    case COEF_OPEN_PROTECTED:
        console_fail(refused->message, output.name.c_str());
    case COEF_OPEN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    case COEF_OPEN_FAILED:
        console_fail("Error opening %s\n", output.name.c_str());
    }
    return output;
}

// Writes one part of every entry to an output and closes it.
static void write_part(const Output& output, const ComplexSample* data, int fft_size, double ComplexSample::*part)
{
    // One part of every entry: every second double of the array.
    static_assert(sizeof(ComplexSample) == 2 * sizeof(double));
    coef_write_values(output.file, &(data->*part), static_cast<std::size_t>(fft_size), 2);
    if (!coef_close_writer(output.file))
        console_fail("Error writing %s\n", output.name.c_str());
}

static const ConsoleProgram PROGRAM = {
    "usage: xfercoef [TAPFILE SIZE REAL IMAG]",
    "Turns the taps of an FIR filter (TAPFILE, one per line) into the transfer-function\n"
    "coefficients of BLKCONV.ASM: pads them with zeros to SIZE points, transforms them\n"
    "with a forward radix-2 FFT and writes the real parts to REAL and the imaginary\n"
    "parts to IMAG.  Without arguments it asks for each of these in turn.\n"
    "  --help     show this text\n"
    "  --version  show the version\n",
    "xfercoef " COEF_VERSION,
    4,
};

int main(int argc, char** argv)
{
    console_start(argc, argv, PROGRAM);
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

    int tap_count = count_taps(tap_file, tap_name);
    coef_rewind(tap_file);

    // The suggestion of three times the tap count is only shown; it need not
    // be a power of two, and it may exceed any size that can be answered.
    console_show("\n    %d FIR filter coefficients have been read in.", tap_count);
    console_show("\n    The suggested FFT size is %d points for %d taps.\n", 3 * tap_count, tap_count);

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
    int stage_count = radix2_stage_count(fft_size);
    if (fft_size != 1 << stage_count)
        std::fprintf(stderr, "Warning: the FFT size %d is not a power of two; only the first %d points are transformed\n",
                     fft_size, 1 << stage_count);

    // Every entry is written before the butterflies read it: the taps, then
    // the padding (all-zero bits are +0.0 in every part).  Pages of zeros
    // from calloc would fault twice, read and then written.
    // The array starts at the alignment that the transform wants.
    std::size_t data_bytes = sizeof(ComplexSample) * static_cast<std::size_t>(fft_size);
    std::size_t storage_bytes = data_bytes + RADIX2_DATA_ALIGNMENT;
    void* storage = std::malloc(storage_bytes);
    if (storage == nullptr)
        console_fail_to_stdout("\nUnable to allocate complex data array\n");
    void* aligned = storage;
    ComplexSample* data =
        static_cast<ComplexSample*>(std::align(RADIX2_DATA_ALIGNMENT, data_bytes, aligned, storage_bytes));
    if (tap_file_load(tap_file, data, tap_count) != TAP_FILE_OK)
        console_fail("Error reading %s\n", tap_name.c_str());
    coef_close_reader(tap_file);
    std::memset(data + tap_count, 0, sizeof(ComplexSample) * static_cast<std::size_t>(fft_size - tap_count));

    // Entries from 2^stage_count on are not transformed and keep their taps.
    switch (radix2_fft(data, stage_count)) {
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

    // The real parts are written (aside) before the second name is asked,
    // as the dialogue always has; a file written in place is emptied only
    // once both names have passed their checks.
    Output real = create_output("\nEnter the output filename for real coefficients: ", kept);
    bool real_waits = coef_writer_in_place(real.file);
    if (!real_waits)
        write_part(real, data, fft_size, &ComplexSample::re);
    Output imaginary = create_output("\nEnter the output filename for imaginary coefficients: ", kept);
    if (real_waits)
        write_part(real, data, fft_size, &ComplexSample::re);
    write_part(imaginary, data, fft_size, &ComplexSample::im);

    std::free(storage);
    console_show("\n");
    return console_finish();
}
