// SPDX-License-Identifier: MIT
// Runs a built program as a process, the way a user or a script would: its
// standard input fed from a string, its standard output and error stream
// captured whole, in a working directory of the test's own, in whatever
// surroundings the case asks for.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_files.h"

// The platform whose programs the end-to-end tests run: native for this
// build's own, or a cross build's, whose programs.txt (named by the
// environment's COEF_PLATFORM_PROGRAMS) tells its name, its system, its
// emulator and its programs.
enum Platforms {
    ALL_PLATFORMS,  // native, Linux on ARM under qemu-user, Windows under Wine
    LINUX_ONLY,     // Linux's own files and descriptors: /dev/full, FIFOs, /sys, links
    NATIVE_ONLY,    // the runner's own tricks on the process: closed descriptors,
                    // memory limits, a preloaded allocator, /proc/self, strace
    WINDOWS_ONLY,   // Windows's own names: NUL, backslashes, drive letters, \\?\,
                    // and Ctrl-Z ending text-mode standard input
};

// What the console writes to clear the screen, before each program's banner.
inline const std::string CLEAR = "\x1b[2J\x1b[H";

const std::string& test_platform();
bool runs_on_this_platform(Platforms platforms);

// What the platform's emulator writes to the error stream when a signal
// ends the program it runs: qemu-user names each signal that it dumps a
// core for; nothing natively.
std::string emulator_signal_message(int signal_number);

// The program to run: the platform's, the native build's one being at
// built_path.
std::string test_program(const char* name, const char* built_path);

struct ProgramResult {
    std::string out;
    std::string err;
    int status;  // exit status, 128 + signal number when killed, -1 on a time-out
    std::string harness_error = {};  // why the program was not started (a failure of the test), or empty
};

// The surroundings of a run.  Paths that are not absolute are in the
// case's working directory.
struct RunConditions {
    std::vector<std::string> arguments = {};  // the program's arguments
    std::string locale = {};         // when given, the run's LC_ALL, made by localedef when the C library lacks
                                     // it: under Wine the Windows locale and with it the OEM code page
                                     // (C.UTF-8: 437, de_DE.UTF-8: 850, ja_JP.UTF-8: 932)
    std::vector<int> closed = {};    // descriptors (0, 1, 2) closed when the program starts
    std::string stdout_path = {};    // when given, standard output goes to this file, not to a pipe
    std::string stderr_path = {};    // when given, the error stream goes to this file, not to a pipe
    std::string stdin_path = {};     // when given, standard input is this file (or directory), not a pipe
    bool stdin_write_only = false;   // ...opened for writing only
    bool stdin_nonblocking = false;  // standard input's pipe in non-blocking mode...
    int input_delay_ms = 0;          // ...and the input sent this late
    long long memory_limit = 0;      // when given, the program's address space is limited to it (bytes)
    long long file_size_limit = 0;   // when given, no file may grow beyond it (bytes)
    std::string inject = {};         // when given, strace makes these system calls fail: an inject= argument...
    std::string inject_file = {};    // ...and, when given, counts and fails only those that reach this file
    std::string failing_sizes = {};  // when given, "MIN-MAX": allocations of these sizes fail (a preloaded shim)...
    int failing_after = 0;           // ...after this many of them have been served...
    std::string program = {};        // ...in this program, a dynamically linked one, instead of the case's
    bool hide_dev_null = false;      // /dev/null cannot be opened: an empty /dev in a mount namespace of its own
    bool native = false;             // runs a native program, without the platform's emulator
    std::vector<int> ignored = {};   // signals ignored when the program starts
    int signal = 0;                  // when given, this signal is sent to the program once...
    std::string signal_at = {};      // ...standard output ends with this and...
    long signal_when_aside = 0;      // ...a file it writes aside (.coeftools-*) holds this many bytes
    std::string signal_when_name = {};   // ...and, when given, this file holds...
    std::string signal_when_bytes = {};  // ...these bytes
    std::string close_out_at = {};   // when given, standard output's pipe is closed once it ends with this...
    std::string late_input = {};     // ...and then this is sent to standard input
    bool unprivileged = false;       // runs as nobody (when the tests run as root), the folder open to all,
                                     // from a copy of the program that nobody can reach (end_to_end_check)
    std::string small_disk = {};     // when given, this folder is a file system of 12 KiB (root only)
    std::vector<std::string> bound = {};  // files bound onto themselves (mount points), in a user and
                                          // mount namespace of the run's own
};

// Whether this process may give a run a mount namespace of its own (root
// may), which hide_dev_null needs.
bool can_hide_dev_null();

// Whether a run can be given a user and mount namespace of its own in
// which a file is bound onto its name (as unshare -rm and mount --bind
// would), which bound needs.
bool can_bind_mount();

// Feeds input and closes standard input, then waits for the program's end.
// A program that could not be started (its folder, a redirection or the
// program itself out of reach) fails the test, the reason in harness_error.
ProgramResult program_run(const std::string& path, const std::string& dir, const std::string& input,
                          const RunConditions& conditions = {});

struct DialogueStep {
    std::string prompt;                   // standard output must end with this before...
    std::string answer;                   // ...this is sent,
    std::function<void()> action = {};    // after this has run, when given
};

// Sends each answer only after its whole prompt has arrived on standard
// output, so a prompt that is not written out before the program waits makes
// the run time out (status -1).  Standard input is closed after the last one.
ProgramResult program_run_dialogue(const std::string& path, const std::string& dir,
                                   const std::vector<DialogueStep>& steps);

// One end-to-end case: files laid out in a new working directory (their
// directories made as needed), standard input fed, then standard output,
// the error stream, the exit status and files compared to the byte.
enum GivenKind {
    GIVEN_FILE,          // bytes: the content
    GIVEN_SYMLINK,       // bytes: the link's target
    GIVEN_HARD_LINK,     // bytes: the name of a given file
    GIVEN_FIFO,          // a named pipe with a reader that stores what arrives in NAME.drained
    GIVEN_FIFO_STALLED,  // ...whose reader opens it, then waits two seconds before it reads
    GIVEN_FIFO_QUITTING, // ...whose reader reads 100 bytes and quits
    GIVEN_FIFO_ENDLESS,  // a named pipe with a writer that writes bytes again and again, for ever
    GIVEN_DIR,           // a folder (given its mode after everything else is laid out)
};

struct GivenFile {
    std::string name;
    std::string bytes;
    GivenKind kind = GIVEN_FILE;
    unsigned mode = 0;  // when given, the permission bits, set after every file is laid out
};

// Chosen lines of a coefficient file after the run, for files too long to
// write out: the file holds total lines of 24 bytes, and each listed line
// (counted from 0) holds its bytes.
struct ExpectedLines {
    std::string name;
    size_t total;
    std::vector<std::pair<size_t, std::string>> lines;
};

struct EndToEndCase {
    const char* name;
    std::vector<GivenFile> given;     // files before the run
    std::string input;
    std::string out;
    std::string err;
    int status;
    std::vector<GivenFile> expected;  // files after the run, to the byte
    std::vector<std::string> absent;  // files that must not exist after it
    RunConditions conditions = {};
    Platforms runs_on = ALL_PLATFORMS;
    std::vector<ExpectedLines> lines = {};  // chosen lines of files after it
    // The whole folder after the run is the folder before it, name for name
    // and byte for byte, but for the expected files, the files of lines and
    // the absent ones (what the harness's own FIFO readers store,
    // NAME.drained, aside).
    bool whole_folder = false;
};

// Runs the program on the case and reports every difference as a test
// failure.  A case for other platforms is not run, and not recorded; one
// whose surroundings cannot be made here (a small disk without root, a run
// as nobody where nobody cannot reach the case's folder or the program, a
// locale that localedef cannot make) is
// skipped with its reason (GTEST_SKIP), and recorded as skipped.  Under
// Wine, %WINDIR% in the input, the arguments, the standard output and the
// error stream stands for the case's folder as Windows names it (Z:\...).
void end_to_end_check(const std::string& path, const EndToEndCase& c);

// A run that fails at some step, as a row of a table that
// failing_runs_check runs twice, comparing the whole folder each time:
// with its outputs absent, then with each holding an older table.
struct FailingRun {
    const char* name;
    std::string input;
    std::string out;
    std::string err;
    int status;
    std::vector<std::string> outputs;  // the outputs that can hold an older table
    std::vector<GivenFile> given = {};
    RunConditions conditions = {};
    Platforms runs_on = ALL_PLATFORMS;
};

// Each run, with the files of always beside its own: once with its outputs
// absent, once with each output holding older[output] (the case's name
// then ending with older_suffix).
void failing_runs_check(const std::string& path, const std::vector<FailingRun>& runs,
                        const std::map<std::string, std::string>& older, const std::vector<GivenFile>& always,
                        const char* older_suffix);

// Runs the native build's program (native_path) and the platform's (path)
// in two folders holding the given files, on the same input, and reports
// every difference in their standard output, error stream, exit status and
// the named output files; the native run must succeed.
void expect_native_bytes(const std::string& native_path, const std::string& path, const std::vector<GivenFile>& given,
                         const std::string& input, const std::vector<std::string>& outputs);

// Records one end-to-end case as passed, failed or skipped, by the failures
// and skips that the test reported while it lived (a failure outweighs a
// skip), in the file COEF_E2E_RESULTS names (a line
// "platform<TAB>passed|failed|skipped<TAB>name"), for the test command's
// figures.
struct EndToEndRecord {
    std::string name;
    std::pair<int, int> parts_before;  // the test's failed and skipped parts when the case began
    explicit EndToEndRecord(std::string case_name);
    ~EndToEndRecord();
};

// The signals whose default action ends a program, by name, for the rows
// that end a run by each: those a run ends by (the terminal's, the
// timers', the limits', the users'), those of a fault, and the real-time
// ones that the C library leaves to programs (Linux's).
using NamedSignals = std::vector<std::pair<int, std::string>>;
NamedSignals ending_signals();
NamedSignals fault_signals();
NamedSignals real_time_signals();

