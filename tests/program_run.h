// Runs a built program as a process, the way a user or a script would: its
// standard input fed from a string, its standard output and error stream
// captured whole, in a working directory of the test's own.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    std::string out;
    std::string err;
    int status;  // exit status, 128 + signal number when killed, -1 on a time-out
};

// Feeds input and closes standard input, then waits for the program's end.
ProgramResult program_run(const std::string& path, const std::string& dir, const std::string& input);

struct DialogueStep {
    std::string prompt;  // standard output must end with this before...
    std::string answer;  // ...this is sent
};

// Sends each answer only after its whole prompt has arrived on standard
// output, so a prompt that is not written out before the program waits makes
// the run time out (status -1).  Standard input is closed after the last one.
ProgramResult program_run_dialogue(const std::string& path, const std::string& dir,
                                   const std::vector<DialogueStep>& steps);

// A new empty directory under the system's temporary directory, removed with
// everything in it when the test is over.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void file_write(const std::string& path, const std::string& bytes);
std::string file_read(const std::string& path);
bool file_exists(const std::string& path);

// One end-to-end case: files laid out in a new working directory (their
// directories made as needed), standard input fed, then standard output,
// the error stream, the exit status and files compared to the byte.
struct GivenFile {
    std::string name;
    std::string bytes;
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
};

// Runs the program on the case and reports every difference as a test
// failure.
void end_to_end_check(const std::string& path, const EndToEndCase& c);
