// SPDX-License-Identifier: MIT
// The fuzz targets' one scratch file, rewritten for every input, in TMPDIR
// (which the test run points into its scratch corpus directory).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& fuzz_scratch_path()
{
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_scratch.XXXXXX";
        int fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return name;
    }();
    return path;
}

// The input as the scratch file's whole contents.
inline void fuzz_write_scratch(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(fuzz_scratch_path().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
}
