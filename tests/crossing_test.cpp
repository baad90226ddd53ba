// SPDX-License-Identifier: MIT
// Every option set of both programs, those they take and those they refuse,
// crossed with every class of answer, in both ways of running.  Natively
// the whole cross runs; under an emulator, and against the sanitized
// programs, a pairwise cover of it: every pair of an option value, an answer
// class and a way of running at least once.  Each answer unit (a size or
// length, and for xfercoef a tap file) is a case of its own, so that ctest
// runs them side by side.
//
// Every run must end by itself with status 0, 1 or 2: 1 and 2 with a
// message, 2 with the usage line alone; a run that fails leaves every file of
// its folder as it was and makes nothing new.  A run that succeeds agrees
// with its twin in the default text format, the run of the same answers and
// --strict and reading of the taps without other options, and a --check of
// what it wrote passes.
// The twin is the reference: no value here is computed but by the programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "reference_line.h"

namespace {

// ---- The options

// Each option of the cross and the arguments it is given as; nullptr leaves
// it out.
enum OptionDimension { FORMAT, SHIFT, TOLERANCE, C_ARRAY, CHECK, STRICT, TAPS, OPTION_DIMENSIONS };
const std::vector<const char*> OPTION_VALUES[OPTION_DIMENSIONS] = {
    {nullptr, "--format=text", "--format=q1", "--format=q15", "--format=q16", "--format=q23", "--format=q24",
     "--format=q31"},
    {nullptr, "--shift=0", "--shift=1", "--shift=62"},
    {nullptr, "--tolerance=0", "--tolerance=1e-9"},
    {nullptr, "--c-array"},
    {nullptr, "--check"},
    {nullptr, "--strict"},
    {nullptr, "--taps=csv"},
};
const int FIRST_Q_FORMAT = 2;  // OPTION_VALUES[FORMAT] from here on are qN
const int TOLERANCE_ZERO = 1;  // OPTION_VALUES[TOLERANCE]: --tolerance=0

// An option set: for each option, which of its values.
using OptionSet = std::array<int, OPTION_DIMENSIONS>;

int option_set_count()
{
    int count = 1;
    for (const auto& values : OPTION_VALUES)
        count *= static_cast<int>(values.size());
    return count;
}

OptionSet option_set(int index)
{
    OptionSet set;
    for (int d = 0; d < OPTION_DIMENSIONS; ++d) {
        int size = static_cast<int>(OPTION_VALUES[d].size());
        set[d] = index % size;
        index /= size;
    }
    return set;
}

int option_index(const OptionSet& set)
{
    int index = 0;
    for (int d = OPTION_DIMENSIONS - 1; d >= 0; --d)
        index = index * static_cast<int>(OPTION_VALUES[d].size()) + set[d];
    return index;
}

std::vector<std::string> option_arguments(const OptionSet& set)
{
    std::vector<std::string> arguments;
    for (int d = 0; d < OPTION_DIMENSIONS; ++d)
        if (OPTION_VALUES[d][set[d]] != nullptr)
            arguments.push_back(OPTION_VALUES[d][set[d]]);
    return arguments;
}

// The Q format's bits, 0 for text.
int q_bits(const OptionSet& set)
{
    return set[FORMAT] >= FIRST_Q_FORMAT ? std::atoi(OPTION_VALUES[FORMAT][set[FORMAT]] + std::strlen("--format=q")) : 0;
}

int shift_of(const OptionSet& set)
{
    return set[SHIFT] == 0 ? 0 : std::atoi(OPTION_VALUES[SHIFT][set[SHIFT]] + std::strlen("--shift="));
}

// ---- The programs

struct Program {
    const char* name;
    std::string path;
    std::string usage;
    bool takes_taps;
    std::vector<std::string> outputs;
    std::vector<const char*> parts;  // each output's words in a C array's comment
    std::vector<const char*> names;  // each output's C array's name (cos and sin are <math.h>'s)
};

const Program& xfercoef()
{
    static const Program program = {"xfercoef", test_program("xfercoef", XFERCOEF_PATH),
                                    "usage: xfercoef [OPTIONS] [TAPFILE SIZE REAL IMAG]\n", true,
                                    {"re.txt", "im.txt"}, {"real parts", "imaginary parts"}, {"re", "im"}};
    return program;
}

const Program& triglist()
{
    static const Program program = {"triglist", test_program("triglist", TRIGLIST_PATH),
                                    "usage: triglist [OPTIONS] [LENGTH COSINE SINE]\n", false,
                                    {"cos.txt", "sin.txt"}, {"cosine table", "sine table"}, {"cos_", "sin_"}};
    return program;
}

// Whether the option set is in the program's cross: triglist has no
// --shift, and xfercoef's first value stands for every one it refuses.
bool in_cross(const Program& program, const OptionSet& set)
{
    return program.takes_taps || set[SHIFT] <= 1;
}

// Whether the program takes the option set, as its manual page says: a
// shift only with a Q format, and only xfercoef has one, as it alone has a
// tap file to read as csv; a tolerance only with --check and no --c-array,
// and with a Q format a whole number of units.
bool accepted(const Program& program, const OptionSet& set)
{
    if (set[TAPS] != 0 && !program.takes_taps)
        return false;
    if (set[SHIFT] != 0 && (!program.takes_taps || q_bits(set) == 0))
        return false;
    return set[TOLERANCE] == 0 ||
           (set[CHECK] != 0 && set[C_ARRAY] == 0 && (q_bits(set) == 0 || set[TOLERANCE] == TOLERANCE_ZERO));
}

// The run in the default text format that a run's values are held to: the
// same answers, --strict and reading of the taps, nothing else.
int twin_of(const OptionSet& set)
{
    OptionSet twin = {};
    twin[STRICT] = set[STRICT];
    twin[TAPS] = set[TAPS];
    return option_index(twin);
}

// ---- The answers

// The classes of an FFT size (xfercoef) and an FFT length (triglist).
// triglist runs every member; xfercoef takes one member of each class for
// each kind of tap file, member k for the k-th kind (counting round), so
// the small classes list their members in an order that gives some kinds a
// size above their tap count and others not.
struct AnswerClass {
    const char* name;
    std::vector<const char*> members;
};
const std::vector<AnswerClass> SIZE_CLASSES = {
    {"below -4", {"-5", "-64", "-32768", "-32769"}},
    {"-4 to 3", {"3", "2", "0", "1", "-1", "-4"}},
    {"4", {"4"}},
    {"a power of two", {"8", "32", "128", "2048", "8192"}},
    {"a power of four", {"16", "64", "256", "1024", "4096"}},
    {"another", {"6", "5", "1000", "66", "100", "1025", "12345"}},
    {"16384", {"16384"}},
    {"above 16384", {"16385", "20000", "32766"}},
    {"32767", {"32767"}},
    {"above 32767", {"32768", "99999999999"}},
};

// 40 positive taps in the number rule's forms, adding up to about 1.2: a
// spectrum that fits the Q formats only when shifted by 1.
std::string many_taps()
{
    static const char* const FORMS[] = {"%.17g\n", "%+.6f\r\n", "%.3e\n", "  %.10E\t\n"};
    std::string taps;
    for (int j = 0; j < 40; ++j) {
        char line[64];
        std::snprintf(line, sizeof line, FORMS[j % 4], 0.03 + ((j * 37) % 19 - 9) / 320.0);
        taps += line;
    }
    return taps;
}

struct TapKind {
    const char* name;  // as in the case's name
    std::string bytes;
};
const std::vector<TapKind> TAP_KINDS = {
    {"empty", ""},
    {"one_tap", "1\n"},
    {"many_taps", many_taps()},
    // Sums beyond the range of doubles: infinities and NaNs in the spectrum.
    {"huge_taps", "1.7e308\n1.7e308\n-1e308\n"},
    {"tiny_taps", "1e-300\n4.9e-324\n-2.2250738585072009e-308\n"},
    {"overflowing_tap", "0.5\n1e400\n"},
    {"text_after_numbers", "-0.5 volts\r\n-0.5,25\r\n"},
    {"not_a_number", "0.25\nnan\n"},
    // Three taps and a comment on one line, a fourth on the next: one tap
    // and a warning read as lines, four as csv.
    {"row_of_taps", "0.03,0.05, 0.02 # three\n0.04\n"},
};

// A unit of answers: what each run of a case answers.
struct Unit {
    std::string name;
    std::string size;         // the size or length answer
    int size_class;
    int tap_kind;             // -1 for triglist
};

std::string name_part(const std::string& number)
{
    return number[0] == '-' ? "minus" + number.substr(1) : number;
}

const std::vector<Unit>& units_of(bool takes_taps)
{
    static const std::vector<Unit> xfercoef_units = [] {
        std::vector<Unit> units;
        for (int c = 0; c < static_cast<int>(SIZE_CLASSES.size()); ++c)
            for (int t = 0; t < static_cast<int>(TAP_KINDS.size()); ++t) {
                const auto& members = SIZE_CLASSES[c].members;
                std::string size = members[static_cast<size_t>(t) % members.size()];
                units.push_back({"size_" + name_part(size) + "_" + TAP_KINDS[t].name, size, c, t});
            }
        return units;
    }();
    static const std::vector<Unit> triglist_units = [] {
        std::vector<Unit> units;
        for (int c = 0; c < static_cast<int>(SIZE_CLASSES.size()); ++c)
            for (const char* length : SIZE_CLASSES[c].members)
                units.push_back({"length_" + name_part(length), length, c, -1});
        return units;
    }();
    return takes_taps ? xfercoef_units : triglist_units;
}

const char TAP_FILE[] = "taps.txt";

// Every line of a table in the default format: a 22-character field, CR LF.
const size_t LINE_BYTES = 24;

std::vector<std::string> answers(const Program& program, const Unit& unit)
{
    std::vector<std::string> words;
    if (program.takes_taps)
        words.push_back(TAP_FILE);
    words.push_back(unit.size);
    words.insert(words.end(), program.outputs.begin(), program.outputs.end());
    return words;
}

enum Mode { ARGUMENTS, TYPED, MODES };

// A run of the program with the options and the unit's answers, given as
// arguments or typed, in the folder.
ProgramResult run_with_answers(const Program& program, const Unit& unit, const std::vector<std::string>& options,
                               Mode mode, const std::string& dir)
{
    RunConditions conditions = {.arguments = options};
    std::string input;
    for (const std::string& answer : answers(program, unit)) {
        if (mode == ARGUMENTS)
            conditions.arguments.push_back(answer);
        else
            input += (input.empty() ? "" : " ") + answer;
    }
    if (mode == TYPED)
        input += "\n";
    return program_run(program.path, dir, input, conditions);
}

// ---- The rows and their pairwise cover

struct Row {
    int options;
    int unit;
    int mode;
};

// A row's value in each dimension of the cover, numbered across them all:
// the options, the answer classes, the way of running.
std::vector<int> features(const Program& program, const Row& row)
{
    std::vector<int> features;
    int offset = 0;
    OptionSet set = option_set(row.options);
    for (int d = 0; d < OPTION_DIMENSIONS; ++d) {
        features.push_back(offset + set[d]);
        offset += static_cast<int>(OPTION_VALUES[d].size());
    }
    const Unit& unit = units_of(program.takes_taps)[static_cast<size_t>(row.unit)];
    features.push_back(offset + unit.size_class);
    offset += static_cast<int>(SIZE_CLASSES.size());
    if (program.takes_taps) {
        features.push_back(offset + unit.tap_kind);
        offset += static_cast<int>(TAP_KINDS.size());
    }
    features.push_back(offset + row.mode);
    return features;
}

int feature_count()
{
    int count = MODES + static_cast<int>(SIZE_CLASSES.size() + TAP_KINDS.size());
    for (const auto& values : OPTION_VALUES)
        count += static_cast<int>(values.size());
    return count;
}

// A pairwise cover of the rows whose option sets the program takes (or of
// those it refuses): every pair of values of two dimensions that such a row
// holds is in a row of the cover, and every unit is.  Greedy: each row taken
// covers the most that is not covered yet (the first such row), found
// lazily, since what a row would add only shrinks as rows are taken.
std::vector<Row> pairwise_cover(const Program& program, bool taken)
{
    const int units = static_cast<int>(units_of(program.takes_taps).size());
    std::vector<Row> candidates;
    for (int o = 0; o < option_set_count(); ++o)
        if (in_cross(program, option_set(o)) && accepted(program, option_set(o)) == taken)
            for (int u = 0; u < units; ++u)
                for (int m = 0; m < MODES; ++m)
                    candidates.push_back({o, u, m});
    const int count = feature_count();
    std::vector<std::vector<int>> pairs(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        std::vector<int> f = features(program, candidates[i]);
        for (size_t a = 0; a < f.size(); ++a)
            for (size_t b = a + 1; b < f.size(); ++b)
                pairs[i].push_back(f[a] * count + f[b]);
    }
    std::vector<char> pair_covered(static_cast<size_t>(count * count), 0);
    std::vector<char> unit_covered(static_cast<size_t>(units), 0);
    auto gain = [&](size_t i) {
        int g = unit_covered[static_cast<size_t>(candidates[i].unit)] ? 0 : 1;
        for (int p : pairs[i])
            g += pair_covered[static_cast<size_t>(p)] ? 0 : 1;
        return g;
    };
    // The largest gain first, then the first row.
    std::priority_queue<std::pair<int, long>> queue;
    for (size_t i = 0; i < candidates.size(); ++i)
        queue.push({gain(i), -static_cast<long>(i)});
    std::vector<Row> cover;
    while (!queue.empty()) {
        auto [stored, at] = queue.top();
        queue.pop();
        size_t i = static_cast<size_t>(-at);
        int now = gain(i);
        if (now == 0)
            continue;
        if (now < stored) {
            queue.push({now, at});
            continue;
        }
        cover.push_back(candidates[i]);
        unit_covered[static_cast<size_t>(candidates[i].unit)] = 1;
        for (int p : pairs[i])
            pair_covered[static_cast<size_t>(p)] = 1;
    }
    return cover;
}

// The whole cross runs natively; an emulated program starts a hundred times
// slower, and a sanitized one ten times, so those run the cover.
bool whole_cross()
{
#ifdef COEF_SANITIZE
    return false;
#else
    return test_platform() == "native";
#endif
}

// Natively every option set that the program takes meets every answer;
// the option sets it refuses, which end at the command line before any
// answer counts, run their pairwise cover everywhere (they were two thirds
// of the whole cross's runs).
std::vector<Row> rows_of(const Program& program, int unit)
{
    std::vector<Row> rows;
    if (whole_cross())
        for (int o = 0; o < option_set_count(); ++o)
            for (int m = 0; m < MODES && in_cross(program, option_set(o)) && accepted(program, option_set(o)); ++m)
                rows.push_back({o, unit, m});
    static std::map<std::string, std::vector<Row>> covers;
    std::vector<Row>& cover = covers[program.name];
    if (cover.empty())
        for (bool taken : {true, false}) {
            if (taken && whole_cross())
                continue;
            std::vector<Row> part = pairwise_cover(program, taken);
            cover.insert(cover.end(), part.begin(), part.end());
        }
    for (const Row& row : cover)
        if (row.unit == unit)
            rows.push_back(row);
    return rows;
}

// ---- Folders

// Every name under a folder and what it is: a file's bytes, or its kind.
using Folder = std::map<std::string, std::string>;

Folder folder_of(const std::string& dir)
{
    Folder folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).generic_string();
        if (entry.is_symlink())
            folder[name] = "a link";
        else if (entry.is_directory())
            folder[name] = "a folder";
        else if (entry.is_regular_file())
            folder[name] = "the file " + file_read(entry.path().string());
        else
            folder[name] = "another kind of file";
    }
    return folder;
}

// What differs between two listings of a folder, the names that may change
// aside; empty when nothing does.
std::string folder_changes(const Folder& before, const Folder& after, const std::vector<std::string>& may_change = {})
{
    auto free = [&](const std::string& name) {
        for (const std::string& allowed : may_change)
            if (name == allowed)
                return true;
        return false;
    };
    std::string changes;
    for (const auto& [name, what] : after) {
        auto found = before.find(name);
        if (found == before.end() && !free(name))
            changes += " new: " + name + ";";
        else if (found != before.end() && found->second != what && !free(name))
            changes += " changed: " + name + ";";
    }
    for (const auto& [name, what] : before)
        if (after.count(name) == 0)
            changes += " gone: " + name + ";";
    return changes;
}

// ---- What the written files hold

// A text table's lines, each 24 bytes, their values read back.
struct TextTable {
    std::vector<std::string> lines;  // without CR LF
    std::vector<double> values;
};

TextTable text_table(const std::string& bytes)
{
    TextTable table;
    EXPECT_EQ(bytes.size() % LINE_BYTES, 0u) << "a text table of whole 24-byte lines";
    for (size_t at = 0; at + LINE_BYTES <= bytes.size(); at += LINE_BYTES) {
        std::string line = bytes.substr(at, LINE_BYTES);
        EXPECT_EQ(line.substr(22), "\r\n") << "line " << table.lines.size() + 1;
        table.lines.push_back(line.substr(0, 22));
        table.values.push_back(std::strtod(table.lines.back().c_str(), nullptr));
    }
    return table;
}

std::string trimmed(const std::string& field)
{
    return field.substr(field.find_first_not_of(' '));
}

// A Q integer as written in a table: digits after an optional minus sign,
// or -2^31 as a C array writes it.
bool q_integer(const std::string& text, long long* value)
{
    if (text == "(-2147483647 - 1)") {
        *value = -2147483648LL;
        return true;
    }
    size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
        return false;
    *value = std::stoll(text);
    return true;
}

// A Q table's integers, each right-aligned in a field one wider than the
// digits of 2^N, then CR LF.
std::vector<long long> q_lines(const std::string& bytes, int bits)
{
    const size_t width = std::to_string(1LL << bits).size() + 1;
    std::vector<long long> values;
    EXPECT_EQ(bytes.size() % (width + 2), 0u) << "a Q" << bits << " table of lines of " << width + 2 << " bytes";
    for (size_t at = 0; at + width + 2 <= bytes.size(); at += width + 2) {
        std::string field = bytes.substr(at, width);
        long long value = 0;
        bool number = field[0] == ' ' || field.find(' ') == std::string::npos;
        if (!number || field.find_last_of(' ') != field.find_first_not_of(' ') - 1 ||
            !q_integer(field.substr(field.find_first_not_of(' ')), &value) || bytes.compare(at + width, 2, "\r\n") != 0) {
            ADD_FAILURE() << "line " << values.size() + 1 << " is no Q" << bits << " line: " << bytes.substr(at, width + 2);
            return values;
        }
        values.push_back(value);
    }
    return values;
}

// A C array's values as written, its other lines held to the manual page's
// layout: the comment, the include of the Q formats, the declaration of
// count values, lines of four blanks and up to four values each followed by
// a comma, the end; line feeds alone.
std::vector<std::string> c_array_values(const std::string& bytes, const std::string& comment, const std::string& type,
                                        const std::string& name, size_t count, bool q_format)
{
    std::vector<std::string> lines;
    for (size_t at = 0, end = 0; at < bytes.size(); at = end + 1) {
        end = bytes.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a C array whose last line has no line feed";
            return {};
        }
        lines.push_back(bytes.substr(at, end - at));
    }
    std::vector<std::string> head = {comment};
    if (q_format)
        head.push_back("#include <stdint.h>");
    head.push_back("static const " + type + " " + name + "[" + std::to_string(count) + "] = {");
    if (lines.size() < head.size() + 1) {
        ADD_FAILURE() << "a C array of " << lines.size() << " lines:\n" << bytes;
        return {};
    }
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]) << "line " << i + 1 << " of the C array";
    EXPECT_EQ(lines.back(), "};");
    std::vector<std::string> values;
    for (size_t i = head.size(); i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::vector<std::string> on_line;
        if (line.compare(0, 4, "    ") == 0)
            for (size_t at = 4, end = 0; at < line.size(); at = end + 2) {
                end = line.find(',', at);
                if (end == std::string::npos)
                    break;
                on_line.push_back(line.substr(at, end - at));
                if (end + 1 < line.size() && line[end + 1] != ' ')
                    break;
            }
        std::string rebuilt = "    ";
        for (size_t v = 0; v < on_line.size(); ++v)
            rebuilt += (v == 0 ? "" : " ") + on_line[v] + ",";
        bool last = i + 2 == lines.size();
        if (rebuilt != line || on_line.empty() || on_line.size() > 4 || (!last && on_line.size() != 4)) {
            ADD_FAILURE() << "line " << i + 1 << " of the C array is not four blanks and up to four values: " << line;
            return {};
        }
        values.insert(values.end(), on_line.begin(), on_line.end());
    }
    EXPECT_EQ(values.size(), count) << "values in the C array";
    return values;
}

// A C array's double as the manual page gives it: 17 significant digits in
// the default format's style (-1.2345678901234567e-005).
bool c_double(const std::string& text, double* value)
{
    size_t at = text[0] == '-' ? 1 : 0;
    auto digits = [&](size_t from, size_t n) {
        return text.size() >= from + n && text.find_first_not_of("0123456789", from) >= from + n;
    };
    if (text.size() != at + 23 || !digits(at, 1) || text[at + 1] != '.' || !digits(at + 2, 16) ||
        text[at + 18] != 'e' || (text[at + 19] != '+' && text[at + 19] != '-') || !digits(at + 20, 3))
        return false;
    *value = std::strtod(text.c_str(), nullptr);
    return true;
}

// ---- One case: every row of a unit of answers

// The fit of a value in a Q format after a shift: its magnitude at most 1,
// more, or too near 1 for its 15 digits to tell.
enum Fit { FITS, DOES_NOT_FIT, TOO_NEAR };

Fit fit(double value, int shift, bool exact)
{
    double magnitude = std::fabs(std::ldexp(value, -shift));
    if (!(magnitude <= 1.0 + 1e-13))
        return DOES_NOT_FIT;  // an infinity or a NaN too
    if (exact)
        return magnitude <= 1.0 ? FITS : DOES_NOT_FIT;
    return magnitude <= 1.0 - 1e-13 ? FITS : TOO_NEAR;
}

// What a run must end with, given that its twin succeeded.
struct Expected {
    enum { SUCCEEDS, FAILS, EITHER } ending;
    std::string message;  // for FAILS, what follows the twin's error stream; empty when it cannot be told
};

class UnitCross {
  public:
    UnitCross(const Program& program, int unit)
        : program_(program), unit_index_(unit), unit_(units_of(program.takes_taps)[static_cast<size_t>(unit)])
    {
    }

    void run_row(const Row& row)
    {
        OptionSet set = option_set(row.options);
        Mode mode = static_cast<Mode>(row.mode);
        if (!accepted(program_, set))
            refused(row.options, mode);
        else if (set[CHECK] == 0)
            written(row.options, mode);
        else
            checked(row.options, mode);
    }

    int runs() const { return runs_; }

  private:
    // A writing run's ending and what it wrote.
    struct Written {
        int status;
        std::string out;
        std::string err;
        std::vector<size_t> digests;       // of each output's bytes, after a success
        std::vector<std::string> outputs;  // ...and the bytes, of the text format's runs, which later runs read
        mutable std::vector<TextTable> tables;  // ...read as text tables, once a comparison needs them
    };

    const std::vector<TextTable>& tables_of(const Written& w) const
    {
        if (w.tables.empty())
            for (const std::string& bytes : w.outputs)
                w.tables.push_back(text_table(bytes));
        return w.tables;
    }

    struct Ran {
        ProgramResult result;
        Folder before;
        Folder after;
    };

    // How the run is made, for a reader to make it again.
    std::string command(const OptionSet& set, Mode mode) const
    {
        std::string options;
        for (const std::string& option : option_arguments(set))
            options += " " + option;
        std::string words;
        for (const std::string& answer : answers(program_, unit_))
            words += (words.empty() ? "" : " ") + answer;
        std::string taps = program_.takes_taps ? " (" + std::string(TAP_KINDS[static_cast<size_t>(unit_.tap_kind)].name) + ")" : "";
        if (mode == ARGUMENTS)
            return program_.name + options + " " + words + taps;
        return "printf '" + words + "\\n' | " + program_.name + options + taps;
    }

    // Half the runs find the outputs holding older tables, half none.
    bool older_outputs(int options, Mode mode) const { return (options + unit_index_ + mode) % 2 == 1; }

    // The case's folder, laid out afresh for a run: the tap file and the
    // outputs given, nothing else.  One folder for every run of the case,
    // since making and removing a folder for each costs more than the run.
    void lay_out(const std::vector<std::string>& outputs) const
    {
        std::vector<std::string> wanted(program_.outputs.begin(), program_.outputs.begin() + outputs.size());
        if (program_.takes_taps)
            wanted.push_back(TAP_FILE);
        std::vector<std::filesystem::path> unwanted;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
            if (std::find(wanted.begin(), wanted.end(), entry.path().filename().string()) == wanted.end())
                unwanted.push_back(entry.path());
        for (const std::filesystem::path& path : unwanted)
            std::filesystem::remove_all(path);
        if (program_.takes_taps) {
            const std::string& taps = TAP_KINDS[static_cast<size_t>(unit_.tap_kind)].bytes;
            if (!file_exists(dir_ / TAP_FILE) || file_read(dir_ / TAP_FILE) != taps)
                file_write(dir_ / TAP_FILE, taps);
        }
        for (size_t i = 0; i < outputs.size(); ++i)
            file_write(dir_ / program_.outputs[i], outputs[i]);
    }

    std::vector<std::string> older_tables() const
    {
        return std::vector<std::string>(program_.outputs.size(), " 1.00000000000000e+000\r\n");
    }

    Ran run(const OptionSet& set, Mode mode)
    {
        Ran ran;
        ran.before = folder_of(dir_.path);
        ran.result = run_with_answers(program_, unit_, option_arguments(set), mode, dir_.path);
        ran.after = folder_of(dir_.path);
        ++runs_;
        return ran;
    }

    // What every run keeps.  writes: the run may replace its outputs when it
    // succeeds.
    void expect_ending(const Ran& ran, Mode mode, bool writes) const
    {
        const ProgramResult& r = ran.result;
        EXPECT_NE(r.status, -1) << "no end before the time-out";
        EXPECT_FALSE(r.status >= 128) << "killed by signal " << r.status - 128;
        EXPECT_TRUE(r.status >= 0 && r.status <= 2) << "status " << r.status;
        if (r.status == 1 || r.status == 2) {
            EXPECT_NE(r.err, "") << "status " << r.status << " without a message";
        }
        if (r.status == 2) {
            EXPECT_EQ(r.err, program_.usage);
        }
        if (mode == ARGUMENTS) {
            EXPECT_EQ(r.out, "") << "the answers as arguments, yet the dialogue";
        }
        if (r.status == 0 && writes) {
            EXPECT_EQ(folder_changes(ran.before, ran.after, program_.outputs), "");
            for (const std::string& output : program_.outputs)
                EXPECT_EQ(ran.after.count(output) ? ran.after.at(output).rfind("the file ", 0) : 1u, 0u)
                    << output << " is no file after a run that succeeded";
        } else {
            EXPECT_EQ(folder_changes(ran.before, ran.after), "") << "status " << r.status << ", err: " << r.err;
        }
    }

    void refused(int options, Mode mode)
    {
        OptionSet set = option_set(options);
        SCOPED_TRACE(command(set, mode));
        lay_out(older_outputs(options, mode) ? older_tables() : std::vector<std::string>{});
        Ran ran = run(set, mode);
        expect_ending(ran, mode, false);
        EXPECT_EQ(ran.result.status, 2) << "an option set that the manual page refuses";
        EXPECT_EQ(ran.result.out, "");
    }

    // A run that writes, once for each option set and way of running; then
    // the check of what it wrote, and the comparisons with its twin and with
    // the same run in the other way of running.
    const Written& written(int options, Mode mode)
    {
        auto key = std::make_pair(options, static_cast<int>(mode));
        if (auto found = written_.find(key); found != written_.end())
            return found->second;
        OptionSet set = option_set(options);
        Written w;
        std::vector<std::string> outputs;
        {
            SCOPED_TRACE(command(set, mode));
            lay_out(older_outputs(options, mode) ? older_tables() : std::vector<std::string>{});
            Ran ran = run(set, mode);
            expect_ending(ran, mode, true);
            EXPECT_NE(ran.result.status, 2) << "an option set that the manual page allows";
            w = {ran.result.status, ran.result.out, ran.result.err, {}, {}, {}};
            if (w.status == 0) {
                for (const std::string& output : program_.outputs) {
                    outputs.push_back(file_exists(dir_ / output) ? file_read(dir_ / output) : "");
                    w.digests.push_back(std::hash<std::string>{}(outputs.back()));
                }
                OptionSet checking = set;
                checking[CHECK] = 1;
                SCOPED_TRACE("then with --check");
                Ran check = run(checking, mode);
                expect_ending(check, mode, false);
                EXPECT_EQ(check.result.status, 0) << check.result.err;
                EXPECT_EQ(check.result.err, w.err);
                EXPECT_EQ(check.result.out, w.out);
                // Q lines, which are not kept, are checked within a
                // tolerance of 0 units here too: each a whole number.
                if (set[FORMAT] >= FIRST_Q_FORMAT && set[C_ARRAY] == 0) {
                    checking[TOLERANCE] = TOLERANCE_ZERO;
                    SCOPED_TRACE("then with --check --tolerance=0");
                    Ran within = run(checking, mode);
                    expect_ending(within, mode, false);
                    EXPECT_EQ(within.result.status, 0) << within.result.err;
                    EXPECT_EQ(within.result.err, w.err);
                    EXPECT_EQ(within.result.out, w.out);
                }
            }
        }
        if (set[FORMAT] < FIRST_Q_FORMAT)
            w.outputs = outputs;
        const Written& stored = written_[key] = w;
        int twin = twin_of(set);
        if (twin != options) {
            const Written& reference = written(twin, mode);
            SCOPED_TRACE(command(set, mode) + ", against its text twin");
            expect_like_twin(set, stored, outputs, reference, mode);
        }
        SCOPED_TRACE(command(set, mode));
        if (twin == options)
            expect_table_lengths(stored);
        if (auto other = written_.find({options, 1 - mode}); other != written_.end()) {
            SCOPED_TRACE("against the other way of running");
            EXPECT_EQ(stored.status, other->second.status);
            EXPECT_EQ(stored.err, other->second.err);
            EXPECT_TRUE(stored.digests == other->second.digests) << "the outputs differ";
        }
        return stored;
    }

    // A table in the default format has the lines that the manual page
    // gives: xfercoef's the FFT size, triglist's 3 for each of N/4
    // positions.
    void expect_table_lengths(const Written& w) const
    {
        if (w.status != 0)
            return;
        long long size = std::stoll(unit_.size);
        size_t lines = program_.takes_taps ? static_cast<size_t>(size) : size < 4 ? 0 : static_cast<size_t>(3 * (size / 4));
        for (size_t i = 0; i < w.outputs.size(); ++i)
            EXPECT_EQ(w.outputs[i].size(), lines * LINE_BYTES) << program_.outputs[i] << " has not " << lines << " lines";
    }

    // The doubles of the twin's values exactly: those of the C array of
    // doubles, when that run succeeds.
    bool exact_values(const OptionSet& set, Mode mode, size_t count, std::vector<std::vector<double>>* values)
    {
        OptionSet doubles = option_set(twin_of(set));
        doubles[C_ARRAY] = 1;
        const Written& w = written(option_index(doubles), mode);
        if (w.status != 0)
            return false;
        values->clear();
        for (size_t o = 0; o < w.outputs.size(); ++o) {
            values->emplace_back();
            for (const std::string& token : c_array_tokens(o, 0, w.outputs[o], count)) {
                double value = 0.0;
                if (!c_double(token, &value)) {
                    ADD_FAILURE() << "no double of a C array: " << token;
                    return false;
                }
                values->back().push_back(value);
            }
        }
        return true;
    }

    // How a Q run of xfercoef must end, its twin having succeeded: a value
    // whose magnitude after the shift is above 1 (an infinity or a NaN too)
    // ends it, named by its output, its line and its value as the default
    // format writes it, with the smallest shift that fits every value when
    // one does.
    Expected q_ending(const OptionSet& set, const std::vector<TextTable>& twin, Mode mode)
    {
        int shift = shift_of(set);
        std::vector<std::vector<double>> exact;
        for (bool use_exact : {false, true}) {
            if (use_exact && !exact_values(set, mode, twin[0].values.size(), &exact))
                break;
            auto value = [&](size_t output, size_t line) {
                return use_exact ? exact[output].at(line) : twin[output].values[line];
            };
            bool near = false;
            std::string first;
            double largest = 0.0;
            bool finite = true;
            for (size_t o = 0; o < twin.size(); ++o)
                for (size_t i = 0; i < twin[o].values.size(); ++i) {
                    double v = value(o, i);
                    finite = finite && std::isfinite(v);
                    largest = std::fmax(largest, std::fabs(v));
                    Fit f = fit(v, shift, use_exact);
                    if (f == TOO_NEAR && first.empty())
                        near = true;
                    if (f == DOES_NOT_FIT && first.empty())
                        first = "Error: " + program_.outputs[o] + " line " + std::to_string(i + 1) + ": " +
                                trimmed(twin[o].lines[i]) + " does not fit Q" + std::to_string(q_bits(set));
                }
            if (first.empty() && !near)
                return {Expected::SUCCEEDS, ""};
            if (near)
                continue;
            std::string hint;
            for (int s = 0; finite && s <= 62; ++s) {
                Fit f = fit(largest, s, use_exact);
                if (f == TOO_NEAR)
                    near = true;
                if (f == FITS) {
                    hint = " (--shift=" + std::to_string(s) + " fits every value)";
                    break;
                }
            }
            if (!near)
                return {Expected::FAILS, first + hint + "\n"};
        }
        return {Expected::EITHER, ""};
    }

    // How a run must end whose twin succeeded: a Q format refuses what does
    // not fit; a C array of doubles cannot hold an infinity or a NaN, nor be
    // empty; the rest succeeds.
    Expected ending(const OptionSet& set, const std::vector<TextTable>& twin, Mode mode)
    {
        if (program_.takes_taps && q_bits(set) > 0)
            return q_ending(set, twin, mode);
        if (set[C_ARRAY] != 0)
            for (size_t o = 0; o < twin.size(); ++o) {
                bool finite = !twin[o].values.empty();
                for (double v : twin[o].values)
                    finite = finite && std::isfinite(v);
                if (!finite)
                    return {Expected::FAILS, "Error: " + program_.outputs[o] + " cannot be a C array\n"};
            }
        return {Expected::SUCCEEDS, ""};
    }

    void expect_like_twin(const OptionSet& set, const Written& w, const std::vector<std::string>& outputs,
                          const Written& twin, Mode mode)
    {
        if (twin.status != 0) {
            EXPECT_EQ(w.status, twin.status);
            EXPECT_EQ(w.err, twin.err);
            EXPECT_EQ(w.out, twin.out);
            return;
        }
        const std::vector<TextTable>& tables = tables_of(twin);
        Expected expected = ending(set, tables, mode);
        if (w.status != 0) {
            EXPECT_NE(expected.ending, Expected::SUCCEEDS) << "failed where its twin succeeded: " << w.err;
            if (expected.ending == Expected::FAILS && !expected.message.empty()) {
                EXPECT_EQ(w.err, twin.err + expected.message);
            } else {
                EXPECT_EQ(w.err.compare(0, twin.err.size(), twin.err), 0) << w.err;
            }
            return;
        }
        EXPECT_NE(expected.ending, Expected::FAILS) << "succeeded where it should have ended with " << expected.message;
        EXPECT_EQ(w.err, twin.err);
        EXPECT_EQ(w.out, twin.out);
        for (size_t o = 0; o < outputs.size(); ++o) {
            SCOPED_TRACE(program_.outputs[o]);
            expect_values(set, outputs[o], twin.outputs[o], tables[o], o);
        }
    }

    // An output's values as a C array of this unit writes them, its other
    // lines held to their layout.
    std::vector<std::string> c_array_tokens(size_t output, int bits, const std::string& bytes, size_t count) const
    {
        std::string name = program_.names[output];
        std::string type = bits == 0 ? "double" : bits <= 15 ? "int16_t" : "int32_t";
        std::string comment = program_.takes_taps
                                  ? std::string("/* xfercoef: ") + program_.parts[output] + ", " + unit_.size +
                                        " points, taps from " + TAP_FILE + " */"
                                  : std::string("/* triglist: ") + program_.parts[output] + ", FFT length " +
                                        unit_.size + " */";
        return c_array_values(bytes, comment, type, name, count, bits > 0);
    }

    // An output agrees with its twin: the same bytes in the text format; the
    // same number of values; each Q integer within one unit of 2^(N-S) times
    // the twin's value, 2^N taken as 2^N-1; each double of a C array written
    // as the twin's line.
    void expect_values(const OptionSet& set, const std::string& bytes, const std::string& twin_bytes,
                       const TextTable& twin, size_t output) const
    {
        int bits = q_bits(set);
        if (bits == 0 && set[C_ARRAY] == 0) {
            EXPECT_TRUE(bytes == twin_bytes) << "the text format's bytes differ from the default's";
            return;
        }
        std::vector<long long> integers;
        std::vector<double> doubles;
        if (set[C_ARRAY] == 0) {
            integers = q_lines(bytes, bits);
        } else {
            for (const std::string& token : c_array_tokens(output, bits, bytes, twin.values.size())) {
                long long integer = 0;
                double value = 0.0;
                if (bits > 0 ? !q_integer(token, &integer) : !c_double(token, &value)) {
                    ADD_FAILURE() << "no value of the C array: " << token;
                    return;
                }
                integers.push_back(integer);
                doubles.push_back(value);
            }
        }
        size_t count = bits > 0 ? integers.size() : doubles.size();
        ASSERT_EQ(count, twin.values.size()) << "values";
        int failures = 0;
        for (size_t i = 0; i < count && failures < 5; ++i) {
            if (bits == 0) {
                std::string line = reference_line(doubles[i]);
                if (line.substr(0, 22) != twin.lines[i]) {
                    ADD_FAILURE() << "line " << i + 1 << ": the C array's " << doubles[i] << " is written "
                                  << line.substr(0, 22) << ", the twin's line " << twin.lines[i];
                    ++failures;
                }
                continue;
            }
            double scaled = std::ldexp(twin.values[i], bits - shift_of(set));
            double largest = std::ldexp(1.0, bits) - 1;
            double expected = std::fmin(scaled, largest);
            bool in_range = integers[i] >= -(1LL << bits) && integers[i] <= (1LL << bits) - 1;
            if (!(std::fabs(static_cast<double>(integers[i]) - expected) <= 1.0) || !in_range) {
                ADD_FAILURE() << "line " << i + 1 << ": Q" << bits << " integer " << integers[i] << " for the twin's "
                              << twin.lines[i] << " (2^(N-S) times it: " << scaled << ")";
                ++failures;
            }
        }
    }

    // A run with --check: against older tables, or none, it fails and
    // changes nothing (without a tolerance, the check of what a run wrote is
    // made after that run, and so is the check of Q lines within a
    // tolerance); with a tolerance, 0 among them, against what the run
    // without --check wrote, it passes unless a line holds no number: each
    // line is compared with the value that its line would hold.
    void checked(int options, Mode mode)
    {
        OptionSet set = option_set(options);
        OptionSet writer = set;
        writer[CHECK] = 0;
        writer[TOLERANCE] = 0;
        const Written& w = written(option_index(writer), mode);
        SCOPED_TRACE(command(set, mode));
        {
            bool older = older_outputs(options, mode);
            SCOPED_TRACE(older ? "the outputs holding older tables" : "no outputs");
            lay_out(older ? older_tables() : std::vector<std::string>{});
            Ran ran = run(set, mode);
            expect_ending(ran, mode, false);
            EXPECT_EQ(ran.result.status, 1) << "a check that passed: " << ran.result.err;
            if (older && w.status != 0) {
                EXPECT_EQ(ran.result.err, w.err) << "the run without --check failed otherwise";
            }
        }
        // Q lines are checked within a tolerance right after their run.
        if (set[TOLERANCE] == 0 || w.status != 0 || q_bits(set) > 0)
            return;
        SCOPED_TRACE("the outputs holding what the run without --check wrote");
        lay_out(w.outputs);
        Ran ran = run(set, mode);
        expect_ending(ran, mode, false);
        const ProgramResult& r = ran.result;
        if (r.status == 1) {
            EXPECT_EQ(r.err.compare(0, w.err.size(), w.err), 0) << r.err;
        }
        std::string message;
        for (size_t o = 0; o < w.outputs.size() && message.empty(); ++o) {
            const TextTable& table = tables_of(w)[o];
            for (size_t i = 0; i < table.values.size() && message.empty(); ++i)
                if (!std::isfinite(table.values[i]))
                    message = "Error: floating point number not found in " + program_.outputs[o] + "\n       line " +
                              std::to_string(i + 1) + ":" + table.lines[i] + "\n\n";
        }
        EXPECT_EQ(r.status, message.empty() ? 0 : 1);
        EXPECT_EQ(r.err, w.err + message);
        if (r.status == 0) {
            EXPECT_EQ(r.out, w.out);
        }
    }

    const Program& program_;
    int unit_index_;
    const Unit& unit_;
    ScratchDir dir_;
    std::map<std::pair<int, int>, Written> written_;
    int runs_ = 0;
};

void cross_unit(const Program& program, int unit)
{
    const Unit& u = units_of(program.takes_taps)[static_cast<size_t>(unit)];
    EndToEndRecord record(u.name);
    std::vector<Row> rows = rows_of(program, unit);
    ASSERT_FALSE(rows.empty()) << "the cover leaves out " << u.name;
    auto start = std::chrono::steady_clock::now();
    UnitCross cross(program, unit);
    size_t done = 0;
    for (const Row& row : rows) {
        cross.run_row(row);
        ++done;
        if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >= 30) {
            ADD_FAILURE() << "stopped after 30 failures, " << done << " of " << rows.size() << " rows run";
            break;
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s, %s on %s: %zu rows (%s), %d runs in %.2f s\n", program.name, u.name.c_str(),
                test_platform().c_str(), rows.size(), whole_cross() ? "the whole cross" : "the pairwise cover",
                cross.runs(), seconds);
}

// ---- The forms of the toolchains

// The forms beyond the cross's own options, each crossed with every unit of
// answers: assembler data, hex, floats, the half spectrum, the natural
// order.  Each run keeps the invariants above; one that succeeds holds the
// values of its twin, the run of the same answers in the default text
// format with the same choice of entries (--half, --layout=natural), and a
// --check of what it wrote passes.
enum FormValues { FLOAT_LINES, Q_LINES, HEX_LINES, C_FLOATS, C_INTEGERS, DC_WORDS, GAS_Q, GAS_FLOATS, GAS_DOUBLES, SAME_AS_TWIN };

struct ToolchainForm {
    const char* name;
    std::vector<std::string> options;  // the form's own...
    std::vector<std::string> entries;  // ...and those that choose the entries, which its twin has too
    FormValues values;
    int q_bits;
    const char* program;  // nullptr: both
};

const std::vector<ToolchainForm>& toolchain_forms()
{
    static const std::vector<ToolchainForm> forms = {
        {"float lines", {"--format=float"}, {}, FLOAT_LINES, 0, nullptr},
        {"a C array of floats", {"--format=float", "--c-array", "--c-attribute=alignas(16)"}, {}, C_FLOATS, 0, nullptr},
        {"GNU-assembler floats", {"--format=float", "--asm=gas"}, {}, GAS_FLOATS, 0, nullptr},
        {"GNU-assembler doubles", {"--asm=gas", "--section=.data.t", "--align=64"}, {}, GAS_DOUBLES, 0, nullptr},
        {"dc directives of Q15", {"--format=q15", "--asm=dc"}, {}, DC_WORDS, 15, nullptr},
        {"dc directives of Q23", {"--format=q23", "--asm=dc"}, {}, DC_WORDS, 23, nullptr},
        {"GNU-assembler Q31", {"--format=q31", "--asm=gas"}, {}, GAS_Q, 31, nullptr},
        {"GNU-assembler Q15", {"--format=q15", "--asm=gas"}, {}, GAS_Q, 15, nullptr},
        {"Q16 lines in hex", {"--format=q16", "--hex"}, {}, HEX_LINES, 16, nullptr},
        {"a C array of Q24 in hex", {"--format=q24", "--hex", "--c-array"}, {}, C_INTEGERS, 24, nullptr},
        {"the half spectrum", {}, {"--half"}, SAME_AS_TWIN, 0, "xfercoef"},
        {"the half spectrum in dc directives of Q15", {"--format=q15", "--asm=dc"}, {"--half"}, DC_WORDS, 15, "xfercoef"},
        {"the half spectrum as floats", {"--format=float"}, {"--half"}, FLOAT_LINES, 0, "xfercoef"},
        {"csv taps as GNU-assembler floats", {"--format=float", "--asm=gas"}, {"--taps=csv"}, GAS_FLOATS, 0,
         "xfercoef"},
        {"csv taps, the half spectrum in dc directives of Q15", {"--format=q15", "--asm=dc"}, {"--taps=csv", "--half"},
         DC_WORDS, 15, "xfercoef"},
        {"csv taps in Q16 lines in hex", {"--format=q16", "--hex"}, {"--taps=csv"}, HEX_LINES, 16, "xfercoef"},
        {"the natural order", {}, {"--layout=natural"}, SAME_AS_TWIN, 0, "triglist"},
        {"the natural order in Q15 lines", {"--format=q15"}, {"--layout=natural"}, Q_LINES, 15, "triglist"},
        {"the natural order as GNU-assembler floats", {"--format=float", "--asm=gas"}, {"--layout=natural"}, GAS_FLOATS,
         0, "triglist"},
        {"the natural order in dc directives of Q31", {"--format=q31", "--asm=dc"}, {"--layout=natural"}, DC_WORDS, 31,
         "triglist"},
    };
    return forms;
}

// The words of a line after its first tab-separated directive, split at
// commas (and the blanks after them).
std::vector<std::string> directive_values(const std::string& line)
{
    std::vector<std::string> values;
    size_t at = line.find('\t', 1);
    if (at == std::string::npos)
        return values;
    for (++at; at <= line.size();) {
        size_t end = line.find(',', at);
        values.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
        while (at < line.size() && line[at] == ' ')
            ++at;
    }
    return values;
}

// A two's-complement integer of bits bits from its hex digits.
long long from_hex(const std::string& digits, int bits)
{
    unsigned long long word = std::stoull(digits, nullptr, 16);
    return bits < 64 && word >= (1ULL << (bits - 1)) ? static_cast<long long>(word) - (1LL << bits)
                                                      : static_cast<long long>(word);
}

// A form's values as numbers: Q integers, floats or doubles.  False, with
// a failure, when the bytes are not what the form writes.
bool form_values(const ToolchainForm& form, const std::string& bytes, std::vector<double>* values)
{
    values->clear();
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
        end = bytes.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a last line without a line feed";
            return false;
        }
        lines.push_back(bytes.substr(at, end - at));
    }
    int word = form.q_bits <= 15 ? 16 : form.q_bits <= 23 ? 24 : 32;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        switch (form.values) {
        case FLOAT_LINES:
        case Q_LINES:
        case HEX_LINES:
        case SAME_AS_TWIN:
            if (line.empty() || line.back() != '\r') {
                ADD_FAILURE() << "line " << i + 1 << " without CR LF";
                return false;
            }
            line.pop_back();
            if (form.values == HEX_LINES)
                values->push_back(static_cast<double>(from_hex(line.substr(2), word)));
            else
                values->push_back(std::strtod(line.c_str(), nullptr));
            break;
        case C_FLOATS:
        case C_INTEGERS:
            if (line.compare(0, 4, "    ") != 0)
                break;  // the comment, the include, the declaration, the end
            for (size_t at = 4; at < line.size();) {
                size_t end = line.find(',', at);
                std::string value = line.substr(at, end - at);
                if (form.values == C_FLOATS)
                    values->push_back(std::strtod(value.c_str(), nullptr));
                else
                    values->push_back(static_cast<double>(from_hex(value.substr(value.find("0x") + 2),
                                                                   form.q_bits <= 15 ? 16 : 32)));
                at = end + 2;
            }
            break;
        case DC_WORDS:
            if (i == 0 || line.compare(0, 4, "\tdc\t") != 0) {
                if (i != 0) {
                    ADD_FAILURE() << "line " << i + 1 << " is no dc directive: " << line;
                    return false;
                }
                break;
            }
            for (const std::string& value : directive_values(line))
                values->push_back(static_cast<double>(from_hex(value.substr(1), word)));
            break;
        case GAS_Q:
        case GAS_FLOATS:
        case GAS_DOUBLES:
            if (line.compare(0, 6, "\t.2byt") != 0 && line.compare(0, 6, "\t.4byt") != 0 &&
                line.compare(0, 6, "\t.8byt") != 0)
                break;
            for (const std::string& value : directive_values(line)) {
                std::string digits = value.substr(2);
                if (form.values == GAS_Q) {
                    values->push_back(static_cast<double>(from_hex(digits, form.q_bits <= 15 ? 16 : 32)));
                } else if (form.values == GAS_FLOATS) {
                    std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
                    float f;
                    std::memcpy(&f, &bits, sizeof f);
                    values->push_back(f);
                } else {
                    std::uint64_t bits = std::stoull(digits, nullptr, 16);
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    values->push_back(d);
                }
            }
            break;
        }
    }
    return true;
}

bool q_form(const ToolchainForm& form)
{
    return form.values == Q_LINES || form.values == HEX_LINES || form.values == C_INTEGERS ||
           form.values == DC_WORDS || form.values == GAS_Q;
}

bool float_form(const ToolchainForm& form)
{
    return form.values == FLOAT_LINES || form.values == C_FLOATS || form.values == GAS_FLOATS;
}

// Whether a twin's value can be written in the form (yes, no, or too near
// the bound for 15 digits to tell), and whether a written one agrees with it.
Fit form_fit(const ToolchainForm& form, double v)
{
    if (!std::isfinite(v))
        return form.values == SAME_AS_TWIN ? FITS : DOES_NOT_FIT;
    if (q_form(form))
        return fit(v, 0, false);
    if (float_form(form))
        return std::fabs(v) <= 3.4e38 ? FITS : std::fabs(v) >= 3.41e38 ? DOES_NOT_FIT : TOO_NEAR;
    return FITS;
}

bool form_agrees(const ToolchainForm& form, double written, double v)
{
    if (q_form(form)) {
        double top = std::ldexp(1.0, form.q_bits);
        double want = std::fmin(v * top, top - 1);
        return std::fabs(written - want) <= 1.0;
    }
    if (float_form(form)) {
        // Within half the gap to the float on the twin's side of it.
        float f = static_cast<float>(written);
        float toward = v > f ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        double ulp = std::fabs(static_cast<double>(std::nextafter(f, toward)) - f) + 0x1p-149;
        // The lines hold the float's value to 15 digits, a C array to 9:
        // either reads back as the float.
        return std::fabs(static_cast<double>(f) - v) <= 0.5 * ulp + 1e-14 * std::fabs(v);
    }
    if (form.values == GAS_DOUBLES)
        return reference_line(written) == reference_line(v);
    return written == v || (std::isnan(written) && std::isnan(v));
}

class FormCross {
  public:
    FormCross(const Program& program, int unit)
        : program_(program), unit_(units_of(program.takes_taps)[static_cast<size_t>(unit)])
    {
    }

    void run_form(const ToolchainForm& form, Mode mode)
    {
        std::vector<std::string> twin_options = form.entries;
        std::vector<std::string> options = form.entries;
        options.insert(options.end(), form.options.begin(), form.options.end());
        Result twin = run(twin_options, mode);
        if (form.values == SAME_AS_TWIN) {
            // Against the whole table: the same values, those the entries choose.
            Result whole = run({}, mode);
            if (twin.status == 0 && whole.status == 0)
                expect_entries(form, twin, whole);
            return;
        }
        // The lines that the number rule reads are checked within a
        // tolerance of 0 too.
        Result r = run(options, mode, twin.status == 0, form.values == FLOAT_LINES || form.values == Q_LINES);
        SCOPED_TRACE(describe(options, mode));
        if (twin.status != 0) {
            EXPECT_EQ(r.status, twin.status);
            EXPECT_EQ(r.err, twin.err);
            return;
        }
        bool may_fail = false, must_fail = false;
        for (const std::string& table : twin.outputs) {
            // A C array cannot be empty.
            if (table.empty() && (form.values == C_FLOATS || form.values == C_INTEGERS))
                may_fail = must_fail = true;
            for (double v : text_table(table).values) {
                Fit f = form_fit(form, v);
                may_fail = may_fail || f != FITS;
                must_fail = must_fail || f == DOES_NOT_FIT;
            }
        }
        if (r.status != 0) {
            EXPECT_TRUE(may_fail) << "failed where its twin's values fit: " << r.err;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err.compare(0, twin.err.size(), twin.err), 0) << r.err;
            return;
        }
        EXPECT_FALSE(must_fail) << "succeeded where a value does not fit the form";
        for (size_t o = 0; o < r.outputs.size(); ++o) {
            SCOPED_TRACE(program_.outputs[o]);
            std::vector<double> written;
            if (!form_values(form, r.outputs[o], &written))
                continue;
            std::vector<double> values = text_table(twin.outputs[o]).values;
            ASSERT_EQ(written.size(), values.size()) << "values in the form against its twin's lines";
            for (size_t i = 0; i < written.size(); ++i)
                if (!form_agrees(form, written[i], values[i])) {
                    ADD_FAILURE() << "value " << i + 1 << ": " << written[i] << " against the twin's " << values[i];
                    break;
                }
        }
    }

    int runs() const { return runs_; }

  private:
    struct Result {
        int status;
        std::string out;
        std::string err;
        std::vector<std::string> outputs;
    };

    std::string describe(const std::vector<std::string>& options, Mode mode) const
    {
        std::string text = program_.name;
        for (const std::string& o : options)
            text += " " + o;
        return text + (mode == ARGUMENTS ? " with the answers as arguments" : " with the answers typed") + ", " +
               unit_.name;
    }

    // A run of the options in a folder of the tap file alone, the
    // invariants kept; with check, then its --check of what it wrote, and
    // with within also its --check --tolerance=0.
    Result run(const std::vector<std::string>& options, Mode mode, bool check = true, bool within = false)
    {
        SCOPED_TRACE(describe(options, mode));
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path))
            std::filesystem::remove_all(entry.path());
        if (program_.takes_taps)
            file_write(dir_ / TAP_FILE, TAP_KINDS[static_cast<size_t>(unit_.tap_kind)].bytes);
        Folder before = folder_of(dir_.path);
        ProgramResult r = start(options, mode);
        Folder after = folder_of(dir_.path);
        EXPECT_TRUE(r.status >= 0 && r.status <= 2) << "status " << r.status << ": " << r.err;
        if (r.status != 0) {
            EXPECT_NE(r.err, "") << "status " << r.status << " without a message";
            EXPECT_EQ(folder_changes(before, after), "") << r.err;
            return {r.status, r.out, r.err, {}};
        }
        EXPECT_EQ(folder_changes(before, after, program_.outputs), "");
        Result result = {r.status, r.out, r.err, {}};
        for (const std::string& output : program_.outputs)
            result.outputs.push_back(file_exists(dir_ / output) ? file_read(dir_ / output) : "");
        for (bool tolerance : {false, true}) {
            if (!check || !whole_cross() || (tolerance && !within))
                continue;
            std::vector<std::string> checking = options;
            checking.push_back("--check");
            if (tolerance)
                checking.push_back("--tolerance=0");
            ProgramResult c = start(checking, mode);
            EXPECT_EQ(c.status, 0) << "a check of what it wrote (" << checking.back() << "): " << c.err;
            EXPECT_EQ(c.err, r.err);
            EXPECT_EQ(folder_of(dir_.path), after) << "the check changed its folder";
        }
        return result;
    }

    ProgramResult start(const std::vector<std::string>& options, Mode mode)
    {
        ++runs_;
        return run_with_answers(program_, unit_, options, mode, dir_.path);
    }

    // The entries a choice keeps, against the whole table: xfercoef's bins
    // 0 to SIZE/2; triglist's natural order holds cos 0 and sin 0 first,
    // the same as the radix-4 table's first line.
    void expect_entries(const ToolchainForm& form, const Result& chosen, const Result& whole)
    {
        SCOPED_TRACE(std::string(form.name) + ", " + unit_.name);
        for (size_t o = 0; o < chosen.outputs.size(); ++o) {
            const std::string& part = chosen.outputs[o];
            const std::string& all = whole.outputs[o];
            if (program_.takes_taps) {
                size_t size = static_cast<size_t>(std::stoll(unit_.size));
                EXPECT_EQ(part.size(), (size / 2 + 1) * LINE_BYTES);
                EXPECT_EQ(all.compare(0, part.size(), part), 0) << "the half spectrum is not the table's start";
            } else {
                size_t length = static_cast<size_t>(std::stoll(unit_.size));
                EXPECT_EQ(part.size(), length * LINE_BYTES);
                if (!all.empty() && !part.empty()) {
                    EXPECT_EQ(part.compare(0, LINE_BYTES, all, 0, LINE_BYTES), 0);
                }
            }
        }
    }

    const Program& program_;
    const Unit& unit_;
    ScratchDir dir_;
    int runs_ = 0;
};

// Natively every form meets every unit in both ways of running; under an
// emulator and the sanitizers, with the answers as arguments, each form a
// third of xfercoef's units (so that it still meets every size class and
// every kind of tap file) and every triglist length.
void cross_forms(const Program& program, int unit)
{
    const Unit& u = units_of(program.takes_taps)[static_cast<size_t>(unit)];
    EndToEndRecord record(std::string("forms, ") + u.name);
    FormCross cross(program, unit);
    const std::vector<ToolchainForm>& forms = toolchain_forms();
    for (size_t f = 0; f < forms.size(); ++f) {
        if (forms[f].program != nullptr && std::strcmp(forms[f].program, program.name) != 0)
            continue;
        if (!whole_cross() && program.takes_taps && (f + static_cast<size_t>(unit)) % 3 != 0)
            continue;
        for (int m = 0; m < (whole_cross() ? MODES : 1); ++m) {
            SCOPED_TRACE(forms[f].name);
            cross.run_form(forms[f], static_cast<Mode>(m));
        }
    }
    std::printf("%s, %s on %s: the forms of the toolchains in %d runs\n", program.name, u.name.c_str(),
                test_platform().c_str(), cross.runs());
}

class XfercoefForms : public testing::TestWithParam<int> {};
class TriglistForms : public testing::TestWithParam<int> {};

TEST_P(XfercoefForms, KeepTheInvariantsAndTheTwinsValues)
{
    cross_forms(xfercoef(), GetParam());
}

TEST_P(TriglistForms, KeepTheInvariantsAndTheTwinsValues)
{
    cross_forms(triglist(), GetParam());
}

class XfercoefCrossing : public testing::TestWithParam<int> {};
class TriglistCrossing : public testing::TestWithParam<int> {};

TEST_P(XfercoefCrossing, KeepsEveryInvariant)
{
    cross_unit(xfercoef(), GetParam());
}

TEST_P(TriglistCrossing, KeepsEveryInvariant)
{
    cross_unit(triglist(), GetParam());
}

std::string xfercoef_unit_name(const testing::TestParamInfo<int>& info)
{
    return units_of(true)[static_cast<size_t>(info.param)].name;
}

std::string triglist_unit_name(const testing::TestParamInfo<int>& info)
{
    return units_of(false)[static_cast<size_t>(info.param)].name;
}

INSTANTIATE_TEST_SUITE_P(Crossing, XfercoefCrossing,
                         testing::Range(0, static_cast<int>(SIZE_CLASSES.size() * TAP_KINDS.size())),
                         xfercoef_unit_name);

int length_count()
{
    int count = 0;
    for (const AnswerClass& c : SIZE_CLASSES)
        count += static_cast<int>(c.members.size());
    return count;
}

INSTANTIATE_TEST_SUITE_P(Crossing, TriglistCrossing, testing::Range(0, length_count()), triglist_unit_name);

INSTANTIATE_TEST_SUITE_P(Crossing, XfercoefForms,
                         testing::Range(0, static_cast<int>(SIZE_CLASSES.size() * TAP_KINDS.size())),
                         xfercoef_unit_name);
INSTANTIATE_TEST_SUITE_P(Crossing, TriglistForms, testing::Range(0, length_count()), triglist_unit_name);

}  // namespace
