// SPDX-License-Identifier: MIT
// Writes tests/data/trig_hard_cases.txt: the hard cases of correct rounding
// of the published searches, each argument with the bits of the doubles
// nearest its cosine and its sine, from GNU MPFR.  The cross builds, which
// have no MPFR, compare their cosines and sines with these bits.
//
// Reads a list of arguments, one hexadecimal double at the start of each
// line (what follows it is ignored, so the file it writes can be read
// again), and copies the comment lines that begin with "# ".  From the
// project's root, with the tool built by the reference tests:
//     build/bin/make_trig_hard_cases < LIST > tests/data/trig_hard_cases.txt

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mpfr_reference.h"

static std::uint64_t bits_of(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

int main()
{
    char line[512];
    bool header_written = false;
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strncmp(line, "# ", 2) == 0) {
            std::fputs(line, stdout);
            continue;
        }
        if (line[0] == '#' || line[0] == '\n')
            continue;
        if (!header_written) {
            std::printf("#: each line: a, then the bits of the doubles nearest cos(a) and sin(a), in hexadecimal\n"
                        "#: (GNU MPFR), made by tools/make_trig_hard_cases.cpp.\n");
            header_written = true;
        }
        char* end = nullptr;
        double a = std::strtod(line, &end);
        if (end == line) {
            std::fprintf(stderr, "make_trig_hard_cases: not a number: %s", line);
            return 1;
        }
        double cosine, sine;
        mpfr_cos_sin_nearest(a, &cosine, &sine);
        std::printf("%.*s %016" PRIx64 " %016" PRIx64 "\n", static_cast<int>(end - line), line, bits_of(cosine),
                    bits_of(sine));
    }
    return std::ferror(stdout) ? 1 : 0;
}
