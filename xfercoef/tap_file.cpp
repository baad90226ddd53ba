// SPDX-License-Identifier: MIT
#include "tap_file.h"

#include <cmath>
#include <cstring>

// Whether a line can hold a tap: a number, and a finite one.
static TapFileStatus check_tap(const char* line, std::size_t length)
{
    bool beyond_range;
    if (coef_check_line(line, length, &beyond_range) != COEF_PARSE_NUMBER)
        return TAP_FILE_NOT_A_NUMBER;
    return beyond_range ? TAP_FILE_OUT_OF_RANGE : TAP_FILE_OK;
}

// The value of a line that must hold a tap.
static TapFileStatus take_tap(const char* line, std::size_t length, double* value)
{
    if (coef_parse_line(line, length, value) != COEF_PARSE_NUMBER)
        return TAP_FILE_NOT_A_NUMBER;
    // The counting pass learns of an overflow from a flag; here it shows as an infinite value.
    if (std::isinf(*value))
        return TAP_FILE_OUT_OF_RANGE;
    return TAP_FILE_OK;
}

void tap_file_count(CoefReader* tap_file, TapCount* count, bool strict)
{
    count->tap_count = 0;
    count->line_number = 0;
    count->line[0] = '\0';
    // Strict: the last line read was a first piece of a longer line, cut
    // at COEF_LINE_MAX characters without its line feed.
    bool cut = false;
    char cut_line[COEF_LINE_BUFFER_SIZE];
    for (;;) {
        std::size_t length;
        CoefReadResult read = coef_read_line(tap_file, count->line, &length);
        if (read != COEF_READ_LINE) {
            // An empty file ends here as TAP_FILE_OK with a count of 0, and so does a file whose
            // last line was marked cut, since nothing followed to make it longer.
            count->status = read == COEF_READ_END ? TAP_FILE_OK : TAP_FILE_READ_ERROR;
            return;
        }
        // Only a further read proves the cut line longer. That read has overwritten count->line,
        // so the first piece is copied back; tap_count has not yet moved on and is still that
        // piece's number.
        if (cut) {
            std::memcpy(count->line, cut_line, sizeof cut_line);
            count->line_number = count->tap_count;
            count->status = TAP_FILE_LINE_TOO_LONG;
            return;
        }
        // Tested after a read and before the increment, so exactly MAX_TAP_COUNT lines pass and
        // the count cannot exceed the limit.
        if (count->tap_count == MAX_TAP_COUNT) {
            count->status = TAP_FILE_TOO_LONG;
            return;
        }
        ++count->tap_count;
        count->status = check_tap(count->line, length);
        if (count->status == TAP_FILE_OK && strict && coef_text_after_number(count->line, length))
            count->status = TAP_FILE_TEXT_AFTER_NUMBER;
        if (count->status != TAP_FILE_OK) {
            count->line_number = count->tap_count;
            return;
        }
        cut = strict && length == COEF_LINE_MAX && count->line[length - 1] != '\n';
        if (cut)
            std::memcpy(cut_line, count->line, sizeof cut_line);
    }
}

TapFileStatus tap_file_load(CoefReader* tap_file, ComplexSample* data, int tap_count)
{
    char line[COEF_LINE_BUFFER_SIZE];
    for (int j = 0; j < tap_count; ++j) {
        std::size_t length;
        double value;
        // The order matters: length is used only after a successful read, and value only after a
        // successful parse. On failure, data[0 .. j-1] stay filled.
        if (coef_read_line(tap_file, line, &length) != COEF_READ_LINE || take_tap(line, length, &value) != TAP_FILE_OK)
            return TAP_FILE_READ_ERROR;
        data[j] = ComplexSample{value, 0.0};
    }
    return TAP_FILE_OK;
}
