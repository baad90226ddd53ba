// SPDX-License-Identifier: MIT
// An independent statement of how a tap file's bytes become lines: first
// its characters (a UTF-8 byte order mark at the start dropped; after a
// UTF-16 one, each code unit below 128 that character and any other, or a
// lone last byte, "?"); the text is what remains after dropping each CR
// directly before an LF and cutting at the first Ctrl-Z; lines end after
// an LF or at 255 characters.
#pragma once

#include <string>
#include <vector>

#include "coef_file.h"

inline std::string reference_characters(const std::string& bytes)
{
    if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
        return bytes.substr(3);
    bool little = bytes.compare(0, 2, "\xff\xfe") == 0;
    bool big = bytes.compare(0, 2, "\xfe\xff") == 0;
    if (!little && !big)
        return bytes;
    std::string characters;
    for (size_t i = 2; i < bytes.size(); i += 2) {
        if (i + 1 == bytes.size()) {
            characters.push_back('?');
            break;
        }
        unsigned first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        unsigned unit = big ? first << 8 | second : second << 8 | first;
        characters.push_back(unit < 128 ? static_cast<char>(unit) : '?');
    }
    return characters;
}

inline std::vector<std::string> reference_lines(const std::string& raw)
{
    const std::string bytes = reference_characters(raw);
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
