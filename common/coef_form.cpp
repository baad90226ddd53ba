// SPDX-License-Identifier: MIT
// The output forms: every form that a table can be written in, as one row
// of the table FORMS below, and the options that choose one.  The table
// writer knows the forms; everything goes through the writer's block like
// the default lines.  A new form is a row here (with its option, when it
// has one), its manual lines and its test rows.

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

bool coef_parse_small_number(const char* text, int most, int* value)
{
    if (text[0] == '\0' || (text[0] == '0' && text[1] != '\0'))
        return false;
    long long number = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        number = number * 10 + (*c - '0');
        if (number > most)
            return false;
    }
    *value = static_cast<int>(number);
    return true;
}

bool coef_parse_format(const char* text, int* q_bits)
{
    if (std::strcmp(text, "text") == 0) {
        *q_bits = 0;
        return true;
    }
    int n = 0;
    if (text[0] != 'q' || !coef_parse_small_number(text + 1, COEF_Q_MAX_BITS, &n) || n == 0)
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


// ---------------------------------------------------------------------------
// The table writer

// 2^-shift, exactly.
static double power_of_half(int shift)
{
    double factor = 1.0;
    for (int i = 0; i < shift; ++i)
        factor *= 0.5;
    return factor;
}

// The Q integer of a table's value in its form.
static CoefTableOutcome q_integer(const CoefTableWriter* out, double value, std::size_t index, const CoefSides* sides,
                                  std::int32_t* q)
{
    double shifted = value * out->factor;
    int q_bits = out->form.q_bits;
    if (sides != nullptr && coef_q_halfway(shifted, q_bits)) {
        int side = sides->side_of(sides->context, index, shifted);
        return side != 0 && coef_q_of_side(shifted, q_bits, side, q) ? COEF_TABLE_WRITTEN : COEF_TABLE_SIDE_UNKNOWN;
    }
    return coef_q_of(shifted, q_bits, q) ? COEF_TABLE_WRITTEN : COEF_TABLE_DOES_NOT_FIT;
}

// Whether every value of a run can be written in the form: the refused
// one's line and value are kept.
static CoefTableOutcome check_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                                  const CoefSides* sides)
{
    if (out->form.q_bits == 0 && !out->form.c_array)
        return COEF_TABLE_WRITTEN;  // the default lines hold every double
    for (std::size_t i = 0; i < count; ++i) {
        double value = values[i * stride];
        CoefTableOutcome outcome = COEF_TABLE_WRITTEN;
        if (out->form.q_bits > 0) {
            std::int32_t q = 0;
            outcome = q_integer(out, value, i, sides, &q);
        } else if (out->form.c_array && !(value - value == 0.0)) {
            outcome = COEF_TABLE_NOT_A_C_ARRAY;  // a C source has no literal for an infinity or a NaN
        }
        if (outcome != COEF_TABLE_WRITTEN) {
            out->line = static_cast<long long>(out->written + i) + 1;
            out->value = value;
            return outcome;
        }
    }
    return COEF_TABLE_WRITTEN;
}

// The default lines.
static void text_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                     const CoefSides*)
{
    coef_write_values(out->writer, values, count, stride);
}

// Q lines, a run of them at a time into the block.
static void q_lines_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                        const CoefSides* sides)
{
    const int width = coef_q_field_width(out->form.q_bits);
    constexpr std::size_t RUN = 256;
    char lines[RUN * 16];
    for (std::size_t first = 0; first < count; first += RUN) {
        std::size_t n = count - first < RUN ? count - first : RUN;
        for (std::size_t i = 0; i < n; ++i) {
            std::int32_t q = 0;
            q_integer(out, values[(first + i) * stride], first + i, sides, &q);
            put_q_line(q, width, lines + i * static_cast<std::size_t>(width + 2));
        }
        coef_write_bytes(out->writer, lines, n * static_cast<std::size_t>(width + 2));
    }
}

static void c_array_head(CoefTableWriter* out)
{
    std::string head = "/* " + std::string(out->table.comment) + " */\n";
    const char* type = "double";
    if (out->form.q_bits > 0) {
        head += "#include <stdint.h>\n";
        type = out->form.q_bits <= 15 ? "int16_t" : "int32_t";
    }
    head += "static const " + std::string(type) + " " + coef_c_identifier(out->table.file_name) + "[" +
            std::to_string(out->table.count) + "] = {\n";
    coef_write_bytes(out->writer, head.data(), head.size());
}

// Four values a line: four blanks, then each value and a comma, one blank
// between them.
static void c_array_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                        const CoefSides* sides)
{
    char line[4 + 4 * 26 + 1];
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (out->column == 0) {
            std::memcpy(line + at, "    ", 4);
            at += 4;
        } else {
            line[at++] = ' ';
        }
        if (out->form.q_bits > 0) {
            std::int32_t q = 0;
            q_integer(out, values[i * stride], i, sides, &q);
            at += put_integer(q, line + at);
        } else {
            at += put_double(values[i * stride], line + at);
        }
        line[at++] = ',';
        if (++out->column == 4) {
            line[at++] = '\n';
            out->column = 0;
            coef_write_bytes(out->writer, line, at);
            at = 0;
        }
    }
    coef_write_bytes(out->writer, line, at);
}

static void c_array_tail(CoefTableWriter* out)
{
    if (out->column != 0)
        coef_write_bytes(out->writer, "\n", 1);
    coef_write_bytes(out->writer, "};\n", 3);
}

// The forms, each a row: which form it is, whether it can hold an empty
// table, what it writes before the first value, how it writes a run of
// values, and what it writes after the last.
struct FormRow {
    bool (*is)(const CoefForm& form);
    bool holds_empty;
    void (*head)(CoefTableWriter* out);
    void (*run)(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                const CoefSides* sides);
    void (*tail)(CoefTableWriter* out);
};

static bool is_c_array(const CoefForm& form)
{
    return form.c_array;
}

static bool is_q_lines(const CoefForm& form)
{
    return form.q_bits > 0;
}

static bool is_text(const CoefForm&)
{
    return true;
}

// The first row that is the form is the form's.
static const FormRow FORMS[] = {
    {is_c_array, false, c_array_head, c_array_run, c_array_tail},
    {is_q_lines, true, nullptr, q_lines_run, nullptr},
    {is_text, true, nullptr, text_run, nullptr},
};

CoefTableOutcome coef_table_begin(CoefTableWriter* out, CoefWriter* writer, const CoefTable& table,
                                  const CoefForm& form)
{
    int row = 0;
    while (!FORMS[row].is(form))
        ++row;
    *out = CoefTableWriter{writer, form, table, row, power_of_half(form.shift), 0, 0, false, 0, 0.0};
    if (table.count == 0 && !FORMS[row].holds_empty)
        return COEF_TABLE_NOT_A_C_ARRAY;
    return COEF_TABLE_WRITTEN;
}

static void write_head(CoefTableWriter* out)
{
    if (!out->head_written && FORMS[out->row].head != nullptr)
        FORMS[out->row].head(out);
    out->head_written = true;
}

CoefTableOutcome coef_table_add(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                                const CoefSides* sides)
{
    CoefTableOutcome outcome = check_run(out, values, count, stride, sides);
    if (outcome != COEF_TABLE_WRITTEN)
        return outcome;
    write_head(out);
    FORMS[out->row].run(out, values, count, stride, sides);
    out->written += count;
    return COEF_TABLE_WRITTEN;
}

void coef_table_end(CoefTableWriter* out)
{
    write_head(out);
    if (FORMS[out->row].tail != nullptr)
        FORMS[out->row].tail(out);
}

// ---------------------------------------------------------------------------
// The options that choose a form

const CoefFormOption COEF_FORM_OPTIONS[] = {
    {"format", true},
    {"c-array", false},
};
const int COEF_FORM_OPTION_COUNT = sizeof COEF_FORM_OPTIONS / sizeof COEF_FORM_OPTIONS[0];

bool coef_form_option(int index, const char* value, CoefForm* form)
{
    switch (index) {
    case 0:
        return coef_parse_format(value, &form->q_bits);
    case 1:
        form->c_array = true;
        return true;
    default:
        return false;
    }
}

bool coef_form_takes_tolerance(const CoefForm& form)
{
    return form.q_bits == 0 && !form.c_array;
}
