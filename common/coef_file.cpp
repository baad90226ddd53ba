#include "coef_file.h"

#include <cfloat>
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

// The digits and decimal exponent of a positive value, taken from the
// scientific form that to_chars writes: "d.ddde+dd", or "de+dd" for a
// single digit, with two or three exponent digits.  The digits are read by
// position rather than scanned for, which keeps this free of branches that
// depend on the value.
struct Decimal {
    char digits[24];
    int count;
    int exponent;
};

static Decimal to_chars_decimal(double magnitude, int precision)
{
    char text[48];
    std::to_chars_result result =
        precision < 0 ? std::to_chars(text, text + 32, magnitude, std::chars_format::scientific)
                      : std::to_chars(text, text + 32, magnitude, std::chars_format::scientific, precision);
    int length = static_cast<int>(result.ptr - text);
    int exponent_digits = text[length - 4] == 'e' ? 2 : 3;
    int e = length - exponent_digits - 2;  // the position of 'e'
    const char* x = text + length - exponent_digits;
    int exponent = exponent_digits == 2 ? (x[0] - '0') * 10 + (x[1] - '0')
                                        : (x[0] - '0') * 100 + (x[1] - '0') * 10 + (x[2] - '0');
    Decimal d;
    d.digits[0] = text[0];
    std::memcpy(d.digits + 1, text + 2, 16);  // the fraction, and what follows it
    d.count = e == 1 ? 1 : e - 1;
    d.exponent = text[e + 1] == '-' ? -exponent : exponent;
    return d;
}

// The 15 significant digits of a positive finite value, correctly rounded
// (halves to even), and its decimal exponent.
//
// The fast way starts from the shortest digits that read back to the value,
// which to_chars gives as the closest such string of that length.  For a
// normal double, 15 digits or fewer are already the 15-digit rounding
// (its error of at most half an ulp is below half a unit of the 15th
// digit).  With 16 or 17 digits, the string is within half a unit of its
// last digit of the exact value, so its digits after the 15th decide the
// rounding unless they read exactly 5 or 50; then, and for subnormals, the
// exact digits at precision 14 are computed instead.
static Decimal fifteen_digits(double magnitude)
{
    if (magnitude >= DBL_MIN) {
        Decimal d = to_chars_decimal(magnitude, -1);
        if (d.count <= 15) {
            while (d.count < 15)
                d.digits[d.count++] = '0';
            return d;
        }
        bool half = d.digits[15] == '5' && (d.count == 16 || d.digits[16] == '0');
        if (!half) {
            d.count = 15;
            if (d.digits[15] >= '5') {
                int i = 14;
                while (i >= 0 && d.digits[i] == '9')
                    d.digits[i--] = '0';
                if (i >= 0) {
                    ++d.digits[i];
                } else {
                    d.digits[0] = '1';  // 9.99...9 carried into 10.0...0
                    ++d.exponent;
                }
            }
            return d;
        }
    }
    return to_chars_decimal(magnitude, 14);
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
    // Sign, leading digit, point, 14 digits, e, exponent sign, three exponent
    // digits: always 22 characters.  Zero of either sign is written unsigned.
    char* field = line;
    field[0] = value < 0 ? '-' : ' ';
    Decimal d;
    if (value == 0.0) {
        std::memset(d.digits, '0', 15);
        d.exponent = 0;
    } else {
        d = fifteen_digits(std::fabs(value));
    }
    field[1] = d.digits[0];
    field[2] = '.';
    std::memcpy(field + 3, d.digits + 1, 14);
    field[17] = 'e';
    field[18] = d.exponent < 0 ? '-' : '+';
    int exponent = d.exponent < 0 ? -d.exponent : d.exponent;
    field[19] = static_cast<char>('0' + exponent / 100);
    field[20] = static_cast<char>('0' + exponent / 10 % 10);
    field[21] = static_cast<char>('0' + exponent % 10);
    line[COEF_FIELD_WIDTH] = '\r';
    line[COEF_FIELD_WIDTH + 1] = '\n';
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
