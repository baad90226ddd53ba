// TRIGLIST: writes the Cosine table and the Sine table of QUADBFLY.ASM for
// an FFT length that the user answers.  The banner's statements about valid
// lengths are shown, not enforced: every length but 0 in the 16-bit count
// range is computed as it comes.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "coef_file.h"
#include "console.h"
#include "twiddle_tables.h"

// The FFT length is a signed 16-bit count.
static constexpr long long MIN_LENGTH = -32768;
static constexpr long long MAX_LENGTH = 32767;

// Above this length the dialogue says it thinks hard.
static constexpr int THINKING_HARD_ABOVE = 1024;

static void show_banner()
{
    console_clear_screen();
    std::printf("\n\t \t\t    TRIGLIST \n");
    std::printf("\t Cosine and Sine Table generator for QUADBFLY.ASM \n");
    std::printf("\nThis program generates the cosine and sine tables for the fast\n");
    std::printf("FFT program QUADBFLY.ASM on the TESSARO-7.  The length of the FFTs\n");
    std::printf("can be any power of four equal or greater than 64.  This program is\n");
    std::printf("configured to generate tables for FFTs as long as %d.\n\n", MAX_FFT_LENGTH);
}

static int read_length()
{
    long long length = console_read_number("Error: the FFT length must be a whole number\n");
    if (length < MIN_LENGTH || length > MAX_LENGTH)
        console_fail("Error: the FFT length must be from %lld to %lld\n", MIN_LENGTH, MAX_LENGTH);
    // The angle step divides by the length.
    if (length == 0)
        console_fail("Error: the FFT length must not be 0\n");
    return static_cast<int>(length);
}

// Asks for a table's name and creates the table at once.
static CoefWriter* create_table(const char* prompt, std::string* name)
{
    std::printf("%s", prompt);
    console_read_name(name);
    CoefWriter* table = coef_create(name->c_str());
    if (table == nullptr)
        console_fail("Error opening %s\n", name->c_str());
    return table;
}

int main()
{
    double pi = std::atan(1.0) * 4.0;
    show_banner();

    std::printf("\n Enter the FFT length (max %d): ", MAX_FFT_LENGTH);
    int length = read_length();

    std::string cosine_name;
    std::string sine_name;
    CoefWriter* cosine_table = create_table("\n Name of Cosine table to be created: ", &cosine_name);
    CoefWriter* sine_table = create_table(" Name of Sine table to be created: ", &sine_name);
    // Two writers on one file would interleave into a corrupted table; both
    // files exist now, so the file system can tell, whatever the spelling.
    std::error_code ignored;
    if (std::filesystem::equivalent(cosine_name, sine_name, ignored))
        console_fail("Error: the Cosine table and the Sine table must be different files\n");

    if (length <= THINKING_HARD_ABOVE)
        std::printf("\n\n\t    Thinking . . .");
    else
        std::printf("\n\n\t    Thinking hard . . .");

    write_twiddle_tables(length, pi, cosine_table, sine_table);

    if (!coef_close(cosine_table))
        console_fail("Error writing %s\n", cosine_name.c_str());
    if (!coef_close(sine_table))
        console_fail("Error writing %s\n", sine_name.c_str());

    std::printf("\n    Done!\n\n");
    return 0;
}
