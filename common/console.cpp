#include "console.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#ifdef _WIN32

void console_start()
{
    // A stream without a handle is given NUL, as /dev/null elsewhere.
    struct Standard {
        std::FILE* stream;
        const char* mode;
    };
    const Standard standard[] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
    for (const Standard& s : standard)
        if (_fileno(s.stream) < 0 || _get_osfhandle(_fileno(s.stream)) < 0)
            std::freopen("NUL", s.mode, s.stream);
    // Standard input stays in text mode, where Ctrl-Z at the console ends it.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode))
        SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

#else

void console_start()
{
    // open gives the lowest free descriptor: the one found closed, since
    // those below it are open by then.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
}

#endif

void console_clear_screen()
{
    std::printf("%c%c%c%c", 27, 91, 50, 74);
    std::printf("%c%c%c", 27, 91, 72);
}

void console_fail(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::exit(1);
}

void console_fail_on_output(const char* message)
{
    std::fputs(message, stdout);
    std::exit(1);
}

void console_fail_out_of_memory()
{
    console_fail("Error: out of memory\n");
}

int console_finish()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        console_fail("Error writing standard output\n");
    return 0;
}

// White space as the C library's isspace sees it in the "C" locale.
static bool is_white_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Skips white space and returns the first other character, or EOF.
static int skip_white_space(std::FILE* in)
{
    std::fflush(stdout);
    int c = std::getc(in);
    while (c != EOF && is_white_space(c))
        c = std::getc(in);
    return c;
}

ConsoleAnswer console_read_word(std::FILE* in, std::string* word)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return CONSOLE_END;
    word->clear();
    try {
        while (c != EOF && !is_white_space(c)) {
            word->push_back(static_cast<char>(c));
            c = std::getc(in);
        }
    } catch (const std::bad_alloc&) {
        return CONSOLE_OUT_OF_MEMORY;
    }
    if (c != EOF)
        std::ungetc(c, in);
    return CONSOLE_ANSWER;
}

ConsoleAnswer console_read_whole_number(std::FILE* in, long long* value)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return CONSOLE_END;
    bool negative = c == '-';
    if (c == '+' || c == '-')
        c = std::getc(in);
    if (c < '0' || c > '9') {
        if (c != EOF)
            std::ungetc(c, in);
        return CONSOLE_NOT_A_NUMBER;
    }
    long long number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        if (number > CONSOLE_NUMBER_CLAMP)
            number = CONSOLE_NUMBER_CLAMP;
        c = std::getc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    *value = negative ? -number : number;
    return CONSOLE_ANSWER;
}

// Ends the program for an answer that cannot be used.
[[noreturn]] static void fail_for_answer(ConsoleAnswer answer, const char* not_a_number_message)
{
    if (answer == CONSOLE_OUT_OF_MEMORY)
        console_fail_out_of_memory();
    if (answer == CONSOLE_NOT_A_NUMBER)
        console_fail("%s", not_a_number_message);
    console_fail("Error: unexpected end of input\n");
}

void console_ask_name(const char* prompt, std::string* name)
{
    std::fputs(prompt, stdout);
    ConsoleAnswer answer = console_read_word(stdin, name);
    if (answer != CONSOLE_ANSWER)
        fail_for_answer(answer, "");
}

long long console_ask_number(const char* prompt, const char* not_a_number_message)
{
    std::fputs(prompt, stdout);
    long long value = 0;
    ConsoleAnswer answer = console_read_whole_number(stdin, &value);
    if (answer != CONSOLE_ANSWER)
        fail_for_answer(answer, not_a_number_message);
    return value;
}
