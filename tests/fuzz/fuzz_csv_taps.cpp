// SPDX-License-Identifier: MIT
// Arbitrary bytes as a tap file read as csv, through tap_file_read_csv.
//
// Invariants: the reading ends with one of its outcomes and at most the
// most taps; it agrees with an independent statement of the csv rules
// (whole lines from the reference lines, comments cut, the separators of
// the first line with a tap, each field a number by the number rule that
// nothing but a separator follows), in its outcome, its taps, its failing
// line and that line's first 255 characters.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_scratch.h"
#include "reference_lines.h"
#include "tap_file.h"

struct Reading {
    TapFileStatus status = TAP_FILE_OK;
    std::vector<double> taps;
    int line_number = 0;
    std::string line;
};

static bool separates(char c, bool semicolons_only)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == ';' || (c == ',' && !semicolons_only);
}

// A field as a tap: the number rule on its first 255 characters, which must
// be the whole field, without a zero byte.
static TapFileStatus reference_field(const std::string& field, double* value)
{
    std::string text = field.substr(0, COEF_LINE_MAX);
    bool text_after = false;
    if (coef_parse_line(text.c_str(), text.size(), value, &text_after) != COEF_PARSE_NUMBER)
        return TAP_FILE_NOT_A_NUMBER;
    if (field.size() > COEF_LINE_MAX || text.find('\0') != std::string::npos || text_after)
        return TAP_FILE_TEXT_AFTER_NUMBER;
    return std::isinf(*value) ? TAP_FILE_OUT_OF_RANGE : TAP_FILE_OK;
}

static Reading reference_reading(const std::string& bytes)
{
    // Whole lines: the reference pieces joined until one ends with an LF.
    std::vector<std::string> lines;
    bool open = false;
    for (const std::string& piece : reference_lines(bytes)) {
        if (open)
            lines.back() += piece;
        else
            lines.push_back(piece);
        open = piece.back() != '\n';
    }
    Reading reading;
    bool known = false, semicolons_only = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string taps = line.substr(0, line.find_first_of(std::string("\n#%", 3)));
        if (!known) {
            for (char c : taps)
                known = known || !separates(c, false);
            semicolons_only = known && taps.find(';') != std::string::npos;
        }
        size_t at = 0;
        while (at < taps.size()) {
            if (separates(taps[at], semicolons_only)) {
                ++at;
                continue;
            }
            size_t end = at;
            while (end < taps.size() && !separates(taps[end], semicolons_only))
                ++end;
            if (reading.taps.size() == MAX_TAP_COUNT) {
                reading.status = TAP_FILE_TOO_MANY_TAPS;
                return reading;
            }
            double value = 0.0;
            reading.status = reference_field(taps.substr(at, end - at), &value);
            if (reading.status != TAP_FILE_OK) {
                reading.line_number = static_cast<int>(n + 1);
                reading.line = line.substr(0, COEF_LINE_MAX);
                return reading;
            }
            reading.taps.push_back(value);
            at = end;
        }
    }
    return reading;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_scratch(data, size);
    CoefReader* reader = nullptr;
    if (coef_open(fuzz_scratch_path().c_str(), &reader) != COEF_OPENED)
        std::abort();
    static std::vector<double> taps(MAX_TAP_COUNT);
    static TapCount count;
    tap_file_read_csv(reader, &count, taps.data());
    coef_close_reader(reader);
    Reading want = reference_reading(std::string(reinterpret_cast<const char*>(data), size));
    if (count.status != want.status || count.tap_count < 0 || count.tap_count > MAX_TAP_COUNT)
        std::abort();
    if (count.status == TAP_FILE_OK &&
        (static_cast<size_t>(count.tap_count) != want.taps.size() ||
         (!want.taps.empty() && std::memcmp(taps.data(), want.taps.data(), want.taps.size() * sizeof(double)) != 0)))
        std::abort();
    if (want.line_number != 0 &&
        (count.line_number != want.line_number || std::memcmp(count.line, want.line.data(), want.line.size()) != 0 ||
         count.line[want.line.size()] != '\0'))
        std::abort();
    return 0;
}
