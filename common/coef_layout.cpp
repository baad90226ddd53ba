// SPDX-License-Identifier: MIT
// The other layouts of an output: Q integer lines for the fixed-point
// processors, and C arrays.  Everything goes through the writer's block
// like the value lines.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "coef_file.h"
#include "coef_file_internal.h"

// Adding then subtracting 1.5*2^52 rounds a double of magnitude below 2^51
// to the nearest integer, ties to even, exactly (the rounding mode is to
// nearest, as console_start makes sure).  v*2^q_bits is exact for |v| <= 1:
// a power of two scales without rounding, and nothing underflows upwards.
static constexpr double ROUNDING_CONSTANT = 0x1.8p52;

static double scaled(double value, int q_bits)
{
    return value * static_cast<double>(std::int64_t{1} << q_bits);
}

static double rounded(double x)
{
    return (x + ROUNDING_CONSTANT) - ROUNDING_CONSTANT;
}

bool coef_q_of(double value, int q_bits, std::int32_t* q)
{
    if (!(value >= -1.0 && value <= 1.0) || q_bits < 1 || q_bits > COEF_Q_MAX_BITS)
        return false;
    double r = rounded(scaled(value, q_bits));
    std::int64_t integer = static_cast<std::int64_t>(r);
    std::int64_t top = std::int64_t{1} << q_bits;
    if (integer == top)
        integer = top - 1;
    *q = static_cast<std::int32_t>(integer);
    return true;
}

bool coef_q_of_side(double value, int q_bits, int side, std::int32_t* q)
{
    if (!coef_q_halfway(value, q_bits))
        return false;
    // k + 1/2 and 1/2 sum exactly: both are multiples of 1/2 below 2^31.
    double integer = scaled(value, q_bits) + (side > 0 ? 0.5 : -0.5);
    std::int64_t top = std::int64_t{1} << q_bits;
    *q = static_cast<std::int32_t>(static_cast<std::int64_t>(integer) == top ? top - 1 : static_cast<std::int64_t>(integer));
    return true;
}

bool coef_q_halfway(double value, int q_bits)
{
    if (!(value >= -1.0 && value <= 1.0) || q_bits < 1 || q_bits > COEF_Q_MAX_BITS)
        return false;
    double x = scaled(value, q_bits);
    // x - RN(x) is exact: both lie within one unit of each other, and x has
    // no bits below those of its own unit in the last place.
    double rest = x - rounded(x);
    return rest == 0.5 || rest == -0.5;
}

bool coef_parse_format(const char* text, int* q_bits)
{
    if (std::strcmp(text, "text") == 0) {
        *q_bits = 0;
        return true;
    }
    if (text[0] != 'q' || text[1] < '1' || text[1] > '9')
        return false;
    int n = 0;
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || n > COEF_Q_MAX_BITS)
            return false;
        n = n * 10 + (*c - '0');
    }
    if (n > COEF_Q_MAX_BITS)
        return false;
    *q_bits = n;
    return true;
}

int coef_q_field_width(int q_bits)
{
    int digits = 1;
    for (std::int64_t power = std::int64_t{1} << q_bits; power >= 10; power /= 10)
        ++digits;
    return digits + 1;
}

// The integer right-aligned in line[0 .. width), then CR LF.
static void put_q_line(std::int32_t q, int width, char* line)
{
    std::int64_t magnitude = q < 0 ? -static_cast<std::int64_t>(q) : q;
    int at = width;
    do {
        line[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (q < 0)
        line[--at] = '-';
    std::memset(line, ' ', static_cast<std::size_t>(at));
    line[width] = '\r';
    line[width + 1] = '\n';
}

bool coef_write_q_lines(CoefWriter* writer, const std::int32_t* q, std::size_t count, int q_bits)
{
    const int width = coef_q_field_width(q_bits);
    // Lines in runs, so that the block is appended to a run at a time.
    constexpr std::size_t RUN = 256;
    char lines[RUN * 16];
    bool written = true;
    for (std::size_t first = 0; first < count; first += RUN) {
        std::size_t n = count - first < RUN ? count - first : RUN;
        for (std::size_t i = 0; i < n; ++i)
            put_q_line(q[first + i], width, lines + i * static_cast<std::size_t>(width + 2));
        written = coef_write_bytes(writer, lines, n * static_cast<std::size_t>(width + 2));
    }
    return written;
}

// ---------------------------------------------------------------------------
// C arrays

static bool is_folder_separator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

static const char* base_name(const char* file_name)
{
    const char* base = file_name;
    for (const char* c = file_name; *c != '\0'; ++c)
        if (is_folder_separator(*c))
            base = c + 1;
    return base;
}

std::string coef_printable_base_name(const char* file_name)
{
    std::string shown;
    for (const char* c = base_name(file_name); *c != '\0'; ++c)
        shown += *c >= ' ' && *c <= '~' ? *c : '?';
    return shown;
}

// The keywords of C (up to C23) and C++ (up to C++20), which no array may be
// named.
static const char* const KEYWORDS[] = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "restrict", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
    "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid",
    "typename", "typeof", "typeof_unqual", "union", "unsigned", "using", "virtual", "void", "volatile",
    "wchar_t", "while", "xor", "xor_eq",
};

std::string coef_c_identifier(const char* file_name)
{
    std::string name = base_name(file_name);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            c = '_';
    if (name.empty())
        return "_";
    bool keyword = false;
    for (const char* k : KEYWORDS)
        keyword = keyword || name == k;
    if (keyword || (name[0] >= '0' && name[0] <= '9'))
        return std::string(1, '_').append(name);
    return name;
}

bool coef_c_array_possible(const CoefCArray& array)
{
    if (array.count == 0)
        return false;
    if (array.q_bits == 0)
        for (std::size_t i = 0; i < array.count; ++i) {
            double v = array.values[i * array.stride];
            if (!(v - v == 0.0))  // an infinity or a NaN
                return false;
        }
    return true;
}

// A double as 17 significant digits, the exponent with its sign and three
// digits, zero unsigned: what std::to_chars, exact on every platform,
// writes with two exponent digits at least, widened.  Returns the length.
static std::size_t put_double(double value, char* out)
{
    if (value == 0.0)
        value = 0.0;  // -0.0 too
    char text[40];
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 16);
    const char* e = std::strchr(text, 'e');
    std::size_t mantissa = static_cast<std::size_t>(e - text);
    std::memcpy(out, text, mantissa);
    std::size_t at = mantissa;
    out[at++] = 'e';
    out[at++] = e[1];
    std::size_t digits = static_cast<std::size_t>(result.ptr - (e + 2));
    for (std::size_t pad = digits; pad < 3; ++pad)
        out[at++] = '0';
    std::memcpy(out + at, e + 2, digits);
    return at + digits;
}

static std::size_t put_integer(std::int32_t q, char* out)
{
    if (q == INT32_MIN) {
        static const char MOST_NEGATIVE[] = "(-2147483647 - 1)";
        std::memcpy(out, MOST_NEGATIVE, sizeof MOST_NEGATIVE - 1);
        return sizeof MOST_NEGATIVE - 1;
    }
    std::to_chars_result result = std::to_chars(out, out + 16, q);
    return static_cast<std::size_t>(result.ptr - out);
}

bool coef_write_c_array(CoefWriter* writer, const CoefCArray& array)
{
    std::string head = "/* " + std::string(array.comment) + " */\n";
    const char* type = "double";
    if (array.q_bits > 0) {
        head += "#include <stdint.h>\n";
        type = array.q_bits <= 15 ? "int16_t" : "int32_t";
    }
    head += "static const " + std::string(type) + " " + coef_c_identifier(array.file_name) + "[" +
            std::to_string(array.count) + "] = {\n";
    bool written = coef_write_bytes(writer, head.data(), head.size());
    // Four values a line: four blanks, then each value and a comma, one
    // blank between them.
    char line[4 + 4 * 26 + 1];
    for (std::size_t first = 0; first < array.count; first += 4) {
        std::size_t at = 0;
        std::memcpy(line, "    ", 4);
        at = 4;
        for (std::size_t i = first; i < first + 4 && i < array.count; ++i) {
            if (i > first)
                line[at++] = ' ';
            at += array.q_bits > 0 ? put_integer(array.integers[i], line + at)
                                   : put_double(array.values[i * array.stride], line + at);
            line[at++] = ',';
        }
        line[at++] = '\n';
        written = coef_write_bytes(writer, line, at);
    }
    written = coef_write_bytes(writer, "};\n", 3);
    return written;
}

// ---------------------------------------------------------------------------
// Checks within a tolerance

CoefWithin coef_check_within(const char* name, const double* values, std::size_t stride, std::size_t count,
                             double tolerance)
{
    CoefWithin result = {};
    result.computed_lines = static_cast<long long>(count);
    CoefReader* reader = nullptr;
    if (coef_open(name, &reader) != COEF_OPENED) {
        result.outcome = COEF_WITHIN_OPEN_FAILED;
        return result;
    }
    double worst = -1.0;
    long long worst_line = 0;
    std::size_t length = 0;
    CoefReadResult read;
    while ((read = coef_read_line(reader, result.text, &length)) == COEF_READ_LINE) {
        ++result.file_lines;
        double value = 0.0;
        CoefParseResult parsed = coef_parse_line(result.text, length, &value);
        if (parsed != COEF_PARSE_NUMBER || value - value != 0.0) {
            result.outcome = parsed != COEF_PARSE_NUMBER ? COEF_WITHIN_NOT_A_NUMBER : COEF_WITHIN_OUT_OF_RANGE;
            result.line = result.file_lines;
            coef_close_reader(reader);
            return result;
        }
        std::size_t i = static_cast<std::size_t>(result.file_lines - 1);
        if (i < count) {
            double difference = value - values[i * stride];
            difference = difference < 0.0 ? -difference : difference;
            // A NaN computed value is never close.
            if (!(difference <= worst)) {
                worst = difference == difference ? difference : __builtin_inf();
                worst_line = result.file_lines;
            }
        }
    }
    coef_close_reader(reader);
    if (read == COEF_READ_ERROR) {
        result.outcome = COEF_WITHIN_READ_ERROR;
        return result;
    }
    for (std::size_t i = 0; i < count; ++i) {
        double magnitude = values[i * stride] < 0.0 ? -values[i * stride] : values[i * stride];
        if (magnitude > result.largest)
            result.largest = magnitude;
    }
    if (result.file_lines != result.computed_lines) {
        result.outcome = COEF_WITHIN_LINE_COUNT;
    } else if (count > 0 && worst > tolerance * result.largest) {
        result.outcome = COEF_WITHIN_BEYOND;
        result.line = worst_line;
        result.difference = worst;
    } else {
        result.outcome = COEF_WITHIN;
    }
    return result;
}
