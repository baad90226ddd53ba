// SPDX-License-Identifier: MIT
// Figures that a test measured (how many cases it compared, the worst error
// it saw), printed and appended to the file named by COEF_FIGURES_FILE, from
// which the test command shows them after the run.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

__attribute__((format(printf, 1, 2))) inline void figures_record(const char* format, ...)
{
    char line[512];
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    std::printf("%s\n", line);
    const char* name = std::getenv("COEF_FIGURES_FILE");
    if (name == nullptr || *name == '\0')
        return;
    if (std::FILE* file = std::fopen(name, "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}
