// XFERCOEF: turns the taps of an FIR filter into the transfer-function
// coefficients of BLKCONV.ASM.  It asks for the tap file, the FFT size and
// two output names, zero-pads the taps to the FFT size, transforms them in
// place and writes the real and the imaginary parts to the two files.
//
// Only the dialogue prints and ends the program (the transform engine's
// allocation failure aside).  Every failure writes one message and ends with
// status 1 through console_fail; output files open then keep what was
// written to them.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "coef_file.h"
#include "console.h"
#include "radix2_fft.h"

// Counts of the data model are signed 16-bit: the tap file may have at most
// 32767 lines and the FFT size be at most 32767.
static constexpr int MAX_COUNT = 32767;

static void show_banner()
{
    console_clear_screen();
    std::printf("______Transfer Function Coefficient Generator for BLKCONV.ASM_____\n");
    std::printf("This program converts regular FIR tap coefficients into coeff.\n");
    std::printf("for BLKCONV.ASM.  After querying for the size of the FFTs to be \n");
    std::printf("done in BLKCONV.ASM, this program reads the FIR coefficients from\n");
    std::printf("a file, adds zeros to pad them to the FFT length, performs a\n");
    std::printf("FFT on them and saves the real and imaginary results in files.\n");
    std::printf("\nVersion 1.0, 9-JUN-91");
    std::printf("\n");
    std::printf("_______________________________________________________________\n");
}

// The counting pass: every line must hold a number within the range of
// doubles.  Returns the tap count.
static int count_taps(CoefReader* tap_file, const char* tap_name)
{
    char line[COEF_LINE_BUFFER_SIZE];
    int tap_count = 0;
    for (;;) {
        CoefReadResult read = coef_read_line(tap_file, line);
        if (read == COEF_READ_ERROR)
            console_fail("Error reading %s\n", tap_name);
        if (read == COEF_READ_END)
            return tap_count;
        if (tap_count == MAX_COUNT)
            console_fail("Error: %s has more than %d lines\n", tap_name, MAX_COUNT);
        ++tap_count;
        double value;
        if (coef_parse_line(line, &value) != 1) {
            std::fprintf(stderr, "Error: floating point number not found in %s\n", tap_name);
            console_fail("       line %d:%s\n", tap_count, line);
        }
        if (std::isinf(value)) {
            std::fprintf(stderr, "Error: floating point number out of range in %s\n", tap_name);
            console_fail("       line %d:%s\n", tap_count, line);
        }
    }
}

// The loading pass: the taps go into the real parts of the first entries.
// The file was checked by the counting pass; a file that changed or could
// not be rewound since is a read error.
static void load_taps(CoefReader* tap_file, const char* tap_name, ComplexSample* data, int tap_count)
{
    char line[COEF_LINE_BUFFER_SIZE];
    for (int j = 0; j < tap_count; ++j) {
        double value;
        if (coef_read_line(tap_file, line) != COEF_READ_LINE || coef_parse_line(line, &value) != 1)
            console_fail("Error reading %s\n", tap_name);
        data[j].re = value;
    }
}

// Largest m with 2^m <= fft_size, by whole-number arithmetic, so that it is
// exact for every size.
static int stage_count_for(int fft_size)
{
    int stage_count = 0;
    while ((2 << stage_count) <= fft_size)
        ++stage_count;
    return stage_count;
}

// Writes one part of every entry to a new coefficient file.
static void write_part(const char* prompt, const ComplexSample* data, int fft_size, bool imaginary)
{
    std::string name;
    std::printf("%s", prompt);
    console_read_name(&name);
    CoefWriter* file = coef_create(name.c_str());
    if (file == nullptr)
        console_fail("Error opening %s\n", name.c_str());
    bool written = true;
    for (int j = 0; j < fft_size && written; ++j)
        written = coef_write_value(file, imaginary ? data[j].im : data[j].re);
    if (!coef_close(file) || !written)
        console_fail("Error writing %s\n", name.c_str());
}

int main()
{
    show_banner();

    std::string tap_name;
    std::printf("\nEnter the name of the file of FIR coeffiecients: ");
    console_read_name(&tap_name);
    CoefReader* tap_file = coef_open(tap_name.c_str());
    if (tap_file == nullptr)
        console_fail("Error opening %s\n", tap_name.c_str());

    int tap_count = count_taps(tap_file, tap_name.c_str());
    coef_rewind(tap_file);

    std::printf("\n    %d FIR filter coefficients have been read in.", tap_count);
    std::printf("\n    The suggested FFT size is %d points for %d taps.\n", 3 * tap_count, tap_count);

    std::printf("\nEnter the size of the FFTs to be done: ");
    long long size_answer = console_read_number("Error: the FFT size must be a whole number\n");
    if (size_answer > MAX_COUNT)
        console_fail("Error: the FFT size must be at most %d\n", MAX_COUNT);
    if (size_answer <= tap_count)
        console_fail("Error: Number of Taps must be less than the FFT size");
    int fft_size = static_cast<int>(size_answer);

    // calloc gives all-zero bits, which are +0.0 in every part: the padding.
    ComplexSample* data = static_cast<ComplexSample*>(std::calloc(fft_size, sizeof(ComplexSample)));
    if (data == nullptr) {
        std::printf("\nUnable to allocate complex data array\n");
        std::exit(1);
    }
    load_taps(tap_file, tap_name.c_str(), data, tap_count);
    coef_close(tap_file);

    // Entries from 2^stage_count on are not transformed and keep their taps.
    radix2_fft(data, stage_count_for(fft_size));

    write_part("\nEnter the output filename for real coefficients: ", data, fft_size, false);
    write_part("\nEnter the output filename for imaginary coefficients: ", data, fft_size, true);

    std::free(data);
    std::printf("\n");
    return 0;
}
