// SPDX-License-Identifier: MIT
// The block writer: every writer fills a block of its own, 64 KiB or the
// table's size when that is less, and writes each full block with one
// system call, to the file that its output is
// written to (coef_outputs.cpp) or, for a checking writer, to the
// comparison with the stored file (coef_check.cpp).

#include <cstdlib>
#include <cstring>

#include "code_placement.h"
#include "coef_file.h"
#include "coef_file_internal.h"

// Every writer not yet closed: the end of a run that failed closes them
// without writing them out.
static CoefWriter* open_writers = nullptr;

static bool write_all(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        long long n = coef_write_descriptor(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

COEF_HOT
static void write_block(CoefWriter* writer)
{
    if (writer->check != nullptr) {
        coef_check_block(writer);
        return;
    }
    if (writer->must_empty && !writer->failed) {
        writer->failed = !coef_empty_descriptor(writer->fd);
        writer->must_empty = false;
    }
    if (!writer->failed && writer->used > 0)
        writer->failed = !write_all(writer->fd, writer->block, writer->used);
    writer->used = 0;
}

// The least block: a value line always fits whole.
static constexpr std::size_t LEAST_BLOCK_SIZE = 256;
static_assert(LEAST_BLOCK_SIZE >= COEF_LINE_BYTES);

CoefWriter* coef_writer_memory(std::size_t table_bytes)
{
    std::size_t capacity = table_bytes == 0 || table_bytes > COEF_WRITE_BLOCK_SIZE ? COEF_WRITE_BLOCK_SIZE
                           : table_bytes < LEAST_BLOCK_SIZE                       ? LEAST_BLOCK_SIZE
                                                                                  : table_bytes;
    // One allocation, the block right after the record: a table's block
    // then ends where its last line does, and the memory that the next
    // allocation's header takes lies on a page that the lines touched.
    CoefWriter* writer = static_cast<CoefWriter*>(std::malloc(sizeof(CoefWriter) + capacity));
    if (writer != nullptr) {
        writer->capacity = capacity;
        writer->block = reinterpret_cast<char*>(writer + 1);
    }
    return writer;
}

void coef_start_writer(CoefWriter* writer, int fd, bool in_place, const CoefFileId& file, CoefOutput* output,
                       CoefCheckState* check)
{
    writer->fd = fd;
    writer->failed = false;
    writer->must_empty = in_place;
    writer->in_place = in_place;
    writer->used = 0;
    writer->file = file;
    writer->output = output;
    writer->check = check;
    writer->next_open = open_writers;
    open_writers = writer;
}

void coef_free_writer(CoefWriter* writer)
{
    for (CoefWriter** link = &open_writers; *link != nullptr; link = &(*link)->next_open) {
        if (*link == writer) {
            *link = writer->next_open;
            break;
        }
    }
    std::free(writer);
}

COEF_HOT
void coef_close_writers_unwritten()
{
    while (open_writers != nullptr) {
        CoefWriter* writer = open_writers;
        open_writers = writer->next_open;
        if (writer->check != nullptr)
            coef_free_check_state(writer->check);
        else
            coef_close_descriptor(writer->fd);
        std::free(writer);
    }
}

COEF_HOT
CoefOpenResult coef_create(const char* name, const CoefKeptFile* keep, int keep_count, CoefWriter** writer,
                           const CoefKeptFile** kept, std::size_t table_bytes)
{
    // The memory first, so that a file is never touched for a writer that
    // cannot exist.
    CoefWriter* created = coef_writer_memory(table_bytes);
    if (created == nullptr)
        return COEF_OPEN_OUT_OF_MEMORY;
    CoefOutput* output = nullptr;
    int fd = -1;
    bool in_place = false;
    CoefFileId file = {};
    CoefOpenResult result = coef_open_output(name, keep, keep_count, kept, &output, &fd, &in_place, &file);
    if (result != COEF_OPENED) {
        std::free(created);
        return result;
    }
    coef_start_writer(created, fd, in_place, file, output, nullptr);
    *writer = created;
    return COEF_OPENED;
}

COEF_HOT
bool coef_writer_in_place(const CoefWriter* writer)
{
    return writer->in_place;
}

COEF_HOT
bool coef_write_value(CoefWriter* writer, double value)
{
    std::size_t room = writer->capacity - writer->used;
    if (room >= COEF_LINE_BYTES) {
        coef_render_line(value, writer->block + writer->used);
        writer->used += COEF_LINE_BYTES;
        if (writer->used == writer->capacity)
            write_block(writer);
    } else {
        // The line straddles two blocks, so that every block goes out full.
        char line[COEF_LINE_BYTES];
        coef_render_line(value, line);
        std::memcpy(writer->block + writer->used, line, room);
        writer->used = writer->capacity;
        write_block(writer);
        std::memcpy(writer->block, line + room, COEF_LINE_BYTES - room);
        writer->used = COEF_LINE_BYTES - room;
    }
    return !writer->failed;
}

COEF_HOT
bool coef_write_values(CoefWriter* writer, const double* values, std::size_t count, std::size_t stride)
{
    while (count > 0) {
        std::size_t room = writer->capacity - writer->used;
        std::size_t whole = room / COEF_LINE_BYTES;
        if (whole == 0) {
            // The line that straddles two blocks, so that every block goes out full.
            coef_write_value(writer, *values);
            values += stride;
            --count;
            continue;
        }
        std::size_t lines = whole < count ? whole : count;
        coef_render_lines(values, lines, stride, writer->block + writer->used);
        writer->used += lines * COEF_LINE_BYTES;
        if (writer->used == writer->capacity)
            write_block(writer);
        values += lines * stride;
        count -= lines;
    }
    return !writer->failed;
}

bool coef_write_bytes(CoefWriter* writer, const char* bytes, std::size_t size)
{
    while (size > 0) {
        std::size_t room = writer->capacity - writer->used;
        std::size_t n = room < size ? room : size;
        std::memcpy(writer->block + writer->used, bytes, n);
        writer->used += n;
        bytes += n;
        size -= n;
        if (writer->used == writer->capacity)
            write_block(writer);
    }
    return !writer->failed;
}

COEF_HOT
bool coef_close_writer(CoefWriter* writer)
{
    write_block(writer);
    bool closed = coef_close_descriptor(writer->fd);
    bool written = !writer->failed && closed;
    coef_output_written(writer->output, written);
    coef_free_writer(writer);
    return written;
}

COEF_HOT
CoefFileId coef_writer_file(const CoefWriter* writer)
{
    return writer->file;
}
