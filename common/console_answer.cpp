/*
 * Takes an answer from the stream one character at a time and pushes back the first that ends it,
 * so that the next call of either reader continues there.
 */
#include "console_answer.h"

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

bool answer_read_word(std::FILE* in, std::string* word)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return false;
    // Cleared only once a word has begun: at the end of input the caller's string keeps its old
    // contents.
    word->clear();
    while (c != EOF && !is_white_space(c)) {
        word->push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    return true;
}

AnswerNumberResult answer_read_whole_number(std::FILE* in, long long* value)
{
    int c = skip_white_space(in);
    if (c == EOF)
        return ANSWER_END;
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    if (c < '0' || c > '9') {
        // For "abc" the a goes back, so repeated calls fail alike until answer_read_word consumes
        // the word.
        if (c != EOF)
            std::ungetc(c, in);
        return ANSWER_NOT_A_NUMBER;
    }
    long long number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        // Clamping at each digit keeps the next step within 10^13 + 9, so no length of digits
        // overflows.
        if (number > ANSWER_NUMBER_CLAMP)
            number = ANSWER_NUMBER_CLAMP;
        c = std::getc(in);
    }
    if (c != EOF)
        std::ungetc(c, in);
    *value = negative ? -number : number;
    return ANSWER_NUMBER;
}
