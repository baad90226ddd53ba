// SPDX-License-Identifier: MIT
#include "tap_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "code_placement.h"

// The value of a line that must hold a tap, a number within the range of
// doubles, and whether text follows its number.
static TapFileStatus take_tap(const char* line, std::size_t length, double* value, bool* text_after)
{
    if (coef_parse_line(line, length, value, text_after) != COEF_PARSE_NUMBER)
        return TAP_FILE_NOT_A_NUMBER;
    // An infinity is reported as a number beyond the range of doubles; text_after has been set by
    // then, and take_field relies on that.
    if (std::isinf(*value))
        return TAP_FILE_OUT_OF_RANGE;
    return TAP_FILE_OK;
}

// Only the first character of each text is cleared, which is enough for an empty string; the taps
// array is not touched.
static void begin(TapCount* count)
{
    count->status = TAP_FILE_OK;
    count->tap_count = 0;
    count->line_number = 0;
    count->line[0] = '\0';
    count->text_after_line_number = 0;
    count->text_after_line[0] = '\0';
}

// Each line accepted gives one tap, so tap_count doubles as the number of the line last taken.
COEF_HOT
void tap_file_read_lines(CoefReader* tap_file, TapCount* count, double taps[MAX_TAP_COUNT], bool strict)
{
    begin(count);
    // Strict: the last line read was a first piece of a longer line, cut
    // at COEF_LINE_MAX characters without its line feed.
    bool cut = false;
    char cut_line[COEF_LINE_BUFFER_SIZE];
    for (;;) {
        std::size_t length;
        CoefReadResult read = coef_read_line(tap_file, count->line, &length);
        if (read != COEF_READ_LINE) {
            count->status = read == COEF_READ_END ? TAP_FILE_OK : TAP_FILE_READ_ERROR;
            return;
        }
        // A cut line is an error only once another piece follows it: a last line of exactly
        // COEF_LINE_MAX characters that ends with the file passes. Its first piece was already
        // counted, so tap_count is its line number.
        if (cut) {
            // The read above has overwritten count->line with the second piece, and the message
            // shows the first.
            std::memcpy(count->line, cut_line, sizeof cut_line);
            count->line_number = count->tap_count;
            count->status = TAP_FILE_LINE_TOO_LONG;
            return;
        }
        // Tested after the read and before the store: a file of exactly MAX_TAP_COUNT lines
        // reaches its end with TAP_FILE_OK, and one line more fails without writing past taps.
        if (count->tap_count == MAX_TAP_COUNT) {
            count->status = TAP_FILE_TOO_LONG;
            return;
        }
        bool text_after = false;
        count->status = take_tap(count->line, length, &taps[count->tap_count], &text_after);
        // Counted even when the line failed, so that a bad third line gives line_number 3.
        ++count->tap_count;
        if (count->status == TAP_FILE_OK && text_after) {
            if (strict) {
                count->status = TAP_FILE_TEXT_AFTER_NUMBER;
            } else if (count->text_after_line_number == 0) {
                count->text_after_line_number = count->tap_count;
                std::memcpy(count->text_after_line, count->line, length + 1);
            }
        }
        if (count->status != TAP_FILE_OK) {
            count->line_number = count->tap_count;
            return;
        }
        cut = strict && length == COEF_LINE_MAX && count->line[length - 1] != '\n';
        if (cut)
            std::memcpy(cut_line, count->line, sizeof cut_line);
    }
}

// ---------------------------------------------------------------------------
// The csv reading.

// A line of any length, put together from the reader's pieces.
struct WholeLine {
    char* text;
    std::size_t length;    // the characters, line feed included
    std::size_t capacity;
};

// The buffer in line is reused from call to call and grows as needed; the caller frees it, after a
// failure too.
static CoefReadResult read_whole_line(CoefReader* tap_file, WholeLine* line, bool* out_of_memory)
{
    line->length = 0;
    for (;;) {
        char piece[COEF_LINE_BUFFER_SIZE];
        std::size_t length;
        CoefReadResult read = coef_read_line(tap_file, piece, &length);
        if (read == COEF_READ_ERROR)
            return read;
        // A last line without a line feed is still handed over as a line.
        if (read == COEF_READ_END)
            return line->length > 0 ? COEF_READ_LINE : COEF_READ_END;
        // The extra 1 is for the terminating zero. Doubling keeps copies few: a first piece of 10
        // characters needs 11 bytes and gets 22, so a later line of up to 21 fits.
        if (line->length + length + 1 > line->capacity) {
            std::size_t capacity = 2 * (line->length + length + 1);
            char* grown = static_cast<char*>(std::realloc(line->text, capacity));
            // A failed realloc leaves the old block allocated and line->text pointing at it, so it
            // can still be freed.
            if (grown == nullptr) {
                *out_of_memory = true;
                return COEF_READ_ERROR;
            }
            line->text = grown;
            line->capacity = capacity;
        }
        std::memcpy(line->text + line->length, piece, length);
        line->length += length;
        line->text[line->length] = '\0';
        if (piece[length - 1] == '\n')
            return COEF_READ_LINE;
    }
}

// White space as the number rule skips it (the line feed ends the line).
static bool is_blank(char c)
{
    // The range takes in the carriage return, so a line ending in "\r\n" leaves nothing stuck to
    // its last field.
    return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n');
}

static bool is_separator(char c, bool semicolons_only)
{
    return is_blank(c) || c == ';' || (c == ',' && !semicolons_only);
}

// What a field must be to be a tap, and its value.
static TapFileStatus take_field(const char* field, std::size_t length, double* value)
{
    // The number rule reads at most a line's characters, zero-terminated.
    char text[COEF_LINE_BUFFER_SIZE];
    // A field longer than COEF_LINE_MAX is cut here; if its start reads as a number, the test of
    // taken below refuses it as text after a number.
    std::size_t taken = length < COEF_LINE_MAX ? length : COEF_LINE_MAX;
    std::memcpy(text, field, taken);
    text[taken] = '\0';
    bool text_after = false;
    TapFileStatus status = take_tap(text, taken, value, &text_after);
    if (status == TAP_FILE_NOT_A_NUMBER)
        return status;
    // A zero byte ends what the number rule reads: here it is text.
    if (text_after || taken < length || std::memchr(text, '\0', taken) != nullptr)
        return TAP_FILE_TEXT_AFTER_NUMBER;
    // A field both out of range and followed by text has already been reported as the latter.
    return status;
}

void tap_file_read_csv(CoefReader* tap_file, TapCount* count, double taps[MAX_TAP_COUNT])
{
    begin(count);
    WholeLine line = {nullptr, 0, 0};
    // Unknown until the first line with a tap.
    bool separators_known = false;
    bool semicolons_only = false;
    for (int line_number = 1; count->status == TAP_FILE_OK; ++line_number) {
        bool out_of_memory = false;
        CoefReadResult read = read_whole_line(tap_file, &line, &out_of_memory);
        if (read == COEF_READ_END)
            break;
        if (read == COEF_READ_ERROR) {
            count->status = out_of_memory ? TAP_FILE_OUT_OF_MEMORY : TAP_FILE_READ_ERROR;
            break;
        }
        std::size_t end = 0;
        while (end < line.length && line.text[end] != '\n' && line.text[end] != '#' && line.text[end] != '%')
            ++end;
        if (!separators_known) {
            // Commas count as separators here, so a line of separators or comments alone decides
            // nothing. With "0,25;0,5" the semicolon then makes the comma part of a field; a
            // semicolon inside a comment is not seen.
            for (std::size_t i = 0; i < end && !separators_known; ++i)
                separators_known = !is_separator(line.text[i], false);
            semicolons_only = separators_known && std::memchr(line.text, ';', end) != nullptr;
        }
        for (std::size_t i = 0; i < end && count->status == TAP_FILE_OK;) {
            if (is_separator(line.text[i], semicolons_only)) {
                ++i;
                continue;
            }
            std::size_t field = i;
            while (i < end && !is_separator(line.text[i], semicolons_only))
                ++i;
            // Tested only when another field is found, so separators or comments after the last
            // permitted tap do no harm.
            if (count->tap_count == MAX_TAP_COUNT) {
                count->status = TAP_FILE_TOO_MANY_TAPS;
                break;
            }
            count->status = take_field(line.text + field, i - field, &taps[count->tap_count]);
            if (count->status == TAP_FILE_OK)
                ++count->tap_count;
        }
        // Too many taps is a fault of the file as a whole, so no line is recorded for it.
        if (count->status != TAP_FILE_OK && count->status != TAP_FILE_TOO_MANY_TAPS) {
            std::size_t shown = line.length < COEF_LINE_MAX ? line.length : COEF_LINE_MAX;
            std::memcpy(count->line, line.text, shown);
            count->line[shown] = '\0';
            count->line_number = line_number;
        }
    }
    std::free(line.text);
}
