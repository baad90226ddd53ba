// SPDX-License-Identifier: MIT
// Files for the tests: a scratch directory of the test's own, and whole
// files written and read as bytes.  Portable, so that the unit tests run
// wherever the programs are built.
#pragma once

#include <string>

// A new empty directory under the system's temporary directory, removed with
// everything in it when the test is over.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void file_write(const std::string& path, const std::string& bytes);
std::string file_read(const std::string& path);
bool file_exists(const std::string& path);

// The text with every CR LF an LF, or with a CR before every LF.
std::string lf_line_ends(const std::string& text);
std::string cr_lf_line_ends(const std::string& text);

// A folder whose path is longer than the 260 characters of Windows's
// classic limit, and a path's Windows spelling (backslashes).
inline const std::string LONG_DIR = std::string(200, 'd') + "/" + std::string(70, 'e');
std::string windows_path(std::string path);
