// SPDX-License-Identifier: MIT
// An independent statement of how a tap file's bytes become lines: the text
// is what remains after dropping each CR directly before an LF and cutting
// at the first Ctrl-Z; lines end after an LF or at 255 characters.
#pragma once

#include <string>
#include <vector>

#include "coef_file.h"

inline std::vector<std::string> reference_lines(const std::string& bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && bytes[i] != 26; ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        text.push_back(bytes[i]);
    }
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        line.push_back(c);
        if (c == '\n' || line.size() == COEF_LINE_MAX) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
