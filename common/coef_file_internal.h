// SPDX-License-Identifier: MIT
// What the coefficient file module's own sources share (coef_file.cpp: the
// identity of files and the reader; coef_writer.cpp: the writer and the
// run's outputs).  Not for the module's callers.
#pragma once

#include "coef_file.h"

// The identity of an open descriptor itself, never of a name looked up again.
CoefFileId coef_descriptor_file(int fd);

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
