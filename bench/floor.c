// SPDX-License-Identifier: MIT
/* The floor of a whole run: the least any program could do for the same
 * bytes.  floor INPUT [FILE BYTES ...] reads its standard input (the
 * answers) and INPUT (the tap file, or nothing) whole, then for each FILE
 * writes BYTES bytes from memory with one write, FILE "-" being standard
 * output (the dialogue's bytes), and ends.  Like the programs, it writes
 * each FILE to a new file beside it and renames that over FILE once every
 * file has been written: a run that fails then leaves every file as it
 * was.  A C program, linked statically: the least that any program could
 * do for the same bytes. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { MAX_FILES = 8 };

/* A new file in FILE's folder, created exclusively: its name in aside. */
static int create_aside(const char* file, char* aside, size_t size)
{
    const char* slash = strrchr(file, '/');
    int folder = slash != NULL ? (int)(slash - file + 1) : 0;
    if (snprintf(aside, size, "%.*s.floor-XXXXXX", folder, file) >= (int)size)
        return -1;
    return mkstemp(aside);
}

int main(int argc, char** argv)
{
    static char block[1 << 16];
    static char aside[MAX_FILES][4096];
    const char* replaced[MAX_FILES];
    int files = 0;
    if (argc < 2)
        return 2;
    while (read(0, block, sizeof block) > 0)
        ;
    int in = open(argv[1], O_RDONLY);
    if (in < 0)
        return 1;
    while (read(in, block, sizeof block) > 0)
        ;
    close(in);
    for (int i = 2; i + 1 < argc; i += 2) {
        size_t bytes = (size_t)strtoul(argv[i + 1], NULL, 10);
        char* data = malloc(bytes);
        int to_stdout = strcmp(argv[i], "-") == 0;
        if (!to_stdout && files == MAX_FILES)
            return 1;
        int out = to_stdout ? 1 : create_aside(argv[i], aside[files], sizeof aside[files]);
        if (data == NULL || out < 0)
            return 1;
        for (size_t j = 0; j < bytes; j += 4096)
            data[j] = ' ';
        if (write(out, data, bytes) != (ssize_t)bytes || (!to_stdout && close(out) != 0))
            return 1;
        if (!to_stdout)
            replaced[files++] = argv[i];
        free(data);
    }
    for (int f = 0; f < files; ++f)
        if (rename(aside[f], replaced[f]) != 0)
            return 1;
    return 0;
}
