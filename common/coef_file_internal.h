// SPDX-License-Identifier: MIT
// What the coefficient file module's own sources share (coef_file.cpp: the
// identity of files and the reader; coef_outputs.cpp: the run's outputs;
// coef_writer.cpp: the block writer; coef_check.cpp: the checks).  Not for
// the module's callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coef_file.h"

// The identity of an open descriptor itself, never of a name looked up again.
CoefFileId coef_descriptor_file(int fd);

// What the one call that identifies an output tells of it besides (Linux;
// on Windows nothing, and the outputs ask the handle itself).
struct CoefFileStatus {
    unsigned mode;            // the type and permission bits
    std::uint64_t links;      // its hard links
    std::uint64_t owner;
    std::uint64_t group;
    int mount_root;           // 1: the root of its mount; 0: not; -1: not told
    std::uint64_t mount_id;   // its mount's ID; 0: not told
};

// coef_descriptor_file, and with the same call *status.
CoefFileId coef_descriptor_status(int fd, CoefFileStatus* status);

// Whether an output may be written: COEF_OPENED, COEF_OPEN_PROTECTED for
// the first kept file that it is (*kept, when kept is not null), or
// COEF_OPEN_FAILED when that cannot be decided.
CoefOpenResult coef_keep_apart(const CoefFileId& output, const CoefKeptFile* keep, int keep_count,
                               const CoefKeptFile** kept);

// Appends bytes to the writer's output, as the value lines are: through
// its block, whole blocks written out.  False once a write was refused.
bool coef_write_bytes(CoefWriter* writer, const char* bytes, std::size_t size);

#ifdef _WIN32
#include <cwchar>
// A name as the system takes it: UTF-8 to UTF-16, exactly, or null (errno
// EINVAL) for a name that is not valid UTF-8, so that no name can open a
// file it does not name; ENOMEM without memory.  The caller frees it.
wchar_t* coef_wide_name(const char* name);
#endif

// Closes a descriptor: false when the closing reported a failure.
bool coef_close_descriptor(int fd);

// The descriptor of a file opened for reading only (the name as the system
// takes it), or -1 with errno set.
int coef_open_for_reading(const char* name);

// One read of a descriptor, retried when interrupted: the bytes read, 0 at
// the end, -1 on a failure.
long long coef_read_descriptor(int fd, void* buffer, std::size_t size);

// A reader of an open descriptor, which it takes over (closed on every
// failure): as coef_open.
CoefOpenResult coef_reader_of_descriptor(int fd, CoefReader** reader);

// One output of the run (coef_outputs.cpp).
struct CoefOutput;

// Opens the named output as coef_create tells: on COEF_OPENED, *output is
// its record, *fd the descriptor to write (the file written aside, or the
// output itself), *in_place whether it is written in place and *file its
// identity as opened by its name.  Installs the ends of the program first.
CoefOpenResult coef_open_output(const char* name, const CoefKeptFile* keep, int keep_count, const CoefKeptFile** kept,
                                CoefOutput** output, int* fd, bool* in_place, CoefFileId* file);

// Its writer was closed: written tells whether everything was written.
void coef_output_written(CoefOutput* output, bool written);

// One write to an output's descriptor: a broken pipe is the write's
// failure, not the end of the program.  The bytes written, or -1.
long long coef_write_descriptor(int fd, const void* bytes, std::size_t size);

// Empties a regular file written in place.
bool coef_empty_descriptor(int fd);

// A checking writer's comparison (coef_check.cpp).
struct CoefCheckState;

// The largest block: a file of 16384 lines (393216 bytes) goes out in six
// writes.
constexpr std::size_t COEF_WRITE_BLOCK_SIZE = 1 << 16;

struct CoefWriter {
    int fd;                 // the file written aside, or the output itself; -1 for a check
    bool failed;            // a write was refused: nothing more is written
    bool must_empty;        // a regular file written in place, not emptied yet
    bool in_place;
    std::size_t used;       // bytes of block waiting to be written
    CoefFileId file;        // the output's identity, as opened by its name
    CoefOutput* output;     // null for a check
    CoefCheckState* check;  // a checking writer's comparison, or null
    CoefWriter* next_open;
    std::size_t capacity;   // the bytes that block holds
    char* block;            // in the writer's memory, after the record
};

// A writer's memory, taken before any file is touched, or null: its block
// holds table_bytes (the whole table, one write), but no more than
// COEF_WRITE_BLOCK_SIZE, and that when table_bytes is 0 (not known).
CoefWriter* coef_writer_memory(std::size_t table_bytes);

// Sets up a writer in its memory and counts it among the open writers.
void coef_start_writer(CoefWriter* writer, int fd, bool in_place, const CoefFileId& file, CoefOutput* output,
                       CoefCheckState* check);

// Takes a writer off the open writers and frees it (its file is closed).
void coef_free_writer(CoefWriter* writer);

// Closes every writer still open without writing out what it holds.
void coef_close_writers_unwritten();

// A checking writer's block compared with the file's next bytes (within a
// tolerance, its lines' values kept), and the block emptied.
void coef_check_block(CoefWriter* writer);

// Closes a check's file and frees its state.
void coef_free_check_state(CoefCheckState* check);
