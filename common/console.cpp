// SPDX-License-Identifier: MIT
#include "console.h"

#include "code_placement.h"
#include "coef_file.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cwchar>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

COEF_HOT
ConsoleStreams console_kept_streams()
{
    return ConsoleStreams{{
        {coef_standard_stream_file(0), "Error: %s is standard input\n"},
        {coef_standard_stream_file(1), "Error: %s is standard output\n"},
        {coef_standard_stream_file(2), "Error: %s is the error stream\n"},
    }};
}

// Standard input, read by the console's own reader.
static ConsoleInput standard_input;

// The answers given as arguments, when they are: the next one to take and
// one past the last.
static char** next_argument = nullptr;
static char** last_argument = nullptr;

static bool answers_are_arguments()
{
    return next_argument != nullptr;
}

// The cosines and sines, and the exactness of every computed value, assume
// rounding to nearest: the mode every program starts in, made sure of.
static void round_to_nearest()
{
    std::fesetround(FE_TONEAREST);
}

// Each prepare_standard_streams gives every standard stream a file and
// returns standard input's descriptor.
#ifdef _WIN32

static int prepare_standard_streams()
{
    // A stream without a handle is given NUL, as /dev/null elsewhere.
    struct Standard {
        std::FILE* stream;
        const char* mode;
    };
    const Standard standard[] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
    for (const Standard& s : standard) {
        if (_fileno(s.stream) >= 0 && _get_osfhandle(_fileno(s.stream)) >= 0)
            continue;
        if (std::freopen("NUL", s.mode, s.stream) == nullptr) {
            if (_fileno(stderr) >= 0 && _get_osfhandle(_fileno(stderr)) >= 0)
                std::fputs("Error: cannot open NUL\n", stderr);
            std::exit(1);
        }
    }
    // Standard input stays in text mode, where Ctrl-Z at the console ends it.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
        SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return _fileno(stdin);
}

// UTF-16 as UTF-8, a lone surrogate as the three bytes that UTF-8 forbids
// for it: a name with one is then no valid UTF-8, and opens no file
// (coef_wide_name), where a replacement character would name another.
// Returns the bytes written, at most 3 a code unit.
static size_t utf8_of(const wchar_t* wide, size_t count, char* out)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned c = static_cast<unsigned>(wide[i]);
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < count && wide[i + 1] >= 0xdc00 && wide[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<unsigned>(wide[++i]) - 0xdc00);
            out[at++] = static_cast<char>(0xf0 | c >> 18);
            out[at++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out[at++] = static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x80) {
            out[at++] = static_cast<char>(c);
        } else if (c < 0x800) {
            out[at++] = static_cast<char>(0xc0 | c >> 6);
            out[at++] = static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out[at++] = static_cast<char>(0xe0 | c >> 12);
            out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out[at++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return at;
}

// The command line as the system holds it, in UTF-16, as UTF-8 arguments:
// the C runtime's own arguments pass through the ANSI code page, which
// turns a character outside it into another (a fullwidth letter or slash
// into the plain one), so that a name could open another file.  Null, with
// everything it took freed, when it cannot be had (no memory).
static char** utf8_arguments(int* argc)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return nullptr;
    char** arguments = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
    bool complete = arguments != nullptr;
    for (int i = 0; complete && i < count; ++i) {
        size_t length = std::wcslen(wide[i]);
        arguments[i] = static_cast<char*>(std::malloc(3 * length + 1));
        complete = arguments[i] != nullptr;
        if (complete)
            arguments[i][utf8_of(wide[i], length, arguments[i])] = '\0';
    }
    LocalFree(wide);
    if (!complete) {
        for (int i = 0; arguments != nullptr && i < count; ++i)
            std::free(arguments[i]);
        std::free(arguments);
        return nullptr;
    }
    *argc = count;
    return arguments;
}

// The length of the UTF-8 character that begins at bytes[at], or 0 when
// none does; *part is then the length of what must be shown as one U+FFFD.
static size_t utf8_character(const std::string& bytes, size_t at, size_t* part)
{
    size_t fitting = 0;
    size_t length = coef_utf8_character(bytes.data() + at, bytes.size() - at, &fitting);
    if (length != 0)
        return length;
    // A lone surrogate, as utf8_of writes it, is one character that is no
    // UTF-8, not three.
    auto octet = [&](size_t i) { return at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0u; };
    bool surrogate = octet(0) == 0xed && (octet(1) & 0xe0) == 0xa0 && (octet(2) & 0xc0) == 0x80;
    *part = surrogate ? 3 : fitting != 0 ? fitting : 1;
    return 0;
}

bool console_is_utf8(const std::string& bytes)
{
    size_t part = 0;
    for (size_t at = 0, length = 0; at < bytes.size(); at += length)
        if ((length = utf8_character(bytes, at, &part)) == 0)
            return false;
    return true;
}

std::string console_shown_name(const std::string& bytes)
{
    std::string shown;
    for (size_t at = 0; at < bytes.size();) {
        size_t part = 0;
        size_t length = utf8_character(bytes, at, &part);
        if (length != 0)
            shown.append(bytes, at, length);
        else
            shown += "\xef\xbf\xbd";
        at += length != 0 ? length : part;
    }
    return shown;
}

// The code page's UTF-16 as UTF-8, in place of the answer.
static void take_wide(std::string* answer, const std::wstring& wide)
{
    std::string utf8(3 * wide.size(), '\0');
    utf8.resize(utf8_of(wide.data(), wide.size(), utf8.data()));
    *answer = std::move(utf8);
}

bool console_piped_answer_in_utf8(std::string* answer, unsigned code_page)
{
    if (console_is_utf8(*answer))
        return true;
    // Longer than the system converts at once: no name either.
    if (answer->size() > static_cast<size_t>(INT_MAX))
        return false;
    const int size = static_cast<int>(answer->size());
    // Exactly, or not at all: a byte that the code page has no character
    // for fails the conversion, where its default character would name
    // another file.
    int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, answer->data(), size, nullptr, 0);
    if (units > 0) {
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, answer->data(), size, wide.data(), units);
        take_wide(answer, wide);
        return true;
    }
    units = MultiByteToWideChar(code_page, 0, answer->data(), size, nullptr, 0);
    if (units > 0) {
        std::wstring wide(static_cast<size_t>(units), L'\0');
        MultiByteToWideChar(code_page, 0, answer->data(), size, wide.data(), units);
        take_wide(answer, wide);
    }
    return false;
}

static bool is_console(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

// The code page of piped answers: the console's for input, as cmd writes
// them; the OEM code page when there is no console.
static unsigned piped_code_page()
{
    unsigned code_page = GetConsoleCP();
    return code_page != 0 ? code_page : GetOEMCP();
}

// A name as the file system and the messages take it (console_ask_name):
// false when it is no UTF-8, *name then holding what its message shows.
static bool name_in_utf8(std::string* name, bool piped)
{
    try {
        if (piped && !console_piped_answer_in_utf8(name, piped_code_page()))
            return false;
        return console_is_utf8(*name);
    } catch (const std::bad_alloc&) {
        console_fail_out_of_memory();
    }
}

// Reading standard input: at a console the characters as typed, by
// ReadConsoleW, as UTF-8 (a Ctrl-Z at the start of what was typed ends the
// input, as at any Windows console); piped in, the bytes, which each answer
// that takes them as a name reads (name_in_utf8).
static long long os_read(int fd, void* buffer, size_t size)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    constexpr size_t UNITS = 256;
    if (is_console(fd) && size >= 3 * UNITS) {
        // A surrogate pair cut between two reads is put together.
        static wchar_t held = 0;
        wchar_t wide[UNITS + 1];
        size_t count = 0;
        if (held != 0) {
            wide[count++] = held;
            held = 0;
        }
        DWORD got = 0;
        if (!ReadConsoleW(handle, wide + count, static_cast<DWORD>(UNITS - count), &got, nullptr))
            return -1;
        count += got;
        if (count == 0 || wide[0] == 0x1a)
            return 0;
        if (wide[count - 1] >= 0xd800 && wide[count - 1] < 0xdc00 && count > 1)
            held = wide[--count];
        return static_cast<long long>(utf8_of(wide, count, static_cast<char*>(buffer)));
    }
    return _read(fd, buffer, static_cast<unsigned>(size));
}

// The C runtime's descriptors never return EAGAIN: nothing to wait for.
static bool wait_for_input(int)
{
    return false;
}

#else

static bool is_open(int fd)
{
    return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

// Which standard descriptors are closed, found in one call: poll marks a
// descriptor that is not open with POLLNVAL.  Should poll itself fail, each
// is asked on its own.
static void find_closed_standard(bool closed[3])
{
    pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    int result;
    do
        result = poll(standard, 3, 0);
    while (result < 0 && errno == EINTR);
    for (int fd = 0; fd <= 2; ++fd)
        closed[fd] = result >= 0 ? (standard[fd].revents & POLLNVAL) != 0 : !is_open(fd);
}

// Standard output's buffer: the dialogue writes a few hundred bytes at
// most before it waits for an answer, and writes them out first.  Given
// here, the C library takes no 4 KiB of the heap for it, and no call for
// the file's block size: line by line at a terminal, as it would have been.
static char standard_output_buffer[1024];

static int prepare_standard_streams()
{
    // open gives the lowest free descriptor: the one found closed, since
    // those below it are open by then.
    // Beyond a file size limit a write then fails with EFBIG instead of
    // killing the program: it is reported like a full disk.  First of all,
    // so that the message below meets no limit with the signal.
    std::signal(SIGXFSZ, SIG_IGN);
    bool closed[3];
    find_closed_standard(closed);
    for (int fd = 0; fd <= 2; ++fd) {
        if (!closed[fd])
            continue;
        if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0) {
            // Nothing may take the free number, so nothing can go on.
            if (is_open(2))
                std::fputs("Error: cannot open /dev/null\n", stderr);
            std::exit(1);
        }
    }
    std::setvbuf(stdout, standard_output_buffer, isatty(1) ? _IOLBF : _IOFBF, sizeof standard_output_buffer);
    return 0;
}

static long long os_read(int fd, void* buffer, size_t size)
{
    return read(fd, buffer, size);
}

// A descriptor in non-blocking mode (as some editors and process runners
// hand it over) has no input yet: wait until it has.
static bool wait_for_input(int fd)
{
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    pollfd ready = {fd, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

#endif

// The command line, as console_start tells.  Option values are held as
// pointers into argv, which lives as long as the program.
static const ConsoleProgram* command_line_program = nullptr;

// Every option the program takes: the forms' (COEF_FORM_OPTIONS), the
// other shared ones, then the program's own.
struct OptionRow {
    const char* name;
    bool takes_value;
    const char** value;
};
static constexpr int MOST_OPTIONS = 16;
static OptionRow option_rows[MOST_OPTIONS];
static int option_row_count = 0;

static const char* form_values[MOST_OPTIONS];
static const char* check_value = nullptr;
static const char* tolerance_value = nullptr;
static const char* strict_value = nullptr;

static void add_option_row(const char* name, bool takes_value, const char** value)
{
    // A program with more options than the rows can hold is a fault of the
    // program, refused before anything is read.
    if (option_row_count == MOST_OPTIONS)
        console_fail_internal_check("the options");
    option_rows[option_row_count++] = OptionRow{name, takes_value, value};
}

static void list_options(const ConsoleProgram& program)
{
    for (int i = 0; i < COEF_FORM_OPTION_COUNT; ++i)
        add_option_row(COEF_FORM_OPTIONS[i].name, COEF_FORM_OPTIONS[i].takes_value, &form_values[i]);
    add_option_row("check", false, &check_value);
    add_option_row("tolerance", true, &tolerance_value);
    add_option_row("strict", false, &strict_value);
    for (int i = 0; i < program.option_count; ++i)
        add_option_row(program.options[i].name, program.options[i].takes_value, program.options[i].value);
}

void console_fail_usage()
{
    std::fprintf(stderr, "%s\n", command_line_program->usage);
    std::exit(2);
}

// The row of the option that the argument names, its value in *value; or
// null.
static const OptionRow* option_of(const char* argument, const char** value)
{
    const char* name = argument + 2;
    const char* equals = std::strchr(name, '=');
    size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : std::strlen(name);
    for (int i = 0; i < option_row_count; ++i) {
        const OptionRow& option = option_rows[i];
        if (std::strlen(option.name) != length || std::strncmp(option.name, name, length) != 0)
            continue;
        if (option.takes_value != (equals != nullptr))
            return nullptr;
        *value = equals != nullptr ? equals + 1 : "";
        return &option;
    }
    return nullptr;
}

static void read_command_line(int argc, char** argv, const ConsoleProgram& program)
{
    command_line_program = &program;
    list_options(program);
    if (argc <= 1)
        return;
    // "-h" alone is "--help"; with other arguments it is an answer.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s\n%s", program.usage, program.help);
        std::exit(console_finish());
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", program.version);
        std::exit(console_finish());
    }
    int first_answer = 1;
    for (; first_answer < argc && std::strncmp(argv[first_answer], "--", 2) == 0; ++first_answer) {
        // "--" ends the options and promises the answers.
        if (std::strcmp(argv[first_answer], "--") == 0) {
            if (++first_answer == argc)
                console_fail_usage();
            break;
        }
        const char* value = nullptr;
        const OptionRow* option = option_of(argv[first_answer], &value);
        if (option == nullptr || *option->value != nullptr)
            console_fail_usage();
        *option->value = value;
    }
    int answers = argc - first_answer;
    if (answers != 0 && answers != program.answer_count)
        console_fail_usage();
    for (int i = first_answer; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0)
            console_fail_usage();
    if (answers > 0) {
        next_argument = argv + first_answer;
        last_argument = argv + argc;
    }
}

COEF_HOT
ConsoleOutputOptions console_output_options()
{
    ConsoleOutputOptions options = {CoefForm{}, check_value != nullptr, -1.0};
    for (int i = 0; i < COEF_FORM_OPTION_COUNT; ++i)
        if (form_values[i] != nullptr && !coef_form_option(i, form_values[i], &options.form))
            console_fail_usage();
    if (!coef_form_valid(options.form))
        console_fail_usage();
    if (tolerance_value != nullptr) {
        if (!options.check || !console_parse_option_number(tolerance_value, &options.tolerance) ||
            !coef_form_takes_tolerance(options.form, options.tolerance))
            console_fail_usage();
    }
    return options;
}

COEF_HOT
ConsoleInputOptions console_input_options()
{
    return ConsoleInputOptions{strict_value != nullptr};
}

COEF_HOT
bool console_answers_are_arguments()
{
    return answers_are_arguments();
}

COEF_HOT
void console_start(int argc, char** argv, const ConsoleProgram& program)
{
    int input = prepare_standard_streams();
    round_to_nearest();
#ifdef _WIN32
    // Never the code page's arguments instead: they may name other files.
    argv = utf8_arguments(&argc);
    if (argv == nullptr)
        console_fail_out_of_memory();
#endif
    console_input_open(&standard_input, input);
    read_command_line(argc, argv, program);
}

COEF_HOT
void console_show(const char* format, ...)
{
    if (answers_are_arguments())
        return;
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}

COEF_HOT
void console_clear_screen()
{
    console_show("%c%c%c%c", 27, 91, 50, 74);
    console_show("%c%c%c", 27, 91, 72);
}

void console_fail(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::exit(1);
}

void console_fail_to_stdout(const char* message)
{
    std::fputs(message, stdout);
    std::exit(1);
}

void console_fail_out_of_memory()
{
    console_fail("Error: out of memory\n");
}

void console_fail_internal_check(const char* what)
{
    console_fail("Error: internal check failed: %s\n", what);
}

COEF_HOT
int console_finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        console_fail("Error writing standard output\n");
    if (const char* name = coef_commit_outputs())
        console_fail("Error writing %s\n", name);
    return 0;
}

void console_input_open(ConsoleInput* input, int fd)
{
    input->fd = fd;
    input->position = 0;
    input->length = 0;
    input->ended = false;
    input->failed = false;
}

// The next character without taking it: a byte, or EOF at the end of the
// input or after a failure (the input's flags tell which).
COEF_HOT
static int peek(ConsoleInput* in)
{
    if (in->position < in->length)
        return in->block[in->position];
    while (!in->ended && !in->failed) {
        long long n = os_read(in->fd, in->block, sizeof in->block);
        if (n > 0) {
            in->position = 0;
            in->length = static_cast<int>(n);
            return in->block[0];
        }
        if (n == 0)
            in->ended = true;
        else if (errno != EINTR && !wait_for_input(in->fd))
            in->failed = true;
    }
    return EOF;
}

static void take(ConsoleInput* in)
{
    ++in->position;
}

// White space as the C library's isspace sees it in the "C" locale.
static bool is_white_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips white space and returns the first other character (not taken), or
// EOF.  Standard output is written out first: the prompt is visible before
// an answer is awaited.
static int skip_white_space(ConsoleInput* in)
{
    std::fflush(stdout);
    int c = peek(in);
    while (c != EOF && is_white_space(c)) {
        take(in);
        c = peek(in);
    }
    return c;
}

static ConsoleAnswer end_or_error(const ConsoleInput* in)
{
    return in->failed ? CONSOLE_READ_ERROR : CONSOLE_END;
}

COEF_HOT
ConsoleAnswer console_read_word(ConsoleInput* in, std::string* word)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return end_or_error(in);
    word->clear();
    try {
        while (c != EOF && !is_white_space(c)) {
            word->push_back(static_cast<char>(c));
            take(in);
            c = peek(in);
        }
    } catch (const std::bad_alloc&) {
        return CONSOLE_OUT_OF_MEMORY;
    }
    // A word cut short by a failing read is no answer.
    return in->failed ? CONSOLE_READ_ERROR : CONSOLE_ANSWER;
}

COEF_HOT
ConsoleAnswer console_read_whole_number(ConsoleInput* in, long long* value)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return end_or_error(in);
    bool negative = c == '-';
    if (c == '+' || c == '-') {
        take(in);
        c = peek(in);
    }
    if (c < '0' || c > '9')
        return in->failed ? CONSOLE_READ_ERROR : CONSOLE_NOT_A_NUMBER;
    long long number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        if (number > CONSOLE_NUMBER_CLAMP)
            number = CONSOLE_NUMBER_CLAMP;
        take(in);
        c = peek(in);
    }
    if (in->failed)
        return CONSOLE_READ_ERROR;
    *value = negative ? -number : number;
    return CONSOLE_ANSWER;
}

bool console_parse_whole_number(const char* text, long long* value)
{
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    long long number = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        number = number * 10 + (*text - '0');
        if (number > CONSOLE_NUMBER_CLAMP)
            number = CONSOLE_NUMBER_CLAMP;
    }
    if (*text != '\0')
        return false;
    *value = negative ? -number : number;
    return true;
}

// The next answer given as an argument (console_start has counted them).
static const char* take_argument()
{
    return next_argument < last_argument ? *next_argument++ : "";
}

// Ends the program for an answer that cannot be used.
[[noreturn]] static void fail_for_answer(ConsoleAnswer answer, const char* not_a_number_message)
{
    if (answer == CONSOLE_OUT_OF_MEMORY)
        console_fail_out_of_memory();
    if (answer == CONSOLE_NOT_A_NUMBER)
        console_fail("%s", not_a_number_message);
    if (answer == CONSOLE_READ_ERROR)
        console_fail("Error reading standard input\n");
    console_fail("Error: unexpected end of input\n");
}

// Ends the program for a name that names no file, shown as far as a zero
// byte, and in UTF-8 on Windows.
[[noreturn]] static void fail_opening_name(const std::string& name)
{
#ifdef _WIN32
    try {
        console_fail("Error opening %s\n", console_shown_name(name.c_str()).c_str());
    } catch (const std::bad_alloc&) {
        console_fail_out_of_memory();
    }
#else
    console_fail("Error opening %s\n", name.c_str());
#endif
}

COEF_HOT
void console_ask_name(const char* prompt, std::string* name)
{
    if (answers_are_arguments()) {
        *name = take_argument();
    } else {
        std::fputs(prompt, stdout);
        ConsoleAnswer answer = console_read_word(&standard_input, name);
        if (answer != CONSOLE_ANSWER)
            fail_for_answer(answer, "");
    }
#ifdef _WIN32
    // Each word piped in on its own: the blanks between answers are the
    // same bytes in every code page, and no character of one holds them.
    bool piped = !answers_are_arguments() && !is_console(standard_input.fd);
    bool usable = name_in_utf8(name, piped);
#else
    bool usable = true;
#endif
    // The system would see the name only up to the zero byte: another file.
    if (std::strlen(name->c_str()) != name->size() || !usable)
        fail_opening_name(*name);
}

// A number's sign and digits are the same bytes in UTF-8 and in every code
// page that cmd writes in: a piped number needs no reading in one.
COEF_HOT
long long console_ask_number(const char* prompt, const char* not_a_number_message)
{
    long long value = 0;
    if (answers_are_arguments()) {
        if (!console_parse_whole_number(take_argument(), &value))
            console_fail("%s", not_a_number_message);
        return value;
    }
    std::fputs(prompt, stdout);
    ConsoleAnswer answer = console_read_whole_number(&standard_input, &value);
    if (answer != CONSOLE_ANSWER)
        fail_for_answer(answer, not_a_number_message);
    return value;
}

// "NAME has L lines; the computed table has M\n", for both checks.
static void report_line_count(const char* name, long long file_lines, long long computed_lines)
{
    std::fprintf(stderr, "%s has %lld lines; the computed table has %lld\n", name, file_lines, computed_lines);
}

// "NAME differs from the computed table at line L\n", for both checks.
static void report_differs(const char* name, long long line)
{
    std::fprintf(stderr, "%s differs from the computed table at line %lld\n", name, line);
}

static bool report_check(const char* name, const CoefCheck& check)
{
    switch (check.outcome) {
    case COEF_CHECK_SAME:
        return true;
    case COEF_CHECK_DIFFERS:
        report_differs(name, check.line);
        return false;
    case COEF_CHECK_LINE_COUNT:
        report_line_count(name, check.file_lines, check.computed_lines);
        return false;
    case COEF_CHECK_LF_ENDS:
        std::fprintf(stderr, "%s has LF line ends; the computed table has CR LF\n", name);
        return false;
    case COEF_CHECK_CR_LF_ENDS:
        std::fprintf(stderr, "%s has CR LF line ends; the computed table has LF\n", name);
        return false;
    case COEF_CHECK_READ_ERROR:
        break;
    }
    console_fail("Error reading %s\n", name);
}

// A number as the default lines write it, without its blanks.
static std::string rendered(double value)
{
    char line[COEF_LINE_BYTES];
    coef_render_line(value, line);
    std::string text(line, COEF_FIELD_WIDTH);
    return text.substr(text.find_first_not_of(' '));
}

static bool report_within(const char* name, const CoefWithin& within, double tolerance, CoefToleranceUnit unit)
{
    switch (within.outcome) {
    case COEF_WITHIN:
        return true;
    case COEF_WITHIN_LINE_COUNT:
        report_line_count(name, within.file_lines, within.computed_lines);
        return false;
    case COEF_WITHIN_DIFFERS:
        report_differs(name, within.line);
        return false;
    case COEF_WITHIN_BEYOND:
        // In whole units both are whole numbers, below 2^33.
        if (unit == COEF_WHOLE_UNITS) {
            std::fprintf(stderr, "%s line %lld differs by %lld, more than %lld\n", name, within.line,
                         static_cast<long long>(within.difference), static_cast<long long>(tolerance));
            return false;
        }
        std::fprintf(stderr, "%s line %lld differs by %s, more than %s times %s\n", name, within.line,
                     rendered(within.difference).c_str(), rendered(tolerance).c_str(),
                     rendered(within.largest).c_str());
        return false;
    case COEF_WITHIN_NOT_A_NUMBER:
        std::fprintf(stderr, "Error: floating point number not found in %s\n", name);
        break;
    case COEF_WITHIN_OUT_OF_RANGE:
        std::fprintf(stderr, "Error: floating point number out of range in %s\n", name);
        break;
    case COEF_WITHIN_NOT_WHOLE:
        std::fprintf(stderr, "Error: text after the number in %s\n", name);
        break;
    case COEF_WITHIN_LINE_TOO_LONG:
        std::fprintf(stderr, "Error: line longer than %d characters in %s\n", COEF_LINE_MAX, name);
        break;
    case COEF_WITHIN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    case COEF_WITHIN_READ_ERROR:
        console_fail("Error reading %s\n", name);
    }
    console_fail("       line %lld:%s\n", within.line, within.text);
}

COEF_HOT
void console_open_output(const char* prompt, const CoefKeptFile* kept, int kept_count,
                         const ConsoleOutputOptions& options, std::size_t count, ConsoleOutput* output)
{
    console_ask_name(prompt, &output->name);
    output->file = nullptr;
    const char* name = output->name.c_str();
    const CoefKeptFile* refused = nullptr;
    CoefOpenResult opened = options.tolerance >= 0.0 ? coef_open_check_within(name, kept, kept_count, &output->file, &refused)
                            : options.check          ? coef_open_check(name, kept, kept_count, &output->file, &refused)
                                                     : coef_create(name, kept, kept_count, &output->file, &refused,
                                                                   coef_table_bytes(options.form, count));
    switch (opened) {
    case COEF_OPENED:
        return;
    case COEF_OPEN_PROTECTED:
        console_fail(refused->message, name);
    case COEF_OPEN_OUT_OF_MEMORY:
        console_fail_out_of_memory();
    case COEF_OPEN_FAILED:
        break;
    }
    console_fail("Error opening %s\n", name);
}

void console_fail_table(const ConsoleOutput& output, CoefTableOutcome outcome)
{
    const char* name = output.name.c_str();
    switch (outcome) {
    case COEF_TABLE_NOT_A_C_ARRAY:
        console_fail("Error: %s cannot be a C array\n", name);
    case COEF_TABLE_NOT_ASSEMBLER_DATA:
        console_fail("Error: %s cannot be assembler data\n", name);
    case COEF_TABLE_NOT_A_FLOAT:
        console_fail("Error: %s line %lld: %s does not fit a float\n", name, output.table.line,
                     rendered(output.table.value).c_str());
    default:
        break;
    }
    console_fail_internal_check("a cosine or sine");
}

COEF_HOT
void console_begin_table(ConsoleOutput* output, const ConsoleOutput* first, const char* comment, std::size_t count,
                         const ConsoleOutputOptions& options)
{
    CoefTable table = {comment, output->name.c_str(), count, first != nullptr ? first->name.c_str() : nullptr};
    CoefTableOutcome outcome = coef_table_begin(&output->table, output->file, table, options.form);
    if (outcome != COEF_TABLE_WRITTEN)
        console_fail_table(*output, outcome);
}

COEF_HOT
bool console_close_output(ConsoleOutput* output, const ConsoleOutputOptions& options)
{
    coef_table_end(&output->table);
    const char* name = output->name.c_str();
    if (options.tolerance >= 0.0) {
        CoefToleranceUnit unit = coef_form_tolerance_unit(options.form);
        return report_within(name, coef_close_within(output->file, options.tolerance, unit), options.tolerance, unit);
    }
    if (options.check)
        return report_check(name, coef_close_check(output->file));
    if (!coef_close_writer(output->file))
        console_fail("Error writing %s\n", name);
    return true;
}

bool console_parse_option_number(const char* text, double* value)
{
    std::size_t length = std::strlen(text);
    double number = 0.0;
    if (coef_parse_line(text, length, &number) != COEF_PARSE_NUMBER || !coef_only_number(text, length) ||
        !(number >= 0.0) || number - number != 0.0)
        return false;
    *value = number;
    return true;
}
