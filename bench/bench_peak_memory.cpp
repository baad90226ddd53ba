// SPDX-License-Identifier: MIT
// bench_peak_memory INPUT PROGRAM [ARGUMENT ...]
// Runs PROGRAM with standard input from INPUT and standard output to
// /dev/null, and prints its peak resident memory in KiB.  Linked
// statically and forking the program itself, so that the figure, which the
// kernel takes as the largest of the process's images before and after the
// exec, is not that of a large parent.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(argv[1], O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0)
            _exit(126);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
}
