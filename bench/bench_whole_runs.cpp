// SPDX-License-Identifier: MIT
// Whole runs as processes, each paired round by round with its floor: the
// heavy runs, xfercoef on a 5000-tap file at FFT size 16384 and triglist at
// 16384, and the light ones, xfercoef on the 63-tap example at 1024 and
// triglist at 1024.  The floor (floor.c, linked statically) is a C program
// that reads the same tap file and writes as many bytes to each file from
// memory, one write per file: the least any program could do.  The same
// bytes include the dialogue's: the floor reads the same answers from its
// standard input and writes as many bytes to standard output as the program
// does.  Each round starts both processes in turn, A B, with standard input
// from the file of answers and standard output to /dev/null, and waits for
// each; the counter
// ratio is the median of the rounds' ratios, minor_faults and
// floor_minor_faults the medians of the rounds' minor page faults of each
// (the kernel's count for the process, from wait4).  peak_rss_kb is the
// program's peak resident memory, the median of PEAK_RUNS runs of
// bench_peak_memory: each run places the program at another address, and
// the kernel maps the file's pages around each fault in aligned windows of
// 64 KiB, so that one run's peak moves with the layout by 100 KiB and more;
// instructions and floor_instructions are the instructions of the whole
// process, program and floor, counted once each by valgrind's callgrind
// (where valgrind runs), which are the same from run to run.  The static
// link is measured against the programs' dynamically linked twins the same
// way.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// to output_path (and, when given, the error stream to error_path), waits
// for it and returns its minor page faults.
long run_process(const std::vector<std::string>& argv, const std::string& input_path,
                 const char* output_path = "/dev/null", const char* error_path = nullptr)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error_path != nullptr)
        posix_spawn_file_actions_addopen(&actions, 2, error_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return usage.ru_minflt;
}

constexpr int PEAK_RUNS = 15;

double peak_memory(const std::vector<std::string>& argv, const std::string& input)
{
    std::string command = std::string(PEAK_MEMORY_PATH) + " '" + input + "'";
    for (const std::string& a : argv)
        command += " '" + a + "'";
    std::vector<long> peaks;
    for (int run = 0; run < PEAK_RUNS; ++run) {
        std::FILE* pipe = popen(command.c_str(), "r");
        long kib = -1;
        if (pipe == nullptr || std::fscanf(pipe, "%ld", &kib) != 1)
            std::abort();
        pclose(pipe);
        peaks.push_back(kib);
    }
    return median(peaks);
}

// The instructions of the whole process, as valgrind's callgrind counts
// them, or -1 where valgrind cannot be run.
double instructions(const std::vector<std::string>& argv, const std::string& input)
{
    static const bool valgrind = std::system("valgrind --version > /dev/null 2>&1") == 0;
    if (!valgrind)
        return -1;
    const Scratch& s = scratch();
    std::string counts = s / "callgrind.out";
    std::vector<std::string> command = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + counts};
    command.insert(command.end(), argv.begin(), argv.end());
    std::string log = s / "callgrind.log";
    run_process(command, input, "/dev/null", log.c_str());
    std::FILE* f = std::fopen(counts.c_str(), "r");
    char line[256];
    double total = -1;
    while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
        if (std::strncmp(line, "totals: ", 8) == 0)
            total = std::strtod(line + 8, nullptr);
    if (f == nullptr || total < 0)
        std::abort();
    std::fclose(f);
    return total;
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
        write_text(s / "taps5000.txt", taps);
        std::FILE* example = std::fopen(EXAMPLES_DIR "/lowpass63.txt", "rb");
        std::string taps63;
        for (int c; example != nullptr && (c = std::getc(example)) != EOF;)
            taps63.push_back(static_cast<char>(c));
        if (example == nullptr || taps63.empty())
            std::abort();
        std::fclose(example);
        write_text(s / "taps63.txt", taps63);
        return true;
    }();
    (void)done;
    return s;
}

struct Run {
    const char* program;  // xfercoef or triglist
    const char* taps;     // the tap file, or nullptr for triglist
    int size;             // FFT size or length
};

// The run's answers, and the bytes that each of its two files gets.
std::string answers(const Run& run, const std::string& tag)
{
    const Scratch& s = prepared();
    std::string path = s / (tag + ".in");
    if (run.taps != nullptr)
        write_text(path, s / run.taps + " " + std::to_string(run.size) + " " + s / (tag + "_re.txt") + " " +
                             s / (tag + "_im.txt") + "\n");
    else
        write_text(path, std::to_string(run.size) + " " + s / (tag + "_cos.txt") + " " + s / (tag + "_sin.txt") + "\n");
    return path;
}

long output_bytes(const Run& run)
{
    return run.taps != nullptr ? 24L * run.size : 24L * 3 * (run.size / 4);
}

// How many bytes the program writes to standard output in the run.
long dialogue_bytes(const std::vector<std::string>& program, const std::string& input)
{
    std::string path = prepared() / "dialogue.txt";
    run_process(program, input, path.c_str());
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        std::abort();
    return static_cast<long>(info.st_size);
}

std::vector<std::string> floor_argv(const Run& run, long stdout_bytes)
{
    const Scratch& s = prepared();
    std::string bytes = std::to_string(output_bytes(run));
    return {FLOOR_PATH,        run.taps != nullptr ? s / run.taps : "/dev/null",
            "-",               std::to_string(stdout_bytes),
            s / "floor_a.txt", bytes,
            s / "floor_b.txt", bytes};
}

std::string program_path(const Run& run, bool dynamic)
{
    bool xfercoef = std::string(run.program) == "xfercoef";
    if (dynamic)
        return xfercoef ? XFERCOEF_DYNAMIC_PATH : TRIGLIST_DYNAMIC_PATH;
    return xfercoef ? XFERCOEF_PATH : TRIGLIST_PATH;
}

// What was written before (the build, the last benchmark's hundreds of
// files) goes to the disk first, so that no pairing shares the machine with
// another's write-back.
void quiet_disk()
{
    sync();
}

// ratio: the program's time over its floor's.
void whole_run_vs_floor(benchmark::State& state, Run run)
{
    quiet_disk();
    std::string input = answers(run, "floor_" + std::string(run.program));
    std::vector<std::string> program = {program_path(run, false)};
    std::vector<std::string> floor = floor_argv(run, dialogue_bytes(program, input));
    std::vector<long> floor_faults, program_faults;
    paired_ratio(
        state, 1, [&] { floor_faults.push_back(run_process(floor, input)); },
        [&] { program_faults.push_back(run_process(program, input)); });
    state.counters["floor_minor_faults"] = median(floor_faults);
    state.counters["minor_faults"] = median(program_faults);
    state.counters["peak_rss_kb"] = peak_memory(program, input);
    double counted = instructions(program, input);
    if (counted >= 0) {
        state.counters["instructions"] = counted;
        state.counters["floor_instructions"] = instructions(floor, input);
    }
}

// ratio: the statically linked program's time over its dynamically linked
// twin's.
void static_vs_dynamic(benchmark::State& state, Run run)
{
    quiet_disk();
    std::string input = answers(run, "link_" + std::string(run.program));
    std::vector<std::string> dynamic = {program_path(run, true)};
    std::vector<std::string> linked_in = {program_path(run, false)};
    paired_ratio(
        state, 1, [&] { run_process(dynamic, input); }, [&] { run_process(linked_in, input); });
}

const Run XFERCOEF_HEAVY = {"xfercoef", "taps5000.txt", 16384};
const Run TRIGLIST_HEAVY = {"triglist", nullptr, 16384};
const Run XFERCOEF_LIGHT = {"xfercoef", "taps63.txt", 1024};
const Run TRIGLIST_LIGHT = {"triglist", nullptr, 1024};

BENCHMARK_CAPTURE(whole_run_vs_floor, xfercoef_5000_taps_at_16384, XFERCOEF_HEAVY)
    ->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run_vs_floor, triglist_16384, TRIGLIST_HEAVY)->Iterations(300)->Unit(benchmark::kMillisecond);
// The light runs take 2000 rounds, some 4 seconds: on this shared machine a
// stretch of half a second can slow the program's own computing (not the
// floor's, nearly all in the kernel) by a third, and 400 rounds let one
// such stretch move the median by 0.1.
BENCHMARK_CAPTURE(whole_run_vs_floor, xfercoef_63_taps_at_1024, XFERCOEF_LIGHT)
    ->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(whole_run_vs_floor, triglist_1024, TRIGLIST_LIGHT)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(static_vs_dynamic, xfercoef_5000_taps_at_16384, XFERCOEF_HEAVY)
    ->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(static_vs_dynamic, triglist_1024, TRIGLIST_LIGHT)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
