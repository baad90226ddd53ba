// SPDX-License-Identifier: MIT
// The output forms: every layout that a table can be written in as one row
// of the table FORMS below, the kinds of value each writes (doubles, Q
// integers, floats), and the options that choose them.  The table writer
// knows the forms; everything goes through the writer's block like the
// default lines.  A new form is a row here (with its option, when it has
// one), its manual lines and its test rows.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "code_placement.h"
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

std::size_t coef_utf8_character(const char* text, std::size_t available, std::size_t* valid_prefix)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    std::size_t prefix = 0;
    std::size_t length = 0;
    if (available > 0 && c[0] < 0x80) {
        length = 1;
    } else if (available > 0) {
        // The lead byte tells the length and the range of the second byte,
        // which keeps out the longer forms (after E0 and F0), the
        // surrogates (after ED) and what lies beyond U+10FFFF (after F4).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c[0] >= 0xC2 && c[0] <= 0xDF) {
            length = 2;
        } else if (c[0] >= 0xE0 && c[0] <= 0xEF) {
            length = 3;
            low = c[0] == 0xE0 ? 0xA0 : 0x80;
            high = c[0] == 0xED ? 0x9F : 0xBF;
        } else if (c[0] >= 0xF0 && c[0] <= 0xF4) {
            length = 4;
            low = c[0] == 0xF0 ? 0x90 : 0x80;
            high = c[0] == 0xF4 ? 0x8F : 0xBF;
        }
        prefix = length != 0 ? 1 : 0;
        while (prefix < length && prefix < available &&
               c[prefix] >= (prefix == 1 ? low : 0x80) && c[prefix] <= (prefix == 1 ? high : 0xBF))
            ++prefix;
        if (prefix < length)
            length = 0;
    }
    if (valid_prefix != nullptr)
        *valid_prefix = length != 0 ? length : prefix;
    return length;
}

// The text with each character (a byte that begins no valid UTF-8 character
// counts as one) that kept does not keep replaced by one replacement.
static std::string each_character_kept_or(const char* text, bool (*kept)(char c), char replacement)
{
    std::string result;
    for (std::size_t at = 0, length = std::strlen(text); at < length;) {
        std::size_t bytes = coef_utf8_character(text + at, length - at);
        if (bytes == 1 && kept(text[at]))
            result += text[at];
        else
            result += replacement;
        at += bytes > 0 ? bytes : 1;
    }
    return result;
}

static bool printable_ascii(char c)
{
    return c >= ' ' && c <= '~';
}

COEF_HOT
std::string coef_printable_base_name(const char* file_name)
{
    return each_character_kept_or(base_name(file_name), printable_ascii, '?');
}

static bool c_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

static bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// C_NAMES_TAKEN, generated from the compilers' headers.
#include "c_names.inc"

// The names of the C library with a width N, any decimal digits: BEFORE N
// AFTER (intN_t, INT_LEASTN_MAX, INTN_C, PRIdFASTN, ...).
struct WidthName {
    const char* before;
    const char* after;
};
static const WidthName WIDTH_NAMES[] = {
    {"int", "_t"},        {"uint", "_t"},        {"int_least", "_t"},   {"uint_least", "_t"},
    {"int_fast", "_t"},   {"uint_fast", "_t"},   {"INT", "_MIN"},       {"INT", "_MAX"},
    {"UINT", "_MAX"},     {"INT_LEAST", "_MIN"}, {"INT_LEAST", "_MAX"}, {"UINT_LEAST", "_MAX"},
    {"INT_FAST", "_MIN"}, {"INT_FAST", "_MAX"},  {"UINT_FAST", "_MAX"}, {"INT", "_C"},
    {"UINT", "_C"},
};
// The format macros: PRI or SCN, a conversion, then N, LEASTN or FASTN.
struct FormatNames {
    const char* before;
    const char* conversions;
};
static const FormatNames FORMAT_NAMES[] = {{"PRI", "diouxX"}, {"SCN", "diuox"}};
static const char* const FORMAT_WIDTHS[] = {"", "LEAST", "FAST"};

// Whether name is before, one or more decimal digits, then after.
static bool width_name(const std::string& name, const std::string& before, const char* after)
{
    std::size_t after_length = std::strlen(after);
    if (name.size() <= before.size() + after_length || name.compare(0, before.size(), before) != 0 ||
        name.compare(name.size() - after_length, after_length, after) != 0)
        return false;
    for (std::size_t i = before.size(); i < name.size() - after_length; ++i)
        if (!digit(name[i]))
            return false;
    return true;
}

static bool taken(const std::string& name)
{
    const std::uint16_t* end = C_NAMES_TAKEN_AT + sizeof C_NAMES_TAKEN_AT / sizeof C_NAMES_TAKEN_AT[0];
    const std::uint16_t* found =
        std::lower_bound(C_NAMES_TAKEN_AT, end, name.c_str(),
                         [](std::uint16_t at, const char* b) { return std::strcmp(C_NAMES_TAKEN + at, b) < 0; });
    if (found != end && name == C_NAMES_TAKEN + *found)
        return true;
    for (const WidthName& pattern : WIDTH_NAMES)
        if (width_name(name, pattern.before, pattern.after))
            return true;
    for (const FormatNames& names : FORMAT_NAMES)
        for (const char* conversion = names.conversions; *conversion != '\0'; ++conversion)
            for (const char* width : FORMAT_WIDTHS)
                if (width_name(name, std::string(names.before) + *conversion + width, ""))
                    return true;
    return false;
}

// The name of one output alone.
static std::string c_name(const char* file_name)
{
    std::string name = base_name(file_name);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    name = each_character_kept_or(name.c_str(), c_name_character, '_');
    if (name.empty())
        return "x";
    // A leading "_" is the compiler's at file scope.
    if (digit(name[0]) || name[0] == '_')
        name.insert(0, 1, 'x');
    if (taken(name))
        name += '_';
    return name;
}

std::string coef_c_identifier(const char* file_name, const char* first_file_name)
{
    std::string name = c_name(file_name);
    if (first_file_name != nullptr && c_name(first_file_name) == name) {
        name += "_2";
        // M_SQRT1 and M_SQRT1 would make <math.h>'s M_SQRT1_2.
        if (taken(name))
            name += '_';
    }
    return name;
}

// A number in the default lines' style with digits + 1 significant digits:
// the exponent with its sign and three digits, zero unsigned; what
// std::to_chars, exact on every platform, writes with two exponent digits at
// least, widened.  Returns the length.
static std::size_t put_scientific(double value, int digits, char* out)
{
    if (value == 0.0)
        value = 0.0;  // -0.0 too
    char text[40];
    std::to_chars_result result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits);
    const char* e = std::strchr(text, 'e');
    std::size_t mantissa = static_cast<std::size_t>(e - text);
    std::memcpy(out, text, mantissa);
    std::size_t at = mantissa;
    out[at++] = 'e';
    out[at++] = e[1];
    std::size_t exponent = static_cast<std::size_t>(result.ptr - (e + 2));
    for (std::size_t pad = exponent; pad < 3; ++pad)
        out[at++] = '0';
    std::memcpy(out + at, e + 2, exponent);
    return at + exponent;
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

// The bits/4 upper-case hex digits of value mod 2^bits (two's complement).
static std::size_t put_hex(std::uint64_t value, int bits, char* out)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    int count = bits / 4;
    for (int i = 0; i < count; ++i)
        out[i] = DIGITS[(value >> (4 * (count - 1 - i))) & 15];
    return static_cast<std::size_t>(count);
}

// The word of a Q format, as its processors keep it: 16 bits up to Q15, 24
// up to Q23, 32 above.
static int q_word_bits(int q_bits)
{
    return q_bits <= 15 ? 16 : q_bits <= 23 ? 24 : 32;
}

static std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

static std::uint32_t bits_of(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

static float float_of_bits(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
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

// What a value is written as.
enum ValueKind {
    DOUBLES,
    Q_INTEGERS,
    FLOATS,
};

static ValueKind kind_of(const CoefForm& form)
{
    return form.q_bits > 0 ? Q_INTEGERS : form.floats ? FLOATS : DOUBLES;
}

// One value of a table, as its kind writes it.
struct Value {
    double d;
    std::int32_t q;
    float f;
};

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

// The float nearest to value, ties to even (the conversion's own rounding,
// in the mode console_start sets).  Where value lies exactly halfway between
// two floats and sides tell on which side the exact value it stands for
// lies, that side's float: as for the Q integers, every midpoint of two
// floats is a double, so the exact value rounds as its double does but
// there.  An infinity, a NaN or a value that rounds beyond the largest
// float does not fit.
static CoefTableOutcome float_value(double value, std::size_t index, const CoefSides* sides, float* f)
{
    float r = static_cast<float>(value);
    if (!(r - r == 0.0f))
        return COEF_TABLE_NOT_A_FLOAT;
    double nearest = static_cast<double>(r);
    if (sides != nullptr && nearest != value) {
        // The float on value's other side: one step of r's bits away (from
        // zero, the smallest subnormal of value's sign).
        std::uint32_t bits = bits_of(r);
        float other = r == 0.0f ? float_of_bits(value < 0.0 ? 0x80000001u : 1u)
                      : (value > nearest) == (r > 0.0f) ? float_of_bits(bits + 1)
                                                          : float_of_bits(bits - 1);
        // Two neighbouring floats sum exactly in a double, and halve exactly.
        if (other - other == 0.0f && (nearest + static_cast<double>(other)) * 0.5 == value) {
            int side = sides->side_of(sides->context, index, value);
            if (side == 0)
                return COEF_TABLE_SIDE_UNKNOWN;
            bool other_above = other > r;
            if ((side > 0) == other_above)
                r = other;
        }
    }
    *f = r;
    return COEF_TABLE_WRITTEN;
}

static CoefTableOutcome value_of(const CoefTableWriter* out, double value, std::size_t index, const CoefSides* sides,
                                 Value* v)
{
    v->d = value;
    switch (kind_of(out->form)) {
    case Q_INTEGERS:
        return q_integer(out, value, index, sides, &v->q);
    case FLOATS:
        return float_value(value, index, sides, &v->f);
    case DOUBLES:
        break;
    }
    // A C source and an assembler have no literal for an infinity or a NaN.
    if (!(value - value == 0.0) && out->form.c_array)
        return COEF_TABLE_NOT_A_C_ARRAY;
    if (!(value - value == 0.0) && out->form.assembler != COEF_NO_ASSEMBLER)
        return COEF_TABLE_NOT_ASSEMBLER_DATA;
    return COEF_TABLE_WRITTEN;
}

// Whether every value of a run can be written in the form: the refused
// one's line and value are kept.
static CoefTableOutcome check_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                                  const CoefSides* sides)
{
    if (kind_of(out->form) == DOUBLES && !out->form.c_array && out->form.assembler == COEF_NO_ASSEMBLER)
        return COEF_TABLE_WRITTEN;  // the default lines hold every double
    for (std::size_t i = 0; i < count; ++i) {
        Value v;
        CoefTableOutcome outcome = value_of(out, values[i * stride], i, sides, &v);
        if (outcome != COEF_TABLE_WRITTEN) {
            out->line = static_cast<long long>(out->written + i) + 1;
            out->value = values[i * stride];
            return outcome;
        }
    }
    return COEF_TABLE_WRITTEN;
}

// The lines of the line forms: each value its own line, CR LF.
static std::size_t put_line(const CoefTableWriter* out, const Value& v, char* at)
{
    switch (kind_of(out->form)) {
    case DOUBLES:
        coef_render_line(v.d, at);
        return COEF_LINE_BYTES;
    case FLOATS:
        coef_render_line(static_cast<double>(v.f), at);
        return COEF_LINE_BYTES;
    case Q_INTEGERS:
        break;
    }
    int q_bits = out->form.q_bits;
    if (out->form.hex) {
        at[0] = '0';
        at[1] = 'x';
        std::size_t n = 2 + put_hex(static_cast<std::uint64_t>(static_cast<std::int64_t>(v.q)), q_word_bits(q_bits), at + 2);
        at[n] = '\r';
        at[n + 1] = '\n';
        return n + 2;
    }
    int width = coef_q_field_width(q_bits);
    put_q_line(v.q, width, at);
    return static_cast<std::size_t>(width) + 2;
}

// A C array's element: a double, a float with its f, or an integer (in
// decimal, or in hex in the array's own type).
static std::size_t put_c_element(const CoefTableWriter* out, const Value& v, char* at)
{
    switch (kind_of(out->form)) {
    case DOUBLES:
        return put_scientific(v.d, 16, at);
    case FLOATS: {
        std::size_t n = put_scientific(static_cast<double>(v.f), 8, at);
        at[n] = 'f';
        return n + 1;
    }
    case Q_INTEGERS:
        break;
    }
    if (!out->form.hex)
        return put_integer(v.q, at);
    bool narrow = out->form.q_bits <= 15;
    const char* cast = narrow ? "(int16_t)0x" : "(int32_t)0x";
    std::size_t n = std::strlen(cast);
    std::memcpy(at, cast, n);
    return n + put_hex(static_cast<std::uint64_t>(static_cast<std::int64_t>(v.q)), narrow ? 16 : 32, at + n);
}

// A dc directive's value: $ and the Q integer in hex, in its format's word.
static std::size_t put_dc_value(const CoefTableWriter* out, const Value& v, char* at)
{
    at[0] = '$';
    return 1 + put_hex(static_cast<std::uint64_t>(static_cast<std::int64_t>(v.q)), q_word_bits(out->form.q_bits), at + 1);
}

// The bytes of a GNU-assembler value: Q integers in 16 or 32 bits, a float's
// or a double's bits (zero of either sign all zero), so that no assembler
// rounds anything.
static int gas_bytes(const CoefForm& form)
{
    switch (kind_of(form)) {
    case Q_INTEGERS:
        return form.q_bits <= 15 ? 2 : 4;
    case FLOATS:
        return 4;
    case DOUBLES:
        break;
    }
    return 8;
}

static std::size_t put_gas_value(const CoefTableWriter* out, const Value& v, char* at)
{
    at[0] = '0';
    at[1] = 'x';
    std::uint64_t bits = 0;
    switch (kind_of(out->form)) {
    case Q_INTEGERS:
        bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.q));
        break;
    case FLOATS:
        bits = v.f == 0.0f ? 0 : bits_of(v.f);
        break;
    case DOUBLES:
        bits = v.d == 0.0 ? 0 : bits_of(v.d);
        break;
    }
    return 2 + put_hex(bits, 8 * gas_bytes(out->form), at + 2);
}

static std::string identifier_of(const CoefTableWriter* out)
{
    return coef_c_identifier(out->table.file_name, out->table.first_file_name);
}

static void write_text(CoefTableWriter* out, const std::string& text)
{
    coef_write_bytes(out->writer, text.data(), text.size());
}

static void c_array_first_line(CoefTableWriter* out)
{
    write_text(out, "/* " + std::string(out->table.comment) + " */\n");
}

static void c_array_head(CoefTableWriter* out)
{
    std::string head;
    const char* type = "double";
    if (kind_of(out->form) == Q_INTEGERS) {
        head += "#include <stdint.h>\n";
        type = out->form.q_bits <= 15 ? "int16_t" : "int32_t";
    } else if (kind_of(out->form) == FLOATS) {
        type = "float";
    }
    if (out->form.c_attribute != nullptr)
        head += std::string(out->form.c_attribute) + " ";
    head += "static const " + std::string(type) + " " + identifier_of(out) + "[" + std::to_string(out->table.count) +
            "] = {\n";
    write_text(out, head);
}

static void c_array_tail(CoefTableWriter* out)
{
    write_text(out, "};\n");
}

static void dc_first_line(CoefTableWriter* out)
{
    write_text(out, "; " + std::string(out->table.comment) + "\n");
}

static void gas_head(CoefTableWriter* out)
{
    std::string name = identifier_of(out);
    int align = gas_bytes(out->form);
    if (out->form.align > align)
        align = out->form.align;
    std::string section = out->form.section != nullptr ? out->form.section : ".rodata";
    write_text(out, "\t.section\t" + section + ",\"a\",%progbits\n\t.balign\t" + std::to_string(align) +
                        "\n\t.global\t" + name + "\n\t.type\t" + name + ", \"object\"\n" + name + ":\n");
}

static void gas_tail(CoefTableWriter* out)
{
    std::string name = identifier_of(out);
    write_text(out, "\t.size\t" + name + ", . - " + name + "\n\t.section\t.note.GNU-stack,\"\",%progbits\n");
}

static const char* gas_line_start(const CoefTableWriter* out)
{
    int bytes = gas_bytes(out->form);
    return bytes == 2 ? "\t.2byte\t" : bytes == 4 ? "\t.4byte\t" : "\t.8byte\t";
}

static const char* no_line_start(const CoefTableWriter*)
{
    return "";
}

static const char* c_array_line_start(const CoefTableWriter*)
{
    return "    ";
}

static const char* dc_line_start(const CoefTableWriter*)
{
    return "\tdc\t";
}

// The forms' layouts, each a row: its layout; whether it can hold an empty
// table; the values a line; what it writes always (its first line), before
// the first value and after the last (when there are values); how a line
// begins, what stands between two values of a line and after each value,
// and how a line ends; how a value is written.
struct FormRow {
    CoefLayout layout;
    bool holds_empty;
    int per_line;
    void (*first_line)(CoefTableWriter* out);
    void (*head)(CoefTableWriter* out);
    void (*tail)(CoefTableWriter* out);
    const char* (*line_start)(const CoefTableWriter* out);
    const char* separator;
    const char* after_value;
    const char* line_end;
    std::size_t (*put)(const CoefTableWriter* out, const Value& v, char* at);
};

static const FormRow FORMS[] = {
    {COEF_LINES, true, 1, nullptr, nullptr, nullptr, no_line_start, "", "", "", put_line},
    {COEF_C_ARRAY, false, 4, c_array_first_line, c_array_head, c_array_tail, c_array_line_start, " ", ",", "\n",
     put_c_element},
    {COEF_DC, true, 8, dc_first_line, nullptr, nullptr, dc_line_start, ",", "", "\n", put_dc_value},
    {COEF_GAS, true, 8, c_array_first_line, gas_head, gas_tail, gas_line_start, ", ", "", "\n", put_gas_value},
};

// The layout that the form's options choose.
static CoefLayout layout_of(const CoefForm& form)
{
    return form.c_array ? COEF_C_ARRAY
           : form.assembler == COEF_ASSEMBLER_DC ? COEF_DC
           : form.assembler == COEF_ASSEMBLER_GAS ? COEF_GAS
                                                : COEF_LINES;
}

COEF_HOT
std::size_t coef_table_bytes(const CoefForm& form, std::size_t count)
{
    if (layout_of(form) != COEF_LINES)
        return 0;
    // Every line of the form is as long as a zero's.
    CoefTableWriter out = {};
    out.form = form;
    char line[COEF_LINE_BUFFER_SIZE];
    return count * put_line(&out, Value{}, line);
}

COEF_HOT
CoefTableOutcome coef_table_begin(CoefTableWriter* out, CoefWriter* writer, const CoefTable& table,
                                  const CoefForm& form)
{
    int row = 0;
    while (FORMS[row].layout != layout_of(form))
        ++row;
    *out = CoefTableWriter{writer, form, table, row, power_of_half(form.shift), 0, 0, false, false, 0, 0.0};
    if (table.count == 0 && !FORMS[row].holds_empty)
        return COEF_TABLE_NOT_A_C_ARRAY;
    return COEF_TABLE_WRITTEN;
}

// The first line, and with the first value what goes before it: written
// only once a run has been checked, so that a refused table writes nothing.
static void start(CoefTableWriter* out, std::size_t count)
{
    const FormRow& row = FORMS[out->row];
    if (!out->started && row.first_line != nullptr)
        row.first_line(out);
    out->started = true;
    if (!out->head_written && count > 0 && row.head != nullptr)
        row.head(out);
    out->head_written = out->head_written || count > 0;
}

// Appends text to a buffer of lines, written out when nearly full.
struct LineBuffer {
    char bytes[4096];
    std::size_t used;
};

static void append(LineBuffer* buffer, const char* text)
{
    std::size_t n = std::strlen(text);
    std::memcpy(buffer->bytes + buffer->used, text, n);
    buffer->used += n;
}

// Every form but the default lines, value by value through a buffer of
// lines.  Out of line, so that its buffer's 4 KiB on the stack stand above
// no run of the default lines: the renderer's frames below them touched a
// page that the run needed nowhere else.
__attribute__((noinline)) static void write_run_by_values(CoefTableWriter* out, const double* values,
                                                          std::size_t count, std::size_t stride,
                                                          const CoefSides* sides)
{
    const FormRow& row = FORMS[out->row];
    // Room for the longest value and what stands around it.
    constexpr std::size_t ROOM = 64;
    LineBuffer buffer;
    buffer.used = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Value v;
        value_of(out, values[i * stride], i, sides, &v);
        append(&buffer, out->column == 0 ? row.line_start(out) : row.separator);
        buffer.used += row.put(out, v, buffer.bytes + buffer.used);
        append(&buffer, row.after_value);
        if (++out->column == row.per_line) {
            append(&buffer, row.line_end);
            out->column = 0;
        }
        if (buffer.used > sizeof buffer.bytes - ROOM) {
            coef_write_bytes(out->writer, buffer.bytes, buffer.used);
            buffer.used = 0;
        }
    }
    coef_write_bytes(out->writer, buffer.bytes, buffer.used);
}

static void write_run(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                      const CoefSides* sides)
{
    const FormRow& row = FORMS[out->row];
    if (row.layout == COEF_LINES && kind_of(out->form) == DOUBLES)
        coef_write_values(out->writer, values, count, stride);  // the renderer's own runs
    else
        write_run_by_values(out, values, count, stride, sides);
}

COEF_HOT
CoefTableOutcome coef_table_add(CoefTableWriter* out, const double* values, std::size_t count, std::size_t stride,
                                const CoefSides* sides)
{
    CoefTableOutcome outcome = check_run(out, values, count, stride, sides);
    if (outcome != COEF_TABLE_WRITTEN)
        return outcome;
    start(out, count);
    write_run(out, values, count, stride, sides);
    out->written += count;
    return COEF_TABLE_WRITTEN;
}

COEF_HOT
void coef_table_end(CoefTableWriter* out)
{
    const FormRow& row = FORMS[out->row];
    start(out, 0);
    if (out->written == 0)
        return;  // an empty table is its first line alone
    if (out->column != 0)
        coef_write_bytes(out->writer, row.line_end, std::strlen(row.line_end));
    if (row.tail != nullptr)
        row.tail(out);
}

// ---------------------------------------------------------------------------
// The options that choose a form

const CoefFormOption COEF_FORM_OPTIONS[] = {
    {"format", true}, {"c-array", false}, {"asm", true}, {"hex", false},
    {"align", true},  {"section", true},  {"c-attribute", true},
};
const int COEF_FORM_OPTION_COUNT = sizeof COEF_FORM_OPTIONS / sizeof COEF_FORM_OPTIONS[0];

// A section's name: letters, digits, ".", "_" and "$", 1 to 200 of them.
static bool section_name(const char* text)
{
    std::size_t length = std::strlen(text);
    if (length < 1 || length > 200)
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
              *c == '_' || *c == '$'))
            return false;
    return true;
}

// An attribute's text: 1 to 200 printable ASCII characters.
static bool attribute_text(const char* text)
{
    std::size_t length = std::strlen(text);
    if (length < 1 || length > 200)
        return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c < ' ' || *c > '~')
            return false;
    return true;
}

bool coef_form_option(int index, const char* value, CoefForm* form)
{
    switch (index) {
    case 0:
        if (std::strcmp(value, "float") == 0) {
            form->floats = true;
            return true;
        }
        return coef_parse_format(value, &form->q_bits);
    case 1:
        form->c_array = true;
        return true;
    case 2:
        form->assembler = std::strcmp(value, "dc") == 0    ? COEF_ASSEMBLER_DC
                          : std::strcmp(value, "gas") == 0 ? COEF_ASSEMBLER_GAS
                                                           : COEF_NO_ASSEMBLER;
        return form->assembler != COEF_NO_ASSEMBLER;
    case 3:
        form->hex = true;
        return true;
    case 4: {
        // A power of two from 1 to 4096.
        int align = 0;
        if (!coef_parse_small_number(value, 4096, &align) || align == 0 || (align & (align - 1)) != 0)
            return false;
        form->align = align;
        return true;
    }
    case 5:
        form->section = value;
        return section_name(value);
    case 6:
        form->c_attribute = value;
        return attribute_text(value);
    default:
        return false;
    }
}

COEF_HOT
bool coef_form_valid(const CoefForm& form)
{
    bool q = form.q_bits > 0;
    bool gas = form.assembler == COEF_ASSEMBLER_GAS;
    if (form.c_array && form.assembler != COEF_NO_ASSEMBLER)
        return false;
    if (form.assembler == COEF_ASSEMBLER_DC && !q)
        return false;
    if (form.hex && (!q || form.assembler != COEF_NO_ASSEMBLER))
        return false;
    if ((form.section != nullptr || form.align != 0) && !gas)
        return false;
    if (form.c_attribute != nullptr && !form.c_array)
        return false;
    return true;
}

bool coef_form_takes_tolerance(const CoefForm& form, double tolerance)
{
    // Only lines that the number rule reads: no hex, no C array, no assembler.
    if (layout_of(form) != COEF_LINES || form.hex)
        return false;
    if (coef_form_tolerance_unit(form) == COEF_WHOLE_UNITS)
        return tolerance >= 0.0 && tolerance <= COEF_Q_TOLERANCE_MAX && tolerance == static_cast<double>(static_cast<std::int64_t>(tolerance));
    return true;
}

CoefToleranceUnit coef_form_tolerance_unit(const CoefForm& form)
{
    return kind_of(form) == Q_INTEGERS ? COEF_WHOLE_UNITS : COEF_TIMES_LARGEST;
}
