#include "coef_file.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

// Files are opened in binary mode on every platform: the line end CR LF is
// written and read by this module itself, never by a text-mode translation.

struct CoefWriter {
    std::FILE* file;
};

// Read side: the raw bytes pass through a block buffer; the CR-LF and
// Ctrl-Z rules are applied per character on top of it.
static constexpr int READ_BLOCK_SIZE = 1 << 16;
static constexpr int CTRL_Z = 26;

struct CoefReader {
    std::FILE* file;
    size_t position;
    size_t length;
    bool text_ended;  // end of file or the first Ctrl-Z reached
    bool failed;
    unsigned char block[READ_BLOCK_SIZE];
};

// ---------------------------------------------------------------------------
// Rendering

static void put_right_justified(const char* text, int length, char line[COEF_LINE_BYTES])
{
    std::memset(line, ' ', COEF_FIELD_WIDTH - length);
    std::memcpy(line + COEF_FIELD_WIDTH - length, text, length);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
}

void coef_render_line(double value, char line[COEF_LINE_BYTES])
{
    if (std::isnan(value)) {
        put_right_justified("nan", 3, line);
        return;
    }
    if (std::isinf(value)) {
        if (value < 0)
            put_right_justified("-inf", 4, line);
        else
            put_right_justified("inf", 3, line);
        return;
    }
    if (value == 0.0)
        value = 0.0;  // a negative zero is written without its sign

    // to_chars gives the correctly rounded digits with an exponent of at
    // least two digits; the format needs exactly three.
    char text[40];
    std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14);
    int length = static_cast<int>(result.ptr - text);
    int exponent_digits = 0;
    while (text[length - 1 - exponent_digits] != '+' && text[length - 1 - exponent_digits] != '-')
        ++exponent_digits;
    char field[COEF_FIELD_WIDTH];
    int mantissa_and_sign = length - exponent_digits;  // up to and including the exponent sign
    std::memcpy(field, text, mantissa_and_sign);
    int n = mantissa_and_sign;
    for (int pad = exponent_digits; pad < 3; ++pad)
        field[n++] = '0';
    std::memcpy(field + n, text + mantissa_and_sign, exponent_digits);
    n += exponent_digits;
    put_right_justified(field, n, line);
}

// ---------------------------------------------------------------------------
// Writing

CoefWriter* coef_create(const char* name)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr)
        return nullptr;
    CoefWriter* writer = new (std::nothrow) CoefWriter{file};
    if (writer == nullptr)
        std::fclose(file);
    return writer;
}

bool coef_write_value(CoefWriter* writer, double value)
{
    char line[COEF_LINE_BYTES];
    coef_render_line(value, line);
    return std::fwrite(line, 1, COEF_LINE_BYTES, writer->file) == COEF_LINE_BYTES;
}

bool coef_close(CoefWriter* writer)
{
    bool flushed = std::fflush(writer->file) == 0 && !std::ferror(writer->file);
    bool closed = std::fclose(writer->file) == 0;
    delete writer;
    return flushed && closed;
}

// ---------------------------------------------------------------------------
// Reading lines

static void refill(CoefReader* reader)
{
    reader->position = 0;
    reader->length = std::fread(reader->block, 1, READ_BLOCK_SIZE, reader->file);
    if (reader->length == 0) {
        reader->text_ended = true;
        if (std::ferror(reader->file))
            reader->failed = true;
    }
}

// The next raw byte, or -1 at the end of the file or after a failure.
static int next_byte(CoefReader* reader)
{
    if (reader->position == reader->length) {
        if (reader->text_ended)
            return -1;
        refill(reader);
        if (reader->length == 0)
            return -1;
    }
    return reader->block[reader->position++];
}

static int peek_byte(CoefReader* reader)
{
    int c = next_byte(reader);
    if (c >= 0)
        --reader->position;
    return c;
}

// The next character of the text as read, or -1 when the text has ended.
static int next_text_char(CoefReader* reader)
{
    int c = next_byte(reader);
    if (c == CTRL_Z) {
        reader->text_ended = true;
        reader->position = reader->length;
        return -1;
    }
    if (c == '\r' && peek_byte(reader) == '\n')
        return next_byte(reader);
    return c;
}

CoefReader* coef_open(const char* name)
{
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return nullptr;
    CoefReader* reader = new (std::nothrow) CoefReader;
    if (reader == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    reader->file = file;
    reader->text_ended = false;
    reader->failed = false;
    // Reading the first block at once turns a name that opens but cannot be
    // read (a directory) into a failure to open.
    refill(reader);
    if (reader->failed) {
        coef_close(reader);
        return nullptr;
    }
    return reader;
}

CoefReadResult coef_read_line(CoefReader* reader, char line[COEF_LINE_BUFFER_SIZE])
{
    int stored = 0;
    while (stored < COEF_LINE_MAX) {
        int c = next_text_char(reader);
        if (c < 0)
            break;
        line[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[stored] = '\0';
    if (reader->failed)
        return COEF_READ_ERROR;
    return stored > 0 ? COEF_READ_LINE : COEF_READ_END;
}

void coef_rewind(CoefReader* reader)
{
    reader->position = 0;
    reader->length = 0;
    reader->text_ended = false;
    if (std::fseek(reader->file, 0, SEEK_SET) != 0) {
        reader->text_ended = true;
        reader->failed = true;
    }
}

void coef_close(CoefReader* reader)
{
    std::fclose(reader->file);
    delete reader;
}

// ---------------------------------------------------------------------------
// The number rule

static bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Exponents are clamped here: beyond it every nonzero mantissa of a line
// (at most 255 digits) overflows or underflows anyway.
static constexpr long EXPONENT_CLAMP = 100000;

int coef_parse_line(const char* line, double* value)
{
    const char* p = line;
    while (is_white_space(*p))
        ++p;
    if (*p == '\0')
        return -1;

    const char* number = p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* mantissa = p;
    const char* integer_end;
    const char* fraction_begin;
    while (is_digit(*p))
        ++p;
    integer_end = p;
    fraction_begin = p;
    if (*p == '.') {
        ++p;
        fraction_begin = p;
        while (is_digit(*p))
            ++p;
    }
    const char* mantissa_end = p;
    if (integer_end == mantissa && mantissa_end == fraction_begin)
        return 0;  // no digit before or after the point

    // An exponent letter without digits contributes nothing; the conversion
    // then sees the mantissa alone.
    const char* end = mantissa_end;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exponent_negative = false;
        if (*q == '+' || *q == '-') {
            exponent_negative = *q == '-';
            ++q;
        }
        if (is_digit(*q)) {
            while (is_digit(*q)) {
                if (exponent < EXPONENT_CLAMP)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (exponent_negative)
                exponent = -exponent;
            end = q;
        }
    }

    // from_chars does not take a plus sign.
    const char* first = negative ? number : mantissa;
    double result = 0.0;
    std::from_chars_result converted = std::from_chars(first, end, result, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) {
        // Out of range means beyond the largest double or below half the
        // smallest subnormal; the decimal exponent of the first nonzero
        // digit tells which.
        long magnitude = 0;
        const char* digit = mantissa;
        while (digit < integer_end && *digit == '0')
            ++digit;
        if (digit < integer_end) {
            magnitude = integer_end - digit - 1;
        } else {
            digit = fraction_begin;
            while (digit < mantissa_end && *digit == '0')
                ++digit;
            magnitude = -(digit - fraction_begin) - 1;
        }
        result = magnitude + exponent >= 0 ? HUGE_VAL : 0.0;
        if (negative)
            result = -result;
    }
    *value = result;
    return 1;
}
