// SPDX-License-Identifier: MIT
// The checks of a stored file against the computed table: byte for byte,
// through a checking writer that takes every write of a writer, or line by
// line within a tolerance, through the reader and the number rule.  Neither
// creates, empties or writes anything.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "coef_file.h"
#include "coef_file_internal.h"

// A byte for byte comparison reads both texts as symbols: each byte, but a
// CR directly before an LF, which is one symbol with it (CR_LF).  Two texts
// are the same exactly when their symbols are, and the first differing
// symbol lies in the first differing line; two texts whose symbols differ
// only where one has CR_LF and the other a bare LF differ only in their
// line ends.
constexpr int CR_LF = 256;
constexpr int NO_SYMBOL = -1;  // the file's end, or as far as it may be read

static bool is_line_end(int symbol)
{
    return symbol == '\n' || symbol == CR_LF;
}

struct CoefCheckState {
    int fd;                    // the stored file, compared byte for byte; -1 within a tolerance
    CoefReader* reader;        // within a tolerance: the stored file's lines; else null
    bool bounded;              // not a regular file: read no further than the table allows
    // The stored file's bytes as read, and how far they came.
    unsigned char stored[4096];
    std::size_t stored_at;
    std::size_t stored_used;
    long long stored_bytes;    // bytes read so far
    bool stored_ended;         // its end was read, or a read failed
    bool read_failed;
    long long file_lines;      // line feeds read so far
    bool file_open_line;       // the file's last byte read is no line feed
    // The computed table.
    long long computed_bytes;  // bytes handed over so far
    long long bare_line_feeds; // ...the line feeds among them without a CR before them
    bool computed_cr;          // the last computed byte is a CR whose next byte is still to come
    long long computed_lines;  // line feeds compared so far
    // The comparison.
    bool differs;              // the symbols differ, or one side ended first
    long long line;            // the computed line of the first differing symbol
    long long ends_line;       // the first line whose end differs (CR LF against a bare LF), or 0
    long long computed_cr_lf;  // of the line ends compared, those of CR LF in the table...
    long long stored_cr_lf;    // ...and in the file
    // Within a tolerance: the computed line begun, and the values of the lines.
    char computed_line[COEF_LINE_BUFFER_SIZE];
    std::size_t computed_line_length;
    double* values;            // value_count of them
    std::size_t value_count;
    std::size_t value_capacity;
    bool values_lost;          // ...all but those that found no memory
};

// The stored file's bytes just read: its line count and its length.
static void count_file_lines(CoefCheckState* check, const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        check->file_lines += bytes[i] == '\n';
    if (size > 0)
        check->file_open_line = bytes[size - 1] != '\n';
    check->stored_bytes += static_cast<long long>(size);
}

// The stored file's next byte, or NO_SYMBOL at its end, after a failure
// (recorded) or, for a file that is not a regular file, beyond what the
// table allows: the computed bytes so far, one more for each bare LF (where
// the file may hold a CR LF), and one byte more.
static int stored_byte(CoefCheckState* check)
{
    if (check->stored_at < check->stored_used)
        return check->stored[check->stored_at++];
    if (check->stored_ended)
        return NO_SYMBOL;
    std::size_t want = sizeof check->stored;
    if (check->bounded) {
        long long room = check->computed_bytes + check->bare_line_feeds + 1 - check->stored_bytes;
        if (room <= 0)
            return NO_SYMBOL;
        if (room < static_cast<long long>(want))
            want = static_cast<std::size_t>(room);
    }
    long long n = coef_read_descriptor(check->fd, check->stored, want);
    if (n <= 0) {
        check->stored_ended = true;
        check->read_failed = n < 0;
        return NO_SYMBOL;
    }
    check->stored_at = 0;
    check->stored_used = static_cast<std::size_t>(n);
    count_file_lines(check, check->stored, check->stored_used);
    return check->stored[check->stored_at++];
}

// Whether a file that is not a regular file holds more than the table allows.
static bool beyond_table(const CoefCheckState* check)
{
    return check->bounded && check->stored_bytes > check->computed_bytes + check->bare_line_feeds;
}

static int stored_symbol(CoefCheckState* check)
{
    int b = stored_byte(check);
    if (b != '\r')
        return b;
    int next = stored_byte(check);
    if (next == '\n')
        return CR_LF;
    // A bare CR: the byte after it is a symbol of its own, still in the
    // buffer that it was just taken from.
    if (next != NO_SYMBOL)
        --check->stored_at;
    return '\r';
}

// One computed symbol against the stored file's next.
static void compare_symbol(CoefCheckState* check, int symbol)
{
    bool line_end = is_line_end(symbol);
    if (!check->differs) {
        int stored = stored_symbol(check);
        if (line_end ? !is_line_end(stored) : stored != symbol) {
            check->differs = true;
            check->line = check->computed_lines + 1;
        } else if (line_end) {
            check->computed_cr_lf += symbol == CR_LF;
            check->stored_cr_lf += stored == CR_LF;
            if (stored != symbol && check->ends_line == 0)
                check->ends_line = check->computed_lines + 1;
        }
    }
    check->computed_lines += line_end;
}

static void compare_bytes(CoefCheckState* check, const char* bytes, std::size_t size)
{
    // First how far a bounded file may now be read: to the end of these.
    bool cr = check->computed_cr;
    for (std::size_t i = 0; i < size; ++i) {
        check->bare_line_feeds += bytes[i] == '\n' && !cr;
        cr = bytes[i] == '\r';
    }
    check->computed_bytes += static_cast<long long>(size);
    for (std::size_t i = 0; i < size; ++i) {
        int b = static_cast<unsigned char>(bytes[i]);
        if (check->computed_cr) {
            check->computed_cr = false;
            if (b == '\n') {
                compare_symbol(check, CR_LF);
                continue;
            }
            compare_symbol(check, '\r');
        }
        if (b == '\r')
            check->computed_cr = true;
        else
            compare_symbol(check, b);
    }
}

static void keep_value(CoefCheckState* check, double value)
{
    if (check->value_count == check->value_capacity && !check->values_lost) {
        std::size_t capacity = check->value_capacity == 0 ? 1024 : 2 * check->value_capacity;
        double* grown = static_cast<double*>(std::realloc(check->values, capacity * sizeof(double)));
        check->values_lost = grown == nullptr;
        if (grown != nullptr) {
            check->values = grown;
            check->value_capacity = capacity;
        }
    }
    if (!check->values_lost)
        check->values[check->value_count++] = value;
}

// Within a tolerance: the value that a computed line holds, by the number
// rule, as a stored line is read; NaN for a line without a number (an
// infinity's or a NaN's), to which no stored line is close.
static void keep_computed_line(CoefCheckState* check)
{
    check->computed_line[check->computed_line_length] = '\0';
    double value = __builtin_nan("");
    coef_parse_line(check->computed_line, check->computed_line_length, &value);
    keep_value(check, value);
    check->computed_line_length = 0;
}

// The computed lines as the reader would deliver them.
static void keep_computed_lines(CoefCheckState* check, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        check->computed_line[check->computed_line_length++] = bytes[i];
        if (bytes[i] == '\n' || check->computed_line_length == COEF_LINE_MAX)
            keep_computed_line(check);
    }
}

void coef_check_block(CoefWriter* writer)
{
    CoefCheckState* check = writer->check;
    if (check->reader != nullptr)
        keep_computed_lines(check, writer->block, writer->used);
    else
        compare_bytes(check, writer->block, writer->used);
    writer->used = 0;
}

void coef_free_check_state(CoefCheckState* check)
{
    std::free(check->values);
    if (check->reader != nullptr)
        coef_close_reader(check->reader);
    else
        coef_close_descriptor(check->fd);
    std::free(check);
}

// A checking writer of the named file, read byte for byte or, within a
// tolerance, by lines.
static CoefOpenResult open_check(const char* name, bool within, const CoefKeptFile* keep, int keep_count,
                                 CoefWriter** writer, const CoefKeptFile** kept)
{
    CoefWriter* created = coef_writer_memory(0);
    CoefCheckState* check = static_cast<CoefCheckState*>(std::malloc(sizeof(CoefCheckState)));
    if (created == nullptr || check == nullptr) {
        std::free(created);
        std::free(check);
        return COEF_OPEN_OUT_OF_MEMORY;
    }
    std::memset(check, 0, sizeof *check);
    check->fd = coef_open_for_reading(name);
    check->reader = nullptr;
    check->values = nullptr;
    CoefFileId identity = check->fd >= 0 ? coef_descriptor_file(check->fd) : CoefFileId{};
    check->bounded = identity.kind != COEF_FILE_REGULAR;
    CoefOpenResult result =
        check->fd < 0 ? COEF_OPEN_FAILED : coef_keep_apart(identity, keep, keep_count, kept);
    // A directory opens on some systems but cannot be read: the first read
    // tells (the reader's own, within a tolerance).
    if (result == COEF_OPENED && within) {
        int fd = check->fd;
        check->fd = -1;
        result = coef_reader_of_descriptor(fd, &check->reader);
    } else if (result == COEF_OPENED) {
        long long n = coef_read_descriptor(check->fd, check->stored, 1);
        if (n < 0)
            result = COEF_OPEN_FAILED;
        check->stored_used = n == 1 ? 1 : 0;
        check->stored_ended = n == 0;
        count_file_lines(check, check->stored, check->stored_used);
    }
    if (result != COEF_OPENED) {
        if (check->fd >= 0)
            coef_close_descriptor(check->fd);
        std::free(created);
        std::free(check);
        return result;
    }
    coef_start_writer(created, -1, false, identity, nullptr, check);
    *writer = created;
    return COEF_OPENED;
}

CoefOpenResult coef_open_check(const char* name, const CoefKeptFile* keep, int keep_count, CoefWriter** writer,
                               const CoefKeptFile** kept)
{
    return open_check(name, false, keep, keep_count, writer, kept);
}

CoefOpenResult coef_open_check_within(const char* name, const CoefKeptFile* keep, int keep_count,
                                      CoefWriter** writer, const CoefKeptFile** kept)
{
    return open_check(name, true, keep, keep_count, writer, kept);
}

// A checking writer's end.
static void free_check(CoefWriter* writer)
{
    coef_free_check_state(writer->check);
    coef_free_writer(writer);
}

CoefCheck coef_close_check(CoefWriter* writer)
{
    coef_check_block(writer);
    CoefCheckState* check = writer->check;
    if (check->computed_cr) {
        check->computed_cr = false;
        compare_symbol(check, '\r');
    }
    // A symbol more than the computed table is a difference at the line
    // after its last.  Then the rest of the file, for its line count; a
    // file that is not a regular file (a device, a pipe) may never end:
    // there no more than the table allows and one byte.
    if (!check->differs && (stored_symbol(check) != NO_SYMBOL || beyond_table(check))) {
        check->differs = true;
        check->line = check->computed_lines + 1;
    }
    if (check->differs)
        while (stored_byte(check) != NO_SYMBOL) {
        }
    CoefCheck result = {COEF_CHECK_SAME, 0, 0, 0};
    result.computed_lines = check->computed_lines;
    result.file_lines = check->file_lines + (check->file_open_line ? 1 : 0);
    // The first line that differs: where a line end differed before the
    // symbols did.
    long long first = check->ends_line != 0 ? check->ends_line : check->line;
    if (check->read_failed)
        result.outcome = COEF_CHECK_READ_ERROR;
    else if (beyond_table(check)) {
        // Its line count is not known: its first difference is.
        result.outcome = COEF_CHECK_DIFFERS;
        result.line = first;
    } else if (check->differs && result.file_lines != result.computed_lines)
        result.outcome = COEF_CHECK_LINE_COUNT;
    else if (check->differs) {
        result.outcome = COEF_CHECK_DIFFERS;
        result.line = first;
    } else if (check->ends_line != 0) {
        // Only line ends differ: all of one kind against all of the other,
        // or mixed.
        long long ends = check->computed_lines;
        if (check->computed_cr_lf == ends && check->stored_cr_lf == 0)
            result.outcome = COEF_CHECK_LF_ENDS;
        else if (check->computed_cr_lf == 0 && check->stored_cr_lf == ends)
            result.outcome = COEF_CHECK_CR_LF_ENDS;
        else {
            result.outcome = COEF_CHECK_DIFFERS;
            result.line = first;
        }
    }
    free_check(writer);
    return result;
}

// In whole units, what a stored line holds instead of a whole number from
// -2^31 to 2^31, or COEF_WITHIN when it holds one.
static CoefWithinOutcome whole_number(const char* line, std::size_t length, double* value)
{
    if (coef_parse_line(line, length, value) != COEF_PARSE_NUMBER)
        return COEF_WITHIN_NOT_A_NUMBER;
    if (!std::isfinite(*value))
        return COEF_WITHIN_OUT_OF_RANGE;
    if (!coef_only_number(line, length) || std::floor(*value) != *value)
        return COEF_WITHIN_NOT_WHOLE;
    if (!(std::fabs(*value) <= COEF_Q_TOLERANCE_MAX))
        return COEF_WITHIN_OUT_OF_RANGE;
    return COEF_WITHIN;
}

CoefWithin coef_close_within(CoefWriter* writer, double tolerance, CoefToleranceUnit unit)
{
    coef_check_block(writer);
    CoefCheckState* check = writer->check;
    if (check->computed_line_length > 0)
        keep_computed_line(check);
    const double* values = check->values;
    std::size_t count = check->value_count;
    CoefWithin result = {};
    result.computed_lines = static_cast<long long>(count);
    if (check->values_lost) {
        free_check(writer);
        result.outcome = COEF_WITHIN_OUT_OF_MEMORY;
        return result;
    }
    for (std::size_t i = 0; i < count; ++i) {
        double magnitude = values[i] < 0.0 ? -values[i] : values[i];
        if (magnitude > result.largest)
            result.largest = magnitude;
    }
    bool whole_units = unit == COEF_WHOLE_UNITS;
    double allowed = whole_units ? tolerance : tolerance * result.largest;
    double worst = -1.0;
    long long worst_line = 0;
    long long first_beyond = 0;
    std::size_t length = 0;
    CoefReadResult read;
    // A file that is not a regular file (a device, a pipe) may never end:
    // there the computed table's lines are read, and one byte more tells
    // whether it holds more.
    bool bounded = check->bounded;
    bool beyond_table = false;
    // In whole units: the last line read was the first piece of a longer
    // one, cut at COEF_LINE_MAX characters without its line feed.
    bool cut = false;
    char cut_line[COEF_LINE_BUFFER_SIZE];
    while ((read = coef_read_line(check->reader, result.text, &length)) == COEF_READ_LINE) {
        if (cut) {
            std::memcpy(result.text, cut_line, sizeof cut_line);
            result.outcome = COEF_WITHIN_LINE_TOO_LONG;
            result.line = result.file_lines;
            free_check(writer);
            return result;
        }
        if (bounded && result.file_lines == result.computed_lines) {
            beyond_table = true;
            break;
        }
        ++result.file_lines;
        double value = 0.0;
        CoefWithinOutcome refused = COEF_WITHIN;
        if (whole_units) {
            refused = whole_number(result.text, length, &value);
        } else {
            CoefParseResult parsed = coef_parse_line(result.text, length, &value);
            refused = parsed != COEF_PARSE_NUMBER ? COEF_WITHIN_NOT_A_NUMBER
                      : value - value != 0.0      ? COEF_WITHIN_OUT_OF_RANGE
                                                  : COEF_WITHIN;
        }
        if (refused != COEF_WITHIN) {
            result.outcome = refused;
            result.line = result.file_lines;
            free_check(writer);
            return result;
        }
        cut = whole_units && length == COEF_LINE_MAX && result.text[length - 1] != '\n';
        if (cut)
            std::memcpy(cut_line, result.text, sizeof cut_line);
        std::size_t i = static_cast<std::size_t>(result.file_lines - 1);
        if (i < count) {
            double difference = value - values[i];
            difference = difference < 0.0 ? -difference : difference;
            // A NaN computed value is never close.
            if (!(difference <= worst)) {
                worst = difference == difference ? difference : __builtin_inf();
                worst_line = result.file_lines;
            }
            if (first_beyond == 0 && !(difference <= allowed))
                first_beyond = result.file_lines;
        }
    }
    free_check(writer);
    if (read == COEF_READ_ERROR)
        result.outcome = COEF_WITHIN_READ_ERROR;
    else if (beyond_table) {
        // Its line count is not known: its first line beyond the tolerance
        // is, or the line after the table.
        result.outcome = COEF_WITHIN_DIFFERS;
        result.line = first_beyond != 0 ? first_beyond : result.computed_lines + 1;
    } else if (result.file_lines != result.computed_lines)
        result.outcome = COEF_WITHIN_LINE_COUNT;
    else if (count > 0 && worst > allowed) {
        result.outcome = COEF_WITHIN_BEYOND;
        result.line = worst_line;
        result.difference = worst;
    } else {
        result.outcome = COEF_WITHIN;
    }
    return result;
}
