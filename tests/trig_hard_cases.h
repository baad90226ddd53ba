// SPDX-License-Identifier: MIT
// The published hard cases of correct rounding of the cosine and sine
// (tests/data/trig_hard_cases.txt, made by tools/make_trig_hard_cases.cpp):
// each argument with the bits of the doubles nearest its cosine and sine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

struct TrigHardCase {
    double a;
    std::uint64_t cosine_bits;
    std::uint64_t sine_bits;
};

// Every case of the file; none when it cannot be read.
inline std::vector<TrigHardCase> trig_hard_cases()
{
    std::vector<TrigHardCase> cases;
    std::FILE* file = std::fopen(TEST_DATA_DIR "/trig_hard_cases.txt", "r");
    if (file == nullptr)
        return cases;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == '#')
            continue;
        char* end = nullptr;
        TrigHardCase c;
        c.a = std::strtod(line, &end);
        c.cosine_bits = std::strtoull(end, &end, 16);
        c.sine_bits = std::strtoull(end, &end, 16);
        cases.push_back(c);
    }
    std::fclose(file);
    return cases;
}
