// SPDX-License-Identifier: MIT
// The checks of a stored file against the computed table: byte for byte,
// through a checking writer that takes every write of a writer, or line by
// line within a tolerance, through the reader and the number rule.  Neither
// creates, empties or writes anything.

#include <cstdlib>

#include "coef_file.h"
#include "coef_file_internal.h"

struct CoefCheckState {
    int fd;                    // the stored file, compared byte for byte; -1 within a tolerance
    CoefReader* reader;        // within a tolerance: the stored file's lines; else null
    int ahead;                 // the byte that the opening read, not compared yet, or -1
    bool bounded;              // not a regular file: read no further than the table and a byte
    bool beyond_table;         // ...and that byte was there
    bool differs;              // a byte differs, or one side ended first
    bool read_failed;
    long long line;            // the computed line of the first difference
    long long computed_lines;  // line feeds computed so far
    long long file_lines;      // line feeds read so far
    bool file_open_line;       // the file's last byte read is no line feed
    double* values;            // within a tolerance: the values written, value_count of them
    std::size_t value_count;
    std::size_t value_capacity;
    bool values_lost;          // ...all but those that found no memory
};

// Up to size bytes of the stored file, fewer only at its end or on a
// failure (recorded): the byte read ahead first.
static std::size_t read_stored(CoefCheckState* check, unsigned char* bytes, std::size_t size)
{
    std::size_t got = 0;
    if (check->ahead >= 0 && size > 0) {
        bytes[got++] = static_cast<unsigned char>(check->ahead);
        check->ahead = -1;
    }
    while (got < size) {
        long long n = coef_read_descriptor(check->fd, bytes + got, size - got);
        if (n <= 0) {
            check->read_failed = check->read_failed || n < 0;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

static void count_file_lines(CoefCheckState* check, const unsigned char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        check->file_lines += bytes[i] == '\n';
        check->file_open_line = bytes[i] != '\n';
    }
}

void coef_check_block(CoefWriter* writer)
{
    CoefCheckState* check = writer->check;
    if (check->reader != nullptr) {
        // Within a tolerance only the values count, never written bytes.
        writer->used = 0;
        return;
    }
    unsigned char bytes[COEF_WRITE_BLOCK_SIZE];
    std::size_t got = read_stored(check, bytes, writer->used);
    count_file_lines(check, bytes, got);
    for (std::size_t i = 0; i < writer->used; ++i) {
        if (!check->differs && (i >= got || bytes[i] != static_cast<unsigned char>(writer->block[i]))) {
            check->differs = true;
            check->line = check->computed_lines + 1;
        }
        check->computed_lines += writer->block[i] == '\n';
    }
    writer->used = 0;
}

bool coef_check_keep(CoefWriter* writer, const double* values, std::size_t count, std::size_t stride)
{
    CoefCheckState* check = writer->check;
    if (check->reader == nullptr)
        return false;
    if (check->value_count + count > check->value_capacity && !check->values_lost) {
        std::size_t capacity = check->value_capacity == 0 ? 1024 : check->value_capacity;
        while (capacity < check->value_count + count)
            capacity *= 2;
        double* grown = static_cast<double*>(std::realloc(check->values, capacity * sizeof(double)));
        check->values_lost = grown == nullptr;
        if (grown != nullptr) {
            check->values = grown;
            check->value_capacity = capacity;
        }
    }
    if (check->values_lost)
        return true;
    for (std::size_t i = 0; i < count; ++i)
        check->values[check->value_count++] = values[i * stride];
    return true;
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
    CoefWriter* created = coef_writer_memory();
    CoefCheckState* check = static_cast<CoefCheckState*>(std::malloc(sizeof(CoefCheckState)));
    if (created == nullptr || check == nullptr) {
        std::free(created);
        std::free(check);
        return COEF_OPEN_OUT_OF_MEMORY;
    }
    *check = CoefCheckState{coef_open_for_reading(name), nullptr, -1, false, false, false, false, 0, 0, 0, false,
                            nullptr, 0, 0, false};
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
        unsigned char first = 0;
        long long n = coef_read_descriptor(check->fd, &first, 1);
        if (n < 0)
            result = COEF_OPEN_FAILED;
        else if (n == 1)
            check->ahead = first;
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
    // The rest of the file, for its line count: a byte more than the
    // computed table is a difference at the line after its last.  A file
    // that is not a regular file (a device, a pipe) may never end: there
    // that one byte is read, and no more.
    unsigned char bytes[4096];
    std::size_t got;
    while (!check->beyond_table && (got = read_stored(check, bytes, check->bounded ? 1 : sizeof bytes)) > 0) {
        if (!check->differs) {
            check->differs = true;
            check->line = check->computed_lines + 1;
        }
        count_file_lines(check, bytes, got);
        check->beyond_table = check->bounded;
    }
    CoefCheck result = {COEF_CHECK_SAME, 0, 0, 0};
    result.computed_lines = check->computed_lines;
    result.file_lines = check->file_lines + (check->file_open_line ? 1 : 0);
    if (check->read_failed)
        result.outcome = COEF_CHECK_READ_ERROR;
    else if (check->beyond_table) {
        // Its line count is not known: its first difference is.
        result.outcome = COEF_CHECK_DIFFERS;
        result.line = check->line;
    } else if (check->differs && result.file_lines != result.computed_lines)
        result.outcome = COEF_CHECK_LINE_COUNT;
    else if (check->differs) {
        result.outcome = COEF_CHECK_DIFFERS;
        result.line = check->line;
    }
    free_check(writer);
    return result;
}

CoefWithin coef_close_within(CoefWriter* writer, double tolerance)
{
    CoefCheckState* check = writer->check;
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
    while ((read = coef_read_line(check->reader, result.text, &length)) == COEF_READ_LINE) {
        if (bounded && result.file_lines == result.computed_lines) {
            beyond_table = true;
            break;
        }
        ++result.file_lines;
        double value = 0.0;
        CoefParseResult parsed = coef_parse_line(result.text, length, &value);
        if (parsed != COEF_PARSE_NUMBER || value - value != 0.0) {
            result.outcome = parsed != COEF_PARSE_NUMBER ? COEF_WITHIN_NOT_A_NUMBER : COEF_WITHIN_OUT_OF_RANGE;
            result.line = result.file_lines;
            free_check(writer);
            return result;
        }
        std::size_t i = static_cast<std::size_t>(result.file_lines - 1);
        if (i < count) {
            double difference = value - values[i];
            difference = difference < 0.0 ? -difference : difference;
            // A NaN computed value is never close.
            if (!(difference <= worst)) {
                worst = difference == difference ? difference : __builtin_inf();
                worst_line = result.file_lines;
            }
            if (first_beyond == 0 && !(difference <= tolerance * result.largest))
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
    else if (count > 0 && worst > tolerance * result.largest) {
        result.outcome = COEF_WITHIN_BEYOND;
        result.line = worst_line;
        result.difference = worst;
    } else {
        result.outcome = COEF_WITHIN;
    }
    return result;
}
