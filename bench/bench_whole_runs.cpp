// SPDX-License-Identifier: MIT
// Whole runs as processes, each paired round by round with its floor:
// xfercoef on a 5000-tap file at FFT size 16384, triglist at 16384.  The
// floor (floor.c) is a C program that reads the same tap file and writes as
// many bytes to each file from memory, one write per file.  Each round
// starts both processes in turn, A B, with standard input from a file of
// answers and standard output to /dev/null, and waits for each; the counter
// ratio is the median of the rounds' ratios.  peak_rss_kb is the program's
// peak resident memory, taken once by bench_peak_memory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "paired.h"

extern char** environ;

namespace {

struct Scratch {
    std::string dir;
    Scratch()
    {
        char name[] = "/tmp/coef_bench.XXXXXX";
        if (mkdtemp(name) == nullptr)
            std::abort();
        dir = name;
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
};

const Scratch& scratch()
{
    static Scratch s;
    return s;
}

void write_text(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Runs the program with standard input from input_path and standard output
// to /dev/null, and waits for it.
void run_process(const std::vector<std::string>& argv, const std::string& input_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

long peak_memory(const std::vector<std::string>& argv, const std::string& input)
{
    std::string command = std::string(PEAK_MEMORY_PATH) + " '" + input + "'";
    for (const std::string& a : argv)
        command += " '" + a + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    long kib = -1;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &kib) != 1)
        std::abort();
    pclose(pipe);
    return kib;
}

const Scratch& prepared()
{
    const Scratch& s = scratch();
    static bool done = [&] {
        // A 5000-tap windowed-sinc low-pass.
        std::string taps;
        char line[64];
        for (int i = 0; i < 5000; ++i) {
            double t = i - 2499.5;
            double window = 0.54 - 0.46 * std::cos(2 * M_PI * i / 4999);
            std::snprintf(line, sizeof line, "%.17g\r\n", 0.1 * std::sin(0.1 * M_PI * t) / (M_PI * t) * window);
            taps += line;
        }
        write_text(s / "taps.txt", taps);
        write_text(s / "xfercoef.in", s / "taps.txt" + " 16384 " + s / "re.txt" + " " + s / "im.txt" + "\n");
        write_text(s / "triglist.in", "16384 " + s / "cos.txt" + " " + s / "sin.txt" + "\n");
        return true;
    }();
    (void)done;
    return s;
}

void paired_run(benchmark::State& state, const std::vector<std::string>& floor_argv,
                const std::vector<std::string>& program_argv, const std::string& input)
{
    paired_ratio(
        state, 1, [&] { run_process(floor_argv, "/dev/null"); }, [&] { run_process(program_argv, input); });
    state.counters["peak_rss_kb"] = static_cast<double>(peak_memory(program_argv, input));
}

// ratio: xfercoef's time over its floor's.  Each coefficient file holds
// 16384 lines of 24 bytes.
void BM_whole_run_xfercoef_vs_floor(benchmark::State& state)
{
    const Scratch& s = prepared();
    const std::string bytes = std::to_string(16384 * 24);
    paired_run(state, {FLOOR_PATH, s / "taps.txt", s / "re2.txt", bytes, s / "im2.txt", bytes}, {XFERCOEF_PATH},
               s / "xfercoef.in");
}
BENCHMARK(BM_whole_run_xfercoef_vs_floor)->Iterations(300)->Unit(benchmark::kMillisecond);

// ratio: triglist's time over its floor's.  Each table holds 3*4096 lines.
void BM_whole_run_triglist_vs_floor(benchmark::State& state)
{
    const Scratch& s = prepared();
    const std::string bytes = std::to_string(3 * 4096 * 24);
    paired_run(state, {FLOOR_PATH, "/dev/null", s / "cos2.txt", bytes, s / "sin2.txt", bytes}, {TRIGLIST_PATH},
               s / "triglist.in");
}
BENCHMARK(BM_whole_run_triglist_vs_floor)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
