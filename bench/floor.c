// SPDX-License-Identifier: MIT
/* The floor of a whole run: the least any program could do for the same
 * bytes.  floor INPUT [FILE BYTES ...] reads its standard input (the
 * answers) and INPUT (the tap file, or nothing) whole, then for each FILE
 * writes BYTES bytes from memory with one write, FILE "-" being standard
 * output (the dialogue's bytes), and ends.  A C program, linked statically:
 * the least that any program could do for the same bytes. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    static char block[1 << 16];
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
        int out = to_stdout ? 1 : open(argv[i], O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (data == NULL || out < 0)
            return 1;
        for (size_t j = 0; j < bytes; j += 4096)
            data[j] = ' ';
        if (write(out, data, bytes) != (ssize_t)bytes || (!to_stdout && close(out) != 0))
            return 1;
        free(data);
    }
    return 0;
}
