// Whole runs as processes: xfercoef on a 5000-tap file at FFT size 16384 and
// triglist at 16384, against the floor of a process that writes the same
// bytes (bench_floor).  Each round starts a process, feeds its answers from
// a file and waits for it.  The counter peak_rss_kb is the process's peak
// resident memory, taken once outside the timed rounds by bench_peak_memory.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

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

void run_rounds(benchmark::State& state, const std::vector<std::string>& argv, const std::string& input)
{
    for (auto _ : state)
        run_process(argv, input);
    state.counters["peak_rss_kb"] = static_cast<double>(peak_memory(argv, input));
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
        write_text(s / "empty.in", "");
        // One real run of each leaves the bytes that the floor writes.
        run_process({XFERCOEF_PATH}, s / "xfercoef.in");
        run_process({TRIGLIST_PATH}, s / "triglist.in");
        return true;
    }();
    (void)done;
    return s;
}

void BM_whole_run_xfercoef(benchmark::State& state)
{
    const Scratch& s = prepared();
    run_rounds(state, {XFERCOEF_PATH}, s / "xfercoef.in");
}
BENCHMARK(BM_whole_run_xfercoef)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_whole_run_xfercoef_floor(benchmark::State& state)
{
    const Scratch& s = prepared();
    run_rounds(state, {FLOOR_PATH, s / "re2.txt", s / "re.txt", s / "im2.txt", s / "im.txt"}, s / "empty.in");
}
BENCHMARK(BM_whole_run_xfercoef_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_whole_run_triglist(benchmark::State& state)
{
    const Scratch& s = prepared();
    run_rounds(state, {TRIGLIST_PATH}, s / "triglist.in");
}
BENCHMARK(BM_whole_run_triglist)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_whole_run_triglist_floor(benchmark::State& state)
{
    const Scratch& s = prepared();
    run_rounds(state, {FLOOR_PATH, s / "cos2.txt", s / "cos.txt", s / "sin2.txt", s / "sin.txt"}, s / "empty.in");
}
BENCHMARK(BM_whole_run_triglist_floor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
