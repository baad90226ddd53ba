// Arbitrary bytes as a tap file, through coef_read_line and coef_parse_line.
//
// Invariants: every line holds at most 255 characters; the lines, put
// together, give back the text after the CR-LF and Ctrl-Z rules, also after
// a rewind; a parse reads nothing past the line's end (each line is handed
// over in a heap block of exactly its size, which AddressSanitizer guards);
// a number is never a NaN, and an infinity only where strtod overflows too.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "coef_file.h"

static const std::string& scratch_path()
{
    // One file, rewritten for every input, in TMPDIR (which the test run
    // points into its scratch corpus directory).
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_tap_file.XXXXXX";
        int fd = mkstemp(name.data());
        if (fd < 0)
            std::abort();
        close(fd);
        return name;
    }();
    return path;
}

// The text as read, split into the lines the reader must deliver.
static std::vector<std::string> expected_lines(const uint8_t* data, size_t size)
{
    std::string text;
    for (size_t i = 0; i < size && data[i] != 26; ++i) {
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        text.push_back(static_cast<char>(data[i]));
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

static void check_parse(const char* line)
{
    size_t length = std::strlen(line);
    char* exact = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(exact, line, length + 1);
    double value = 0.0;
    int result = coef_parse_line(exact, &value);
    if (result < -1 || result > 1)
        std::abort();
    if (result == 1) {
        if (std::isnan(value))
            std::abort();
        if (std::isinf(value) && std::strtod(exact, nullptr) != value)
            std::abort();
    }
    std::free(exact);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(scratch_path().c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    std::vector<std::string> want = expected_lines(data, size);
    CoefReader* reader = coef_open(scratch_path().c_str());
    if (reader == nullptr)
        std::abort();
    for (int pass = 0; pass < 2; ++pass) {
        char line[COEF_LINE_BUFFER_SIZE];
        size_t count = 0;
        CoefReadResult result;
        while ((result = coef_read_line(reader, line)) == COEF_READ_LINE) {
            // A zero byte inside a line ends what the caller can see of it.
            if (count >= want.size() || std::strlen(line) > COEF_LINE_MAX ||
                std::string(line) != std::string(want[count].c_str()))
                std::abort();
            check_parse(line);
            ++count;
        }
        if (result != COEF_READ_END || count != want.size())
            std::abort();
        coef_rewind(reader);
    }
    coef_close(reader);
    return 0;
}
