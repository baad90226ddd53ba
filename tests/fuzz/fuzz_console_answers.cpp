// SPDX-License-Identifier: MIT
// Arbitrary standard input through the answer readers, in the order of each
// dialogue: xfercoef asks for a word, a number and two words; triglist for a
// number and two words.  The first byte picks the dialogue.
//
// Invariants: a word is not empty, holds no white space and stands in the
// input as it was typed; a number lies within the clamp; once the input has
// ended, every later answer finds the end too.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "console.h"

static bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return -1;
    bool xfercoef = data[0] & 1;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    int fd = memfd_create("answers", 0);
    if (fd < 0 || write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    ConsoleInput* in = new ConsoleInput;
    console_input_open(in, fd);
    const char* order = xfercoef ? "wnww" : "nww";
    bool ended = false;
    for (const char* kind = order; *kind != '\0'; ++kind) {
        if (*kind == 'w') {
            std::string word;
            bool found = console_read_word(in, &word) == CONSOLE_ANSWER;
            if (found && ended)
                std::abort();
            ended = !found;
            if (found) {
                if (word.empty() || input.find(word) == std::string::npos)
                    std::abort();
                for (char c : word)
                    if (is_white_space(c))
                        std::abort();
            }
        } else {
            long long value = 0;
            ConsoleAnswer result = console_read_whole_number(in, &value);
            if (result != CONSOLE_END && ended)
                std::abort();
            ended = result == CONSOLE_END;
            if (result == CONSOLE_ANSWER && (value > CONSOLE_NUMBER_CLAMP || value < -CONSOLE_NUMBER_CLAMP))
                std::abort();
        }
    }
    delete in;
    close(fd);
    return 0;
}
