// SPDX-License-Identifier: MIT
#include "program_run.h"

#include "coef_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

// An unset variable and an empty one look the same to the callers, which test only for empty().
static std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What a cross build tells of itself in the file that COEF_PLATFORM_PROGRAMS
// names (its programs.txt): lines of a key and tab-separated words, for its
// name, its system, its emulator and each program's path.
static std::vector<std::string> platform_fact(const std::string& key);

// Decided once per process. With no programs file named, the platform is "native" and
// platform_fact is not called, which matters because it throws without that file.
const std::string& test_platform()
{
    static const std::string platform =
        environment("COEF_PLATFORM_PROGRAMS").empty() ? "native" : platform_fact("name").at(0);
    return platform;
}

// The file is read on the first call and kept. The first line whose key matches gives its
// remaining words: "system", a tab and "Windows" yield {"Windows"}. A missing key throws, so a
// wrong programs file fails the test instead of passing as an empty answer.
static std::vector<std::string> platform_fact(const std::string& key)
{
    static const std::vector<std::vector<std::string>> facts = [] {
        std::vector<std::vector<std::string>> lines;
        std::FILE* file = std::fopen(environment("COEF_PLATFORM_PROGRAMS").c_str(), "r");
        if (file == nullptr)
            throw std::runtime_error("COEF_PLATFORM_PROGRAMS names no file");
        char text[4096];
        while (std::fgets(text, sizeof text, file) != nullptr) {
            // A line starts out with one empty word, so that line[0] exists even for a blank line.
            std::vector<std::string> words(1);
            for (const char* c = text; *c != '\0' && *c != '\n'; ++c) {
                if (*c == '\t')
                    words.emplace_back();
                else
                    words.back().push_back(*c);
            }
            lines.push_back(words);
        }
        std::fclose(file);
        return lines;
    }();
    for (const std::vector<std::string>& line : facts)
        if (line[0] == key)
            return std::vector<std::string>(line.begin() + 1, line.end());
    throw std::runtime_error("the platform's programs.txt tells no " + key);
}

// The system is asked for only on a cross build, since a native run has no file to look it up in.
// A cross build for another system than Windows thus runs the LINUX_ONLY cases but not the
// NATIVE_ONLY ones.
bool runs_on_this_platform(Platforms platforms)
{
    bool native = test_platform() == "native";
    bool windows = !native && platform_fact("system").at(0) == "Windows";
    switch (platforms) {
    case ALL_PLATFORMS:
        return true;
    case LINUX_ONLY:
        return !windows;
    case NATIVE_ONLY:
        return native;
    case WINDOWS_ONLY:
        return windows;
    }
    return false;
}

// The command that runs the platform's programs, empty for the native ones.
static std::vector<std::string> emulator()
{
    return test_platform() == "native" ? std::vector<std::string>{} : platform_fact("emulator");
}

// On a cross build the programs file decides the path under the key name, and built_path is
// ignored.
std::string test_program(const char* name, const char* built_path)
{
    return test_platform() == "native" ? built_path : platform_fact(name).at(0);
}

std::string emulator_signal_message(int signal_number)
{
    if (emulator().empty() || emulator()[0].find("qemu") == std::string::npos)
        return "";
    for (int core_signal : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV})
        if (signal_number == core_signal)
            return "qemu: uncaught target signal " + std::to_string(signal_number) + " (" + strsignal(signal_number) +
                   ") - core dumped\n";
    return "";
}

// The failed and the skipped parts that the current test has reported.
static std::pair<int, int> failed_and_skipped_parts()
{
    const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
    std::pair<int, int> parts = {0, 0};
    for (int i = 0; i < result->total_part_count(); ++i) {
        parts.first += result->GetTestPartResult(i).failed();
        parts.second += result->GetTestPartResult(i).skipped();
    }
    return parts;
}

EndToEndRecord::EndToEndRecord(std::string case_name)
    : name(std::move(case_name)), parts_before(failed_and_skipped_parts())
{
}

EndToEndRecord::~EndToEndRecord()
{
    std::string file = environment("COEF_E2E_RESULTS");
    if (file.empty())
        return;
    std::pair<int, int> parts = failed_and_skipped_parts();
    const char* outcome = parts.first != parts_before.first     ? "failed"
                          : parts.second != parts_before.second ? "skipped"
                                                                : "passed";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (std::FILE* out = std::fopen(file.c_str(), "a")) {
        std::fprintf(out, "%s\t%s\t%s.%s/%s\n", test_platform().c_str(), outcome, test->test_suite_name(),
                     test->name(), name.c_str());
        std::fclose(out);
    }
}

// Each wait for the program gives up after this long, so that a program
// waiting for an answer that never comes fails its test instead of hanging;
// longer under an emulator, which may start slowly on a loaded machine.
static int step_timeout_ms()
{
    return test_platform() == "native" ? 20000 : 60000;
}

// Mounts an empty file system on /dev in a mount namespace of this
// process's own: nothing outside it sees the change.
static bool hide_dev_null()
{
    // The order counts: first the private namespace, then the whole tree made private, so that the
    // mount on /dev does not spread back to the namespace it came from.
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/dev", "tmpfs", 0, nullptr) == 0;
}

// Enters a user and mount namespace of this process's own, in which it is
// root as the user it was, and binds each file onto its own name there.
static bool bind_onto_themselves(const std::vector<std::string>& files)
{
    uid_t user = geteuid();
    gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto put = [](const char* path, const std::string& text) {
        int fd = open(path, O_WRONLY);
        bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            close(fd);
        return written;
    };
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(group) + " 1") ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    for (const std::string& file : files)
        if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
    return true;
}

bool can_bind_mount()
{
    char file[] = "/tmp/coef-bind-XXXXXX";
    int fd = mkstemp(file);
    if (fd < 0)
        return false;
    close(fd);
    pid_t pid = fork();
    if (pid == 0)
        _exit(bind_onto_themselves({file}) ? 0 : 1);
    int status = 1;
    waitpid(pid, &status, 0);
    unlink(file);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Tries it in a child, so that the test process keeps its own /dev. The child also checks that
// /dev/null can no longer be opened.
bool can_hide_dev_null()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(hide_dev_null() && open("/dev/null", O_RDONLY) < 0 ? 0 : 1);
    // A raw status of 1 does not count as a normal exit, so the answer is false if waitpid stores
    // nothing.
    int status = 1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the C library finds a run's locale: its own (folder empty), or a
// folder of the test program's own that localedef made it in, once, from
// the sources of Debian's locales ("de_DE.UTF-8": de_DE in UTF-8).  Wine
// takes the Windows locale from the name, but the Unix names of files from
// the locale that the C library has: one it lacks would make every name
// outside ASCII name no file.
struct LocaleSource {
    std::string folder;
    std::string why;  // when it cannot be found
    bool found() const { return why.empty(); }
};

static const LocaleSource& locale_source(const std::string& locale)
{
    static ScratchDir made;
    static std::map<std::string, LocaleSource> sources;
    auto known = sources.find(locale);
    if (known != sources.end())
        return known->second;
    LocaleSource source = {"", ""};
    if (locale_t own = newlocale(LC_ALL_MASK, locale.c_str(), nullptr)) {
        freelocale(own);
    } else {
        size_t dot = locale.find('.');
        std::string command = "localedef -i " + locale.substr(0, dot) + " -f " +
                              (dot == std::string::npos ? "UTF-8" : locale.substr(dot + 1)) + " " + made / locale +
                              " > /dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            source.folder = made.path;
        else
            source = {"", "the locale " + locale + " cannot be made here (localedef, Debian's locales)"};
    }
    return sources.emplace(locale, source).first->second;
}

// Who a run as another user runs as.
static constexpr uid_t NOBODY = 65534;
static constexpr gid_t NOGROUP = 65534;

struct Child {
    pid_t pid;
    int in;
    int out;
    int err;
    int report;  // what the child says when it cannot start the program
};

// The child's descriptor for its report: closed by a successful exec.
static constexpr int REPORT_FD = 3;

// Ends the child before the program starts, saying why in its report.
[[noreturn]] static void child_fails(const std::string& why, int status)
{
    ssize_t ignored = write(REPORT_FD, why.data(), why.size());
    (void)ignored;
    _exit(status);
}

[[noreturn]] static void child_fails_with_errno(const std::string& what, int status)
{
    child_fails(what + ": " + std::strerror(errno), status);
}

static Child start(const std::string& path, const std::string& dir, const RunConditions& conditions)
{
    const LocaleSource* locale = conditions.locale.empty() ? nullptr : &locale_source(conditions.locale);
    int in[2], out[2], err[2], report[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0 || pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        dup2(report[1], REPORT_FD);
        fcntl(REPORT_FD, F_SETFD, FD_CLOEXEC);
        // The program starts with descriptors 0 to 2 alone, as from a shell.
        close_range(REPORT_FD + 1, ~0U, 0);
        if (chdir(dir.c_str()) != 0)
            child_fails_with_errno("cannot enter " + dir, 126);
        auto redirect = [](const std::string& path, int flags, int fd) {
            int opened = open(path.c_str(), flags, 0666);
            if (opened < 0 || dup2(opened, fd) < 0)
                child_fails_with_errno("cannot open " + path + " as descriptor " + std::to_string(fd), 126);
            close(opened);
        };
        if (!conditions.stdout_path.empty())
            redirect(conditions.stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1);
        if (!conditions.stderr_path.empty())
            redirect(conditions.stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 2);
        if (!conditions.stdin_path.empty())
            redirect(conditions.stdin_path, conditions.stdin_write_only ? O_WRONLY : O_RDONLY, 0);
        if (conditions.stdin_nonblocking && fcntl(0, F_SETFL, O_NONBLOCK) != 0)
            child_fails_with_errno("cannot make standard input non-blocking", 126);
        if (conditions.hide_dev_null && !hide_dev_null())
            child_fails_with_errno("cannot hide /dev/null", 125);
        if (!conditions.bound.empty() && !bind_onto_themselves(conditions.bound))
            child_fails_with_errno("cannot bind the outputs onto themselves", 125);
        for (int fd : conditions.closed)
            close(fd);
        if (locale != nullptr) {
            if (!locale->found())
                child_fails(locale->why, 125);
            setenv("LC_ALL", conditions.locale.c_str(), 1);
            if (!locale->folder.empty())
                setenv("LOCPATH", locale->folder.c_str(), 1);
        }
        for (int signal_number : conditions.ignored)
            signal(signal_number, SIG_IGN);
        if (conditions.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0)
                child_fails_with_errno("cannot become nobody", 126);
        }
        if (conditions.memory_limit > 0) {
            rlimit limit = {static_cast<rlim_t>(conditions.memory_limit), static_cast<rlim_t>(conditions.memory_limit)};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                child_fails_with_errno("cannot limit the address space", 126);
        }
        if (conditions.file_size_limit > 0) {
            rlimit limit = {static_cast<rlim_t>(conditions.file_size_limit),
                            static_cast<rlim_t>(conditions.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                child_fails_with_errno("cannot limit the file size", 126);
        }
        // The command: the emulator or strace when there is one, the
        // program, its arguments.
        std::vector<std::string> command;
        if (!conditions.failing_sizes.empty()) {
#ifdef ALLOC_FAIL_PATH
            const std::string& sizes = conditions.failing_sizes;
            setenv("LD_PRELOAD", ALLOC_FAIL_PATH, 1);
            setenv("COEF_FAIL_ALLOC_MIN", sizes.substr(0, sizes.find('-')).c_str(), 1);
            setenv("COEF_FAIL_ALLOC_MAX", sizes.substr(sizes.find('-') + 1).c_str(), 1);
            setenv("COEF_FAIL_ALLOC_SKIP", std::to_string(conditions.failing_after).c_str(), 1);
#else
            child_fails("this build has no allocation shim", 125);  // the row must fail, not pass
#endif
        }
        if (!conditions.inject.empty()) {
            // A sanitized build's leak check cannot run under ptrace.
            std::string options = environment("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
            // strace injects only into the calls it traces: those named.
            const std::string traced = conditions.inject.substr(0, conditions.inject.find(':'));
            command = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + traced, "-e", "inject=" + conditions.inject};
            if (!conditions.inject_file.empty()) {
                // strace tells a descriptor's file by its absolute path.
                std::string file = conditions.inject_file;
                char here[PATH_MAX];
                if (file[0] != '/' && getcwd(here, sizeof here) != nullptr)
                    file = std::string(here) + "/" + file;
                command.insert(command.end(), {"-P", file});
            }
        }
        if (!conditions.native) {
            std::vector<std::string> runner = emulator();
            command.insert(command.end(), runner.begin(), runner.end());
        }
        command.push_back(path);
        command.insert(command.end(), conditions.arguments.begin(), conditions.arguments.end());
        std::vector<char*> argv;
        for (std::string& word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        child_fails_with_errno("cannot run " + command[0], 127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(report[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    return Child{pid, in[1], out[0], err[0], report[0]};
}

// Waits for the child's end and sets the result's status; a child that
// could not start the program fails the test with its report.
static void finish(Child* child, bool timed_out, ProgramResult* result)
{
    if (child->in >= 0)
        close(child->in);
    if (timed_out)
        kill(child->pid, SIGKILL);
    int status = 0;
    waitpid(child->pid, &status, 0);
    close(child->out);
    close(child->err);
    // The child has ended: whatever it reported is in the pipe.
    fcntl(child->report, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = read(child->report, buffer, sizeof buffer)) > 0)
        result->harness_error.append(buffer, n);
    close(child->report);
    if (!result->harness_error.empty())
        ADD_FAILURE() << "the program was not started: " << result->harness_error;
    if (timed_out)
        result->status = -1;
    else if (WIFSIGNALED(status))
        result->status = 128 + WTERMSIG(status);
    else
        result->status = WEXITSTATUS(status);
}

// Moves data between the pipes until both output pipes are closed, or, when
// wanted_out is given, until standard output ends with it.  pending is
// written to standard input as the program takes it.  Returns false on a
// time-out.
static bool pump(Child* child, ProgramResult* result, std::string* pending, bool close_in_when_sent,
                 const std::string* wanted_out)
{
    for (;;) {
        // Looks at the output collected so far before waiting for more, so a prompt that has
        // already arrived is found at once, and an empty wanted_out matches immediately.
        if (wanted_out != nullptr && result->out.size() >= wanted_out->size() &&
            result->out.compare(result->out.size() - wanted_out->size(), wanted_out->size(), *wanted_out) == 0)
            return true;
        // Closing tells the program that its input has ended. It waits until pending is sent, and
        // is left out while the caller still has answers to give.
        if (child->in >= 0 && pending->empty() && close_in_when_sent) {
            close(child->in);
            child->in = -1;
        }
        pollfd fds[3];
        int count = 0;
        if (child->out >= 0)
            fds[count++] = {child->out, POLLIN, 0};
        if (child->err >= 0)
            fds[count++] = {child->err, POLLIN, 0};
        // With both outputs closed nothing more can arrive. That is success for a run to the end,
        // but a failure if a prompt was still awaited.
        if (count == 0)
            return wanted_out == nullptr;
        // Polled only when there is something to send: a pipe with room is ready at once, and the
        // loop would spin.
        if (child->in >= 0 && !pending->empty())
            fds[count++] = {child->in, POLLOUT, 0};
        // The time-out is for one wait, not for the whole run; activity on a pipe starts it anew.
        int ready = poll(fds, count, step_timeout_ms());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == child->in) {
                // The pipe may take only part of the text; what it took is erased and the rest
                // waits for the next round. EAGAIN leaves everything pending.
                ssize_t n = write(child->in, pending->data(), pending->size());
                if (n > 0)
                    pending->erase(0, n);
                else if (n < 0 && errno != EAGAIN)
                    pending->clear();  // the program has closed its input
                continue;
            }
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            bool is_out = fds[i].fd == child->out;
            if (n > 0) {
                (is_out ? result->out : result->err).append(buffer, n);
            } else {
                // End of data or a read error: the descriptor becomes -1 and drops out of the next
                // poll.
                close(fds[i].fd);
                (is_out ? child->out : child->err) = -1;
            }
        }
    }
}

// The most bytes that a file written aside (.coeftools-*) anywhere in the
// folder holds now.
static long largest_aside(const std::string& dir)
{
    // Starts at -1, so that even a threshold of 0 waits until such a file exists. The program is
    // working in the folder during the walk and files can vanish, hence error codes instead of
    // exceptions.
    long largest = -1;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::string name = it->path().filename().string();
        std::error_code size_error;
        if (name.rfind(".coeftools-", 0) == 0 && it->is_regular_file(size_error)) {
            auto size = std::filesystem::file_size(it->path(), size_error);
            if (!size_error && static_cast<long>(size) > largest)
                largest = static_cast<long>(size);
        }
    }
    return largest;
}

// The process that a signal for the program goes to: the program itself,
// which under strace is strace's child (or nothing yet: -1).
static pid_t signalled_process(const Child& child, const RunConditions& conditions)
{
    if (conditions.inject.empty())
        return child.pid;
    const std::string task = "/proc/" + std::to_string(child.pid) + "/task/" + std::to_string(child.pid);
    std::string children = file_exists(task + "/children") ? file_read(task + "/children") : "";
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

// Waits until standard output ends with signal_at (taking the answers as
// they are asked for) and a file written aside holds the bytes, then sends
// the signal; false on a time-out.
static bool signal_when_aside(Child* child, ProgramResult* result, const std::string& dir,
                              const RunConditions& conditions, std::string* pending)
{
    if (!pump(child, result, pending, false, &conditions.signal_at))
        return false;
    auto holds = [&] {
        const std::string file = dir + "/" + conditions.signal_when_name;
        return conditions.signal_when_name.empty() ||
               (file_exists(file) && file_read(file) == conditions.signal_when_bytes);
    };
    for (int waited = 0; waited < step_timeout_ms(); waited += 2) {
        pid_t process = signalled_process(*child, conditions);
        if (largest_aside(dir) >= conditions.signal_when_aside && holds() && process > 0)
            return kill(process, conditions.signal) == 0;
        usleep(2000);
    }
    return false;
}

ProgramResult program_run(const std::string& path, const std::string& dir, const std::string& input,
                          const RunConditions& conditions)
{
    Child child = start(path, dir, conditions);
    ProgramResult result{"", "", 0};
    if (conditions.input_delay_ms > 0)
        usleep(static_cast<useconds_t>(conditions.input_delay_ms) * 1000);
    std::string pending = input;
    if (!conditions.close_out_at.empty()) {
        // The reader of standard output goes away once it has seen this.
        if (!pump(&child, &result, &pending, false, &conditions.close_out_at)) {
            finish(&child, true, &result);
            return result;
        }
        close(child.out);
        child.out = -1;
        pending += conditions.late_input;
    }
    if (conditions.signal != 0 && !signal_when_aside(&child, &result, dir, conditions, &pending)) {
        finish(&child, true, &result);
        return result;
    }
    bool done = pump(&child, &result, &pending, true, nullptr);
    finish(&child, !done, &result);
    return result;
}

ProgramResult program_run_dialogue(const std::string& path, const std::string& dir,
                                   const std::vector<DialogueStep>& steps)
{
    Child child = start(path, dir, {});
    ProgramResult result{"", "", 0};
    std::string pending;
    for (const DialogueStep& step : steps) {
        if (!pump(&child, &result, &pending, false, &step.prompt)) {
            finish(&child, true, &result);
            return result;
        }
        if (step.action)
            step.action();
        pending = step.answer;
    }
    bool done = pump(&child, &result, &pending, true, nullptr);
    finish(&child, !done, &result);
    return result;
}

// A reader for a given FIFO: stores what arrives in NAME.drained (a
// stalled one first waits two seconds; a quitting one reads 100 bytes and
// stores nothing); for an endless one, its writer.
struct Drain {
    std::string fifo;
    pid_t pid;
    GivenKind kind;
};

static Drain start_drain(const std::string& fifo, GivenKind kind, const std::string& bytes)
{
    pid_t pid = fork();
    if (pid == 0 && kind == GIVEN_FIFO_ENDLESS) {
        int out = open(fifo.c_str(), O_WRONLY);
        while (out >= 0 && !bytes.empty() && write(out, bytes.data(), bytes.size()) > 0) {
        }
        _exit(0);
    }
    if (pid == 0) {
        int in = open(fifo.c_str(), O_RDONLY);
        char buffer[65536];
        if (kind == GIVEN_FIFO_QUITTING)
            _exit(in >= 0 && read(in, buffer, 100) >= 0 ? 0 : 1);
        if (kind == GIVEN_FIFO_STALLED)
            sleep(2);
        int out = open((fifo + ".drained").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ssize_t n;
        while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
            if (write(out, buffer, n) != n)
                _exit(1);
        _exit(0);
    }
    return Drain{fifo, pid, kind};
}

// Lets a reader that no program opened its FIFO for go: a writer that opens
// and closes at once gives it the end of the data.  A stalled reader is
// stopped: what it would still read does not matter.
static void stop_drain(const Drain& drain)
{
    if (drain.kind == GIVEN_FIFO_STALLED || drain.kind == GIVEN_FIFO_ENDLESS)
        kill(drain.pid, SIGKILL);
    int fd = open(drain.fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        close(fd);
    int status = 0;
    waitpid(drain.pid, &status, 0);
}

static void lay_out(const ScratchDir& dir, const GivenFile& f, std::vector<Drain>* drains)
{
    std::string path = dir / f.name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (f.kind) {
    case GIVEN_FILE:
        file_write(path, f.bytes);
        break;
    case GIVEN_SYMLINK:
        std::filesystem::create_symlink(f.bytes, path);
        break;
    case GIVEN_HARD_LINK:
        std::filesystem::create_hard_link(dir / f.bytes, path);
        break;
    case GIVEN_FIFO:
    case GIVEN_FIFO_STALLED:
    case GIVEN_FIFO_QUITTING:
    case GIVEN_FIFO_ENDLESS:
        if (mkfifo(path.c_str(), 0666) != 0)
            throw std::runtime_error("mkfifo failed");
        drains->push_back(start_drain(path, f.kind, f.bytes));
        break;
    case GIVEN_DIR:
        std::filesystem::create_directories(path);
        break;
    }
}

// Every name under the folder and what it holds: a file's bytes, a link's
// target, or its kind (the harness's own NAME.drained left out).
static std::map<std::string, std::string> folder_contents(const std::string& dir)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string name = entry.path().lexically_relative(dir).generic_string();
        if (name.size() > 8 && name.compare(name.size() - 8, 8, ".drained") == 0)
            continue;
        // Links are tested first, because is_directory and is_regular_file follow them and would
        // report the target.
        if (entry.is_symlink())
            contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            contents[name] = "folder";
        else if (entry.is_regular_file())
            contents[name] = "file " + file_read(entry.path().string());
        else
            contents[name] = "other";
    }
    return contents;
}

// A file system of 12 KiB on the folder, in a mount namespace of this
// process's own; false where that cannot be made (not root).
static bool mount_small_disk(const std::string& path)
{
    // Static, so that the process enters its own namespace once, and later cases mount in the same
    // one.
    static const bool own_namespace =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    std::filesystem::create_directories(path);
    return own_namespace && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=12k") == 0;
}

// Whether an ELF program names a dynamic loader (has a PT_INTERP header).
static bool linked_dynamically(const std::string& path)
{
    std::string image = file_read(path);
    // The literal is split because E is a hexadecimal digit: "\x7fELF" would be read as one longer
    // escape.
    if (image.size() < 64 || image.compare(0, 4, "\x7f" "ELF") != 0 || image[4] != 2)
        return false;  // not a 64-bit ELF file
    // Reads a little-endian number: the bytes 38 00, in hexadecimal, give 56.
    auto word = [&](size_t at, size_t bytes) {
        std::uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
        return value;
    };
    std::uint64_t table = word(32, 8), entry_size = word(54, 2), entries = word(56, 2);
    // An entry is read only if it lies wholly inside the file, so a truncated table is not read
    // past its end.
    for (std::uint64_t i = 0; i < entries; ++i)
        if (table + (i + 1) * entry_size <= image.size() && word(table + i * entry_size, 4) == 3)
            return true;
    return false;
}

// Where execvp finds a command: its own path when it names a folder, or
// the first executable file of that name in PATH.
static std::string in_path(const std::string& command)
{
    if (command.find('/') != std::string::npos)
        return command;
    std::string folders = environment("PATH");
    for (size_t at = 0; at <= folders.size();) {
        size_t end = std::min(folders.find(':', at), folders.size());
        std::string candidate = folders.substr(at, end - at) + "/" + command;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return command;
}

// The first of the paths that nobody is denied, each asked with its mode
// of access, or empty when nobody may use them all.
static std::string barred_to_nobody(const std::vector<std::pair<std::string, int>>& paths)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0)
            _exit(255);
        for (size_t i = 0; i < paths.size(); ++i)
            if (access(paths[i].first.c_str(), paths[i].second) != 0)
                _exit(static_cast<int>(i) + 1);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return "anything (the tests cannot become nobody)";
    return WEXITSTATUS(status) == 0 ? "" : paths.at(WEXITSTATUS(status) - 1).first;
}

// A run as nobody takes a copy of the program in programs, a folder open to
// all: the build's own may lie in a folder that other users cannot enter.
// Returns the copy's path, or empty with *why set where nobody still could
// not run it in the case's folder.
static std::string copy_for_nobody(const std::string& program, const ScratchDir& programs, const std::string& dir,
                                   std::string* why)
{
    if (runs_on_this_platform(WINDOWS_ONLY)) {
        *why = "Wine runs programs only for the owner of its prefix, not for nobody";
        return "";
    }
    std::string copy = programs / std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    if (chmod(programs.path.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0)
        throw std::runtime_error("chmod failed");
    std::vector<std::pair<std::string, int>> needed = {{dir, W_OK | X_OK}, {copy, R_OK | X_OK}};
    std::vector<std::string> runner = emulator();
    if (!runner.empty())
        needed.push_back({in_path(runner[0]), X_OK});
    std::string barred = barred_to_nobody(needed);
    if (!barred.empty())
        *why = "a run as nobody cannot reach " + barred;
    return barred.empty() ? copy : "";
}

void end_to_end_check(const std::string& path, const EndToEndCase& c)
{
    if (!runs_on_this_platform(c.runs_on))
        return;
    SCOPED_TRACE(c.name);
    EndToEndRecord record(c.name);
    ScratchDir dir;
    if (!c.conditions.small_disk.empty() && !mount_small_disk(dir / c.conditions.small_disk))
        GTEST_SKIP() << c.name << ": no small file system can be mounted here (root can)";
    if (!c.conditions.locale.empty() && !locale_source(c.conditions.locale).found())
        GTEST_SKIP() << c.name << ": " << locale_source(c.conditions.locale).why;
    if (c.conditions.unprivileged && chmod(dir.path.c_str(), 0777) != 0)
        throw std::runtime_error("chmod failed");
    std::string program = c.conditions.program.empty() ? path : c.conditions.program;
    std::optional<ScratchDir> programs;
    if (c.conditions.unprivileged && geteuid() == 0) {
        std::string why;
        program = copy_for_nobody(program, programs.emplace(), dir.path, &why);
        if (program.empty())
            GTEST_SKIP() << c.name << ": " << why;
    }
    std::vector<Drain> drains;
    for (const GivenFile& f : c.given)
        lay_out(dir, f, &drains);
    for (const GivenFile& f : c.given)
        if (f.mode != 0 && chmod((dir / f.name).c_str(), f.mode) != 0)
            throw std::runtime_error("chmod failed");
    std::map<std::string, std::string> before = folder_contents(dir.path);
    RunConditions conditions = c.conditions;
    std::string input = c.input;
    std::string windows_dir = "Z:" + dir.path;
    for (char& ch : windows_dir)
        if (ch == '/')
            ch = '\\';
    auto in_windows_dir = [&](std::string text) {
        for (size_t at; (at = text.find("%WINDIR%")) != std::string::npos;)
            text.replace(at, 8, windows_dir);
        return text;
    };
    input = in_windows_dir(input);
    for (std::string& argument : conditions.arguments)
        argument = in_windows_dir(argument);
    // A statically linked program ignores a preloaded shim: the row would
    // pass without it, so it may not run.
    if (!conditions.failing_sizes.empty()) {
        ASSERT_TRUE(linked_dynamically(program)) << program << " is linked statically";
    }
    ProgramResult result = program_run(program, dir.path, input, conditions);
    for (const Drain& drain : drains)
        stop_drain(drain);
    EXPECT_EQ(result.out, in_windows_dir(c.out));
    EXPECT_EQ(result.err, in_windows_dir(c.err));
    EXPECT_EQ(result.status, c.status);
    for (const GivenFile& f : c.expected) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(file_exists(dir / f.name));
        EXPECT_EQ(file_read(dir / f.name), f.bytes);
    }
    for (const std::string& name : c.absent)
        EXPECT_FALSE(file_exists(dir / name)) << name;
    for (const ExpectedLines& f : c.lines) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(file_exists(dir / f.name));
        std::string bytes = file_read(dir / f.name);
        ASSERT_EQ(bytes.size(), COEF_LINE_BYTES * f.total);
        for (const auto& [index, line] : f.lines)
            EXPECT_EQ(bytes.substr(COEF_LINE_BYTES * index, COEF_LINE_BYTES), line) << "line " << index;
    }
    if (c.whole_folder) {
        std::map<std::string, std::string> expected = before;
        for (const GivenFile& f : c.expected)
            if (expected[f.name].rfind("link to ", 0) != 0)
                expected[f.name] = "file " + f.bytes;
        for (const std::string& name : c.absent)
            expected.erase(name);
        std::map<std::string, std::string> after = folder_contents(dir.path);
        // The files checked by chosen lines above.
        for (const ExpectedLines& f : c.lines)
            if (after.count(f.name))
                expected[f.name] = after[f.name];
        for (const auto& [name, contents] : after)
            EXPECT_TRUE(expected.count(name)) << "new after the run: " << name;
        for (const auto& [name, contents] : expected) {
            auto found = after.find(name);
            if (found == after.end())
                ADD_FAILURE() << "gone after the run: " << name;
            else
                EXPECT_TRUE(found->second == contents) << "changed by the run: " << name;
        }
    }
    for (const GivenFile& f : c.given)
        if (f.kind == GIVEN_DIR)
            chmod((dir / f.name).c_str(), 0755);
    if (!c.conditions.small_disk.empty())
        umount2((dir / c.conditions.small_disk).c_str(), MNT_DETACH);
}

// Runs the native program and the platform's on two equal folders and demands the same output,
// status and files, with the native run having to succeed. The given list may hold no FIFO,
// because the readers started for it would not be stopped here.
void expect_native_bytes(const std::string& native_path, const std::string& path, const std::vector<GivenFile>& given,
                         const std::string& input, const std::vector<std::string>& outputs)
{
    ScratchDir native_dir, platform_dir;
    std::vector<Drain> no_drains;
    for (const GivenFile& f : given) {
        lay_out(native_dir, f, &no_drains);
        lay_out(platform_dir, f, &no_drains);
    }
    ProgramResult native = program_run(native_path, native_dir.path, input, {.native = true});
    ProgramResult result = program_run(path, platform_dir.path, input);
    EXPECT_EQ(native.status, 0);
    EXPECT_EQ(result.status, native.status);
    EXPECT_EQ(result.out, native.out);
    EXPECT_EQ(result.err, native.err);
    for (const std::string& name : outputs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(file_read(platform_dir / name), file_read(native_dir / name));
    }
}

void failing_runs_check(const std::string& path, const std::vector<FailingRun>& runs,
                        const std::map<std::string, std::string>& older, const std::vector<GivenFile>& always,
                        const char* older_suffix)
{
    for (const FailingRun& run : runs) {
        for (bool outputs_exist : {false, true}) {
            std::string name = std::string(run.name) + (outputs_exist ? older_suffix : "");
            EndToEndCase c = {name.c_str(), run.given, run.input, run.out, run.err, run.status, {}, {},
                              run.conditions, run.runs_on};
            c.given.insert(c.given.end(), always.begin(), always.end());
            if (outputs_exist)
                for (const std::string& output : run.outputs)
                    c.given.push_back({output, older.at(output)});
            c.whole_folder = true;
            end_to_end_check(path, c);
        }
    }
}

#define COEF_NAMED(signal_number) \
    {                            \
        signal_number, #signal_number \
    }

NamedSignals ending_signals()
{
    return {COEF_NAMED(SIGHUP),  COEF_NAMED(SIGINT),    COEF_NAMED(SIGQUIT), COEF_NAMED(SIGTERM), COEF_NAMED(SIGPIPE),
            COEF_NAMED(SIGALRM), COEF_NAMED(SIGUSR1),   COEF_NAMED(SIGUSR2), COEF_NAMED(SIGVTALRM),
            COEF_NAMED(SIGPROF), COEF_NAMED(SIGXCPU),   COEF_NAMED(SIGPOLL), COEF_NAMED(SIGPWR),
            COEF_NAMED(SIGSTKFLT)};
}

NamedSignals fault_signals()
{
    return {COEF_NAMED(SIGSEGV), COEF_NAMED(SIGBUS),  COEF_NAMED(SIGFPE), COEF_NAMED(SIGILL),
            COEF_NAMED(SIGABRT), COEF_NAMED(SIGTRAP), COEF_NAMED(SIGSYS)};
}

#undef COEF_NAMED

NamedSignals real_time_signals()
{
    NamedSignals signals;
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        signals.push_back({signal_number, "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN)});
    return signals;
}

