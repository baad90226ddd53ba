// SPDX-License-Identifier: MIT
// Arbitrary bytes as a tap file, through coef_read_line and
// coef_parse_line.
//
// Invariants: every line holds at most 255 characters; the lines, put
// together, give back the text after the CR-LF and Ctrl-Z rules, also after
// a rewind; a parse reads nothing past the line's end (each line is handed
// over in a heap block of exactly its size, which AddressSanitizer guards);
// a number is never a NaN, and an infinity only where strtod overflows too;
// a zero byte inside a line ends it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coef_file.h"
#include "fuzz_scratch.h"
#include "reference_lines.h"

// The line in a buffer of its exact size, so that a read past its end is
// caught: a number's value is never NaN, an infinity only where strtod
// gives one, and a zero byte inside the line ends it.
static void check_parse(const char* line, size_t length)
{
    char* exact = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(exact, line, length + 1);
    double value = 0.0;
    CoefParseResult result = coef_parse_line(exact, length, &value);
    if (result != COEF_PARSE_NUMBER && result != COEF_PARSE_NOT_A_NUMBER && result != COEF_PARSE_BLANK)
        std::abort();
    if (result == COEF_PARSE_NUMBER) {
        if (std::isnan(value))
            std::abort();
        if (std::isinf(value) && std::strtod(exact, nullptr) != value)
            std::abort();
    }
    double shortened = 0.0;
    if (coef_parse_line(exact, std::strlen(exact), &shortened) != result ||
        (result == COEF_PARSE_NUMBER && std::memcmp(&shortened, &value, sizeof value) != 0))
        std::abort();
    std::free(exact);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_scratch(data, size);
    std::vector<std::string> want = reference_lines(std::string(reinterpret_cast<const char*>(data), size));
    CoefReader* reader = nullptr;
    if (coef_open(fuzz_scratch_path().c_str(), &reader) != COEF_OPENED)
        std::abort();
    for (int pass = 0; pass < 2; ++pass) {
        char line[COEF_LINE_BUFFER_SIZE];
        size_t count = 0;
        CoefReadResult result;
        size_t length;
        while ((result = coef_read_line(reader, line, &length)) == COEF_READ_LINE) {
            if (count >= want.size() || length > COEF_LINE_MAX || line[length] != '\0' ||
                std::string(line, length) != want[count])
                std::abort();
            check_parse(line, length);
            ++count;
        }
        if (result != COEF_READ_END || count != want.size())
            std::abort();
        coef_rewind(reader);
    }
    coef_close_reader(reader);
    return 0;
}
