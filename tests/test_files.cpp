// SPDX-License-Identifier: MIT
#include "test_files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

// Gives tests a directory of their own, removed with its contents on destruction, and whole-file
// reads and writes that throw on failure. Pure string helpers convert separators and line ends.
ScratchDir::ScratchDir()
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / ("coeftest." + std::to_string(entropy()));
        std::error_code error;
        // False for a name already taken as well as for an error; either way the next random name
        // is tried.
        if (std::filesystem::create_directory(candidate, error)) {
            path = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir()
{
    // Takes the error instead of an exception, which would end the program if it left a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void file_write(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps Windows from writing each LF as CR LF.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string file_read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path)
{
    std::error_code ignored;
    // Does not follow links, so a link whose target is gone still exists.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string windows_path(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string lf_line_ends(const std::string& text)
{
    std::string lines;
    // Only a CR right before an LF goes: "a\r\r\n" becomes "a\r\n".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lines += text[i];
    return lines;
}

std::string cr_lf_line_ends(const std::string& text)
{
    std::string lines;
    for (char c : text)
        lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return lines;
}
