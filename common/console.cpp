#include "console.h"

#include <cstdarg>
#include <cstdlib>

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

bool console_read_word(std::FILE* in, std::string* word)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return false;
    word->clear();
    while (c != EOF && !is_white_space(c)) {
        word->push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    return true;
}

void console_read_name(std::string* name)
{
    if (!console_read_word(stdin, name))
        console_fail("Error: unexpected end of input\n");
}

long long console_read_number(const char* not_a_number_message)
{
    long long value = 0;
    switch (console_read_whole_number(stdin, &value)) {
    case CONSOLE_END:
        console_fail("Error: unexpected end of input\n");
    case CONSOLE_NOT_A_NUMBER:
        console_fail("%s", not_a_number_message);
    case CONSOLE_NUMBER:
        break;
    }
    return value;
}

ConsoleNumberResult console_read_whole_number(std::FILE* in, long long* value)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return CONSOLE_END;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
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
    return CONSOLE_NUMBER;
}
