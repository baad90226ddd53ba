// SPDX-License-Identifier: MIT
// An independent rendering of a written coefficient line: the C library's
// correctly rounded "%.14e", its exponent widened to three digits, in a
// 22-character field, then CR LF.  Zero of either sign has no minus.  Only
// for finite values.
#pragma once

#include <cstdio>
#include <string>

inline std::string reference_line(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", value == 0.0 ? 0.0 : value);
    std::string field = text;
    size_t exponent = field.find_first_of("+-", 1) + 1;
    if (field.size() - exponent == 2)
        field = field.substr(0, exponent) + "0" + field.substr(exponent);
    return std::string(22 - field.size(), ' ') + field + "\r\n";
}
