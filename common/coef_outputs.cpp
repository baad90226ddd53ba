// SPDX-License-Identifier: MIT
// The run's outputs: each one written aside and put in place with the
// others at the end of a run that succeeded, or removed by every other end
// of the program (coef_file.h tells the rules).  The writers that fill them
// are coef_writer.cpp's.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "code_placement.h"
#include "coef_file.h"
#include "coef_file_internal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// The run's outputs.
//
// The handlers of the signals (on Windows, of the console's events) read
// the list and the paths of its records; every change to them is made with
// those signals held back (on Windows under the lock that the handler
// takes), so that a handler sees each record whole or not at all.

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

struct CoefOutput {
    char* name;                            // as given, for the message of a failed renaming
    PathChar* created;                     // the name that this run created, or null
    PathChar* temporary;                   // the file written aside, or null: written in place
    PathChar* final_path;                  // the real path that the temporary is renamed over
    CoefFileId temporary_file;             // the temporary's identity: no later output may be it
    int check_fd;                          // the output as opened by its name, while written aside
    bool named_directly;                   // its name reached it through no symbolic link at its end
    bool finished;                         // its writer was closed, everything written
    volatile std::sig_atomic_t replaced;   // in place: nothing of it is removed any more
    CoefOutput* next;                      // the next output created
};

static CoefOutput* outputs = nullptr;
static CoefOutput** outputs_end = &outputs;

// The temporaries' names: ".coeftools-" and six characters from a state
// seeded by the clock and the process.  Exclusive creation, not the
// characters, keeps two names apart; the characters only make a clash rare.
static constexpr char TEMPORARY_PREFIX[] = ".coeftools-";
static constexpr int TEMPORARY_RANDOM = 6;
static std::uint64_t random_state = 0;

static std::uint64_t next_random()
{
    // splitmix64
    std::uint64_t z = (random_state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

// The six characters of a temporary's name, over the last six of path.
static void fill_random(PathChar* end_of_name)
{
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t bits = next_random();
    for (int i = 0; i < TEMPORARY_RANDOM; ++i) {
        end_of_name[i - TEMPORARY_RANDOM] = static_cast<PathChar>(ALPHABET[bits % 62]);
        bits /= 62;
    }
}

#ifdef _WIN32

// The lock that the console's handler takes and keeps: once it has removed
// what is unfinished, nothing more is created or put in place.
static CRITICAL_SECTION outputs_lock;

struct Held {
    int unused;
};

static void hold(Held*)
{
    EnterCriticalSection(&outputs_lock);
}

static void release(const Held*)
{
    LeaveCriticalSection(&outputs_lock);
}

static void remove_path(const wchar_t* path)
{
    DeleteFileW(path);
}

#else

// The signals that a program may catch and whose default action ends it:
// each one removes what is not in place and then ends the program as it
// would have.  These are held back while the list changes and while the
// outputs are put in place; so are the real-time signals that the C
// library leaves to programs (SIGRTMIN to SIGRTMAX), which end it too.
static const int ENDING_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// The signals of a fault, handled the same way but never held back: a
// fault while its signal is blocked ends the program at once, and one
// that cannot wait must not be made to.
static const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
static sigset_t handled_signals;  // the ones held back

struct Held {
    sigset_t previous;
};

static void hold(Held* held)
{
    sigprocmask(SIG_BLOCK, &handled_signals, &held->previous);
}

static void release(const Held* held)
{
    sigprocmask(SIG_SETMASK, &held->previous, nullptr);
}

// Safe in a signal handler.
static void remove_path(const char* path)
{
    unlink(path);
}

#endif

// Removes what is not in place: the temporaries and the names that the run
// created.  Safe in a signal handler.
static void remove_unfinished()
{
    for (CoefOutput* output = outputs; output != nullptr; output = output->next) {
        if (output->replaced)
            continue;
        if (output->temporary != nullptr)
            remove_path(output->temporary);
        if (output->created != nullptr)
            remove_path(output->created);
    }
}

// The outputs as opened by their names are kept open until they are
// replaced or removed, so that no name can reach a file of the run's that
// stands in their place.
static void close_check_descriptors()
{
    for (CoefOutput* output = outputs; output != nullptr; output = output->next) {
        if (output->check_fd >= 0)
            coef_close_descriptor(output->check_fd);
        output->check_fd = -1;
    }
}

// Takes the whole list out of the handlers' sight (held), for freeing.
static CoefOutput* detach_outputs()
{
    CoefOutput* list = outputs;
    outputs = nullptr;
    outputs_end = &outputs;
    return list;
}

static void free_output(CoefOutput* output)
{
    std::free(output->name);
    std::free(output->created);
    std::free(output->temporary);
    std::free(output->final_path);
    std::free(output);
}

static void free_outputs(CoefOutput* list)
{
    while (list != nullptr) {
        CoefOutput* next = list->next;
        free_output(list);
        list = next;
    }
}

static CoefOutput* new_output(const char* name)
{
    CoefOutput* output = static_cast<CoefOutput*>(std::calloc(1, sizeof(CoefOutput)));
    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (output == nullptr || copy == nullptr) {
        std::free(output);
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy, name, length + 1);
    output->name = copy;
    output->check_fd = -1;
    return output;
}

// Appends an output to the list (held on Windows, where the console's
// handler runs in a thread of its own).  The one store that links it in
// comes last, so that a signal handler in this thread finds the list whole
// either way.
static void append_output(CoefOutput* output)
{
    output->next = nullptr;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    *outputs_end = output;
    outputs_end = &output->next;
}

// An output whose checks refused it: what it created is removed and it is
// forgotten.
static void drop_output(CoefOutput* output)
{
    Held held;
    hold(&held);
    for (CoefOutput** link = &outputs; *link != nullptr; link = &(*link)->next) {
        if (*link == output) {
            *link = output->next;
            if (outputs_end == &output->next)
                outputs_end = link;
            break;
        }
    }
    if (output->check_fd >= 0)
        coef_close_descriptor(output->check_fd);
    if (output->temporary != nullptr)
        remove_path(output->temporary);
    if (output->created != nullptr)
        remove_path(output->created);
    release(&held);
    free_output(output);
}

// ---------------------------------------------------------------------------
// The operating system's side of the outputs.

enum AsideResult {
    ASIDE_MADE,          // *temporary_fd is the file written aside
    ASIDE_IN_PLACE,      // the file cannot be replaced without changing what it is
    ASIDE_FAILED,        // no file can be made beside it for another reason
    ASIDE_OUT_OF_MEMORY,
};

#ifdef _WIN32

static HANDLE handle_of(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// The path of the open file itself, as the system names it now
// (\\?\C:\...), or null.
COEF_HOT
static wchar_t* real_path(HANDLE handle)
{
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0)
        return nullptr;
    wchar_t* path = static_cast<wchar_t*>(std::malloc((size + 1) * sizeof(wchar_t)));
    if (path == nullptr)
        return nullptr;
    DWORD length = GetFinalPathNameByHandleW(handle, path, size + 1, flags);
    if (length == 0 || length > size) {
        std::free(path);
        return nullptr;
    }
    return path;
}

// The name as the system takes it (coef_wide_name).
static wchar_t* widened(const char* name)
{
    return coef_wide_name(name);
}

static void seed_random()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    random_state = static_cast<std::uint64_t>(counter.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^
                   GetTickCount64();
}

static BOOL WINAPI end_by_console_event(DWORD)
{
    // The lock is kept: the program ends before it could put anything in place.
    EnterCriticalSection(&outputs_lock);
    remove_unfinished();
    return FALSE;  // the system's own handler ends the program, as it would have
}

static bool install_ends()
{
    InitializeCriticalSection(&outputs_lock);
    seed_random();
    return SetConsoleCtrlHandler(end_by_console_event, TRUE) != 0;
}

static HANDLE open_handle(const wchar_t* name, DWORD disposition)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileW(name, GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens the name for writing without emptying it, creating the file when
// it does not exist; a file created is recorded in output->created, by its
// final path (through a link, the file the link leads to), before anything
// could end the program.  As on Linux, an existing file is opened first and
// a file is created only when none was found: what ERROR_ALREADY_EXISTS
// says after an open that may create is not asked (it tells of a link,
// not of the file it leads to).  Every handle on an output shares
// deletion, so that it can be replaced and removed while open.
static int open_output(CoefOutput* output)
{
    wchar_t* name = widened(output->name);
    if (name == nullptr)
        return -1;  // errno: EINVAL for a name that is not valid UTF-8, ENOMEM
    Held held;
    hold(&held);
    append_output(output);
    HANDLE handle = open_handle(name, OPEN_EXISTING);
    DWORD error = GetLastError();
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE && error == ERROR_FILE_NOT_FOUND;
         ++attempt) {
        handle = open_handle(name, CREATE_NEW);
        error = GetLastError();
        bool created = handle != INVALID_HANDLE_VALUE;
        if (!created && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
            handle = open_handle(name, OPEN_EXISTING);
            error = GetLastError();
            if (handle != INVALID_HANDLE_VALUE || error != ERROR_FILE_NOT_FOUND)
                break;
            // A link to nothing: the file is created where it leads.
            handle = open_handle(name, OPEN_ALWAYS);
            error = GetLastError();
            created = handle != INVALID_HANDLE_VALUE;
        }
        if (created && GetFileType(handle) == FILE_TYPE_DISK) {
            output->created = real_path(handle);
            if (output->created == nullptr) {
                output->created = name;
                name = nullptr;
            }
        }
    }
    release(&held);
    std::free(name);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ENOMEM : EACCES;
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}

static AsideResult make_aside(CoefOutput* output, int fd, const CoefFileId&, const CoefFileStatus&, int* temporary_fd)
{
    HANDLE handle = handle_of(fd);
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return ASIDE_FAILED;
    if (information.nNumberOfLinks > 1)
        return ASIDE_IN_PLACE;
    wchar_t* final_path = real_path(handle);
    if (final_path == nullptr)
        return ASIDE_IN_PLACE;
    const wchar_t* slash = wcsrchr(final_path, L'\\');
    if (slash == nullptr) {
        std::free(final_path);
        return ASIDE_IN_PLACE;
    }
    size_t folder = static_cast<size_t>(slash - final_path) + 1;
    size_t length = folder + sizeof TEMPORARY_PREFIX - 1 + TEMPORARY_RANDOM;
    wchar_t* path = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (path == nullptr) {
        std::free(final_path);
        return ASIDE_OUT_OF_MEMORY;
    }
    wmemcpy(path, final_path, folder);
    for (size_t i = 0; i < sizeof TEMPORARY_PREFIX - 1; ++i)
        path[folder + i] = static_cast<wchar_t>(TEMPORARY_PREFIX[i]);
    path[length] = L'\0';
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_random(path + length);
        Held held;
        hold(&held);
        HANDLE temporary = CreateFileW(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD error = GetLastError();
        if (temporary != INVALID_HANDLE_VALUE) {
            output->temporary = path;
            output->final_path = final_path;
            release(&held);
            int made = _open_osfhandle(reinterpret_cast<intptr_t>(temporary), _O_WRONLY | _O_BINARY);
            if (made < 0) {
                CloseHandle(temporary);
                return ASIDE_FAILED;  // the caller removes it
            }
            *temporary_fd = made;
            output->temporary_file = coef_descriptor_file(made);
            return ASIDE_MADE;
        }
        release(&held);
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            continue;
        std::free(path);
        std::free(final_path);
        if (error == ERROR_ACCESS_DENIED)
            return ASIDE_IN_PLACE;
        return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? ASIDE_OUT_OF_MEMORY : ASIDE_FAILED;
    }
    std::free(path);
    std::free(final_path);
    return ASIDE_FAILED;
}

// A renaming refused as busy (a virus scanner or an indexer holding the
// file for a moment) is tried again for at most one second.
static bool rename_over(const wchar_t* temporary, const wchar_t* final_path)
{
    ULONGLONG start = GetTickCount64();
    for (;;) {
        if (MoveFileExW(temporary, final_path, MOVEFILE_REPLACE_EXISTING))
            return true;
        DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || GetTickCount64() - start >= 1000)
            return false;
        Sleep(20);
    }
}

static long long os_write(int fd, const void* bytes, size_t size)
{
    return _write(fd, bytes, static_cast<unsigned>(size));
}

static bool os_empty(int fd)
{
    return _chsize_s(fd, 0) == 0;
}

#else

// Set while a writer writes to its file: a broken pipe there is that
// write's failure, not the end of the program.
static volatile std::sig_atomic_t writing_to_output = 0;

// Runs on a stack of its own (sigaltstack), so that a fault of a stack
// that has overflowed still removes what is not in place.  A SIGPIPE that
// a write to an output raised itself (sent by this process, or without
// word of its sender) is that write's failure; one sent from outside
// ends the run as any other.
static void end_by_signal(int signal_number, siginfo_t* info, void*)
{
    if (signal_number == SIGPIPE && writing_to_output && (info->si_pid == 0 || info->si_pid == getpid()))
        return;
    remove_unfinished();
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the signal has ended the program
}

// From the kernel's random bytes: one call, where the clock would read a
// page of the kernel's that nothing else of the run touches, and the
// process ID take another call.  Those stand in where the call fails.
static void seed_random()
{
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) {
        random_state = seed;
        return;
    }
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    random_state = static_cast<std::uint64_t>(now.tv_sec) * 1000000007u ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                   (static_cast<std::uint64_t>(getpid()) << 32);
}

// The handler's own stack: enough for end_by_signal and the system calls
// it makes, with the processor's whole register state saved on it (a few
// KiB with AVX-512 or SVE).  It is mapped on its own: no page of it is
// touched before a signal arrives.  In static storage it stood between the
// variables of the modules, which then took pages of their own; on the
// heap it pushed the allocations after it onto pages that they would not
// have touched.
static constexpr std::size_t SIGNAL_STACK_SIZE = 1 << 16;

// Handles one signal, unless it was ignored when the program started
// (nohup, a background job's SIGINT) or already has a handler (a
// sanitizer's, a profiler's): those are left as they are, and so is one
// whose handler cannot be set, and the run goes on without it.  One call
// sets the handler and tells the one before, which a second puts back
// where it was not the default; every signal is blocked meanwhile
// (install_ends), so that none meets the handler that is put back, and an
// ignored one that arrived is dropped when it is ignored again.
static void handle_signal(int signal_number, const struct sigaction& action)
{
    struct sigaction previous;
    if (sigaction(signal_number, &action, &previous) != 0)
        return;
    if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)
        sigaction(signal_number, &previous, nullptr);
}

static bool install_ends()
{
    seed_random();
    sigemptyset(&handled_signals);
    for (int signal_number : ENDING_SIGNALS)
        sigaddset(&handled_signals, signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&handled_signals, signal_number);
    // An alternate stack set up before (a sanitizer's) is kept.
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        void* signal_stack = mmap(nullptr, SIGNAL_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (signal_stack == MAP_FAILED)
            return false;
        stack_t own = {};
        own.ss_sp = signal_stack;
        own.ss_size = SIGNAL_STACK_SIZE;
        sigaltstack(&own, nullptr);
    }
    struct sigaction action = {};
    action.sa_sigaction = end_by_signal;
    action.sa_mask = handled_signals;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigset_t every;
    sigfillset(&every);
    sigset_t previous_mask;
    sigprocmask(SIG_BLOCK, &every, &previous_mask);
    for (int signal_number : ENDING_SIGNALS)
        handle_signal(signal_number, action);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        handle_signal(signal_number, action);
    for (int signal_number : FAULT_SIGNALS)
        handle_signal(signal_number, action);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return true;
}

static int open_retrying(const char* path, int flags, mode_t mode)
{
    int fd;
    do
        fd = open(path, flags | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static bool is_file(const struct stat& found, const CoefFileId& file)
{
    return static_cast<std::uint64_t>(found.st_dev) == file.volume && static_cast<std::uint64_t>(found.st_ino) == file.index;
}

static bool same_file_by_name(const char* path, const CoefFileId& file)
{
    struct stat found;
    return stat(path, &found) == 0 && is_file(found, file);
}

// A path of the open file through no symbolic link at its end: the name
// itself when it is no link (its folder, as named, is the file's folder),
// which a name that opened the file without following a link at its end
// (directly) is; else the kernel's absolute name for the descriptor, else
// the name resolved, either one taken only when it leads to this very
// file; or null.
COEF_HOT
static char* real_path(int fd, const char* name, bool directly, const CoefFileId& file)
{
    struct stat named;
    if (directly || (lstat(name, &named) == 0 && !S_ISLNK(named.st_mode) && is_file(named, file))) {
        size_t size = std::strlen(name) + 1;
        char* path = static_cast<char*>(std::malloc(size));
        if (path != nullptr)
            std::memcpy(path, name, size);
        return path;
    }
    char link[40];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char* path = static_cast<char*>(std::malloc(PATH_MAX));
    if (path != nullptr) {
        ssize_t length = readlink(link, path, PATH_MAX - 1);
        if (length > 0 && path[0] == '/') {
            path[length] = '\0';
            if (same_file_by_name(path, file))
                return path;
        }
        std::free(path);
    }
    path = realpath(name, nullptr);
    if (path != nullptr && same_file_by_name(path, file))
        return path;
    std::free(path);
    return nullptr;
}

// Opens the name for writing without emptying it, creating the file when
// it does not exist; a file created is recorded in output->created before
// anything could end the program.  Only the creating opens are made with
// the signals held back: opening a FIFO waits for its reader, and Ctrl-C
// must still end that wait.
static int open_output(CoefOutput* output)
{
    // Most outputs exist, and are no symbolic link: one open, which then
    // also tells that the name is the file's own, and the signals need not
    // be held back to list one that created nothing.
    int existing = open_retrying(output->name, O_WRONLY | O_NOFOLLOW, 0);
    output->named_directly = existing >= 0;
    if (existing < 0 && errno == ELOOP)
        existing = open_retrying(output->name, O_WRONLY, 0);
    if (existing >= 0)
        append_output(output);
    if (existing >= 0 || errno != ENOENT)
        return existing;
    // Listed first: a handler finds nothing to remove in it until it has a
    // name that the run created.
    Held held;
    hold(&held);
    append_output(output);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open_retrying(output->name, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            size_t size = std::strlen(output->name) + 1;
            output->created = static_cast<char*>(std::malloc(size));
            if (output->created == nullptr) {
                unlink(output->name);
                close(fd);
                release(&held);
                errno = ENOMEM;
                return -1;
            }
            std::memcpy(output->created, output->name, size);
            output->named_directly = true;  // an exclusive creation follows no link
            release(&held);
            return fd;
        }
        int error = errno;
        release(&held);
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
        fd = open_retrying(output->name, O_WRONLY, 0);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        // A symbolic link to nothing: the file is created where it leads.
        hold(&held);
        fd = open_retrying(output->name, O_WRONLY | O_CREAT, 0666);
        error = errno;
        struct stat file;
        if (fd >= 0 && fstat(fd, &file) == 0)
            output->created = real_path(fd, output->name, false,
                                        CoefFileId{static_cast<std::uint64_t>(file.st_dev),
                                                   static_cast<std::uint64_t>(file.st_ino), 0, COEF_FILE_REGULAR});
        if (fd >= 0 || error != ENOENT) {
            release(&held);
            errno = error;
            return fd;
        }
    }
    release(&held);
    errno = ENOENT;
    return -1;
}

// The permission bits that the new file is made with: the replaced file's
// own when it belongs to the run's user and group, as it nearly always
// does, so that no fchmod is needed (the umask allowing); otherwise the
// owner's alone until it has the file's owner and group.
static mode_t temporary_mode(const CoefFileStatus& file)
{
    static const uid_t user = geteuid();
    static const gid_t group = getegid();
    return file.owner == user && file.group == group ? file.mode & 0777 : 0600;
}

// The new file takes the permission bits, owner and group of the one it
// replaces; one whose owner or group the run cannot give is written in
// place.
static AsideResult take_over_file(CoefOutput* output, int temporary_fd, const CoefFileStatus& file)
{
    struct stat made;
    if (fstat(temporary_fd, &made) != 0)
        return ASIDE_FAILED;
    output->temporary_file = CoefFileId{static_cast<std::uint64_t>(made.st_dev), static_cast<std::uint64_t>(made.st_ino),
                                        0, COEF_FILE_REGULAR};
    bool owner_given = made.st_uid != file.owner || made.st_gid != file.group;
    if (owner_given && fchown(temporary_fd, static_cast<uid_t>(file.owner), static_cast<gid_t>(file.group)) != 0)
        return ASIDE_IN_PLACE;
    // Giving an owner may clear the set-user and set-group bits.
    if (!owner_given && (made.st_mode & 07777) == (file.mode & 07777))
        return ASIDE_MADE;
    return fchmod(temporary_fd, file.mode & 07777) == 0 ? ASIDE_MADE : ASIDE_FAILED;
}

// The mount ID of an open descriptor from the mnt_id line of its
// /proc/self/fdinfo file, or 0 where it cannot be read.
static std::uint64_t fdinfo_mount_id(int fd)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    int info = open_retrying(path, O_RDONLY, 0);
    if (info < 0)
        return 0;
    char text[1024];
    size_t length = 0;
    for (;;) {
        ssize_t n = read(info, text + length, sizeof text - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += static_cast<size_t>(n);
    }
    close(info);
    text[length] = '\0';
    static const char KEY[] = "\nmnt_id:";
    const char* line = std::strstr(text, KEY);
    if (line == nullptr)
        return 0;
    const char* digit = line + sizeof KEY - 1;
    while (*digit == ' ' || *digit == '\t')
        ++digit;
    std::uint64_t id = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit)
        id = id * 10 + static_cast<std::uint64_t>(*digit - '0');
    return id;
}

// The mount ID of an open descriptor: statx's, else its fdinfo's; 0 where
// neither can be read.  statx's 0 is taken as none (qemu-user gives the
// mask but not the number).  *mount_root tells whether statx says that the
// file is the root of its mount.
static std::uint64_t mount_id(int fd, bool* mount_root)
{
    struct statx info;
    int result;
    do
        result = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info);
    while (result != 0 && errno == EINTR);
    std::uint64_t id = 0;
    if (result == 0) {
        *mount_root = (info.stx_attributes_mask & info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
        if ((info.stx_mask & STATX_MNT_ID) != 0)
            id = info.stx_mnt_id;
    }
    return id != 0 ? id : fdinfo_mount_id(fd);
}

// Whether the open file is a mount point (a file bound onto its name, a
// file system mounted there), over which no file can be renamed: the root
// of its mount, or on another mount than its real path's folder (path[0 ..
// folder), the current folder when empty).  The device number cannot tell:
// a file bound in from the same file system has its folder's.  Where the
// call that identified it told whether it is the root of its mount, that
// settles it: a name in a folder leads to another mount only at that
// mount's root.  Else the mount IDs are compared; false where neither can
// be read.
static bool is_mount_point(int fd, const CoefFileStatus& file, const char* path, size_t folder)
{
    if (file.mount_root >= 0)
        return file.mount_root != 0;
    bool mount_root = false;
    std::uint64_t file_mount = file.mount_id != 0 ? file.mount_id : mount_id(fd, &mount_root);
    if (mount_root)
        return true;
    if (file_mount == 0)
        return false;
    char* folder_path = static_cast<char*>(std::malloc(folder + 2));
    if (folder_path == nullptr)
        return false;
    if (folder == 0)
        std::memcpy(folder_path, ".", 2);
    else {
        std::memcpy(folder_path, path, folder);
        folder_path[folder] = '\0';
    }
    int folder_fd = open_retrying(folder_path, O_PATH | O_DIRECTORY, 0);
    std::free(folder_path);
    if (folder_fd < 0)
        return false;
    bool folder_root = false;
    std::uint64_t folder_mount = mount_id(folder_fd, &folder_root);
    close(folder_fd);
    return folder_mount != 0 && folder_mount != file_mount;
}

static AsideResult make_aside(CoefOutput* output, int fd, const CoefFileId& identity, const CoefFileStatus& file,
                              int* temporary_fd)
{
    if (file.links > 1)
        return ASIDE_IN_PLACE;
    char* final_path = real_path(fd, output->name, output->named_directly, identity);
    if (final_path == nullptr)
        return ASIDE_IN_PLACE;
    const char* slash = std::strrchr(final_path, '/');
    size_t folder = slash == nullptr ? 0 : static_cast<size_t>(slash - final_path) + 1;
    if (is_mount_point(fd, file, final_path, folder)) {
        std::free(final_path);
        return ASIDE_IN_PLACE;
    }
    size_t length = folder + sizeof TEMPORARY_PREFIX - 1 + TEMPORARY_RANDOM;
    char* path = static_cast<char*>(std::malloc(length + 1));
    if (path == nullptr) {
        std::free(final_path);
        return ASIDE_OUT_OF_MEMORY;
    }
    std::memcpy(path, final_path, folder);
    std::memcpy(path + folder, TEMPORARY_PREFIX, sizeof TEMPORARY_PREFIX - 1);
    path[length] = '\0';
    for (int attempt = 0; attempt < 100; ++attempt) {
        fill_random(path + length);
        Held held;
        hold(&held);
        int made = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL, temporary_mode(file));
        int error = errno;
        if (made >= 0) {
            output->temporary = path;
            output->final_path = final_path;
        }
        release(&held);
        if (made >= 0) {
            AsideResult result = take_over_file(output, made, file);
            if (result == ASIDE_MADE) {
                *temporary_fd = made;
                return result;
            }
            close(made);
            hold(&held);
            remove_path(output->temporary);
            output->temporary = nullptr;
            output->final_path = nullptr;
            release(&held);
            std::free(path);
            std::free(final_path);
            return result;
        }
        if (error == EEXIST)
            continue;
        std::free(path);
        std::free(final_path);
        if (error == EACCES || error == EPERM || error == EROFS)
            return ASIDE_IN_PLACE;
        return error == ENOMEM ? ASIDE_OUT_OF_MEMORY : ASIDE_FAILED;
    }
    std::free(path);
    std::free(final_path);
    return ASIDE_FAILED;
}

static bool rename_over(const char* temporary, const char* final_path)
{
    return rename(temporary, final_path) == 0;
}

static long long os_write(int fd, const void* bytes, size_t size)
{
    ssize_t n;
    writing_to_output = 1;
    do
        n = write(fd, bytes, size);
    while (n < 0 && errno == EINTR);
    writing_to_output = 0;
    return n;
}

static bool os_empty(int fd)
{
    int result;
    do
        result = ftruncate(fd, 0);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

#endif

// ---------------------------------------------------------------------------
// Opening an output

// A commit that failed keeps the signals held back until the caller has
// told which output failed, or until the next call that opens, puts in
// place or removes outputs: then a signal that arrived meanwhile takes
// effect.
static Held failure_held;
static bool failure_holding = false;

static void release_after_failure()
{
    if (failure_holding) {
        failure_holding = false;
        release(&failure_held);
    }
}


static bool ends_installed = false;

COEF_HOT
static void discard_at_exit()
{
    coef_discard_outputs();
}

COEF_HOT
CoefOpenResult coef_open_output(const char* name, const CoefKeptFile* keep, int keep_count, const CoefKeptFile** kept,
                                CoefOutput** opened, int* write_fd, bool* in_place, CoefFileId* identity)
{
    release_after_failure();
    if (!ends_installed) {
        if (std::atexit(discard_at_exit) != 0 || !install_ends())
            return COEF_OPEN_OUT_OF_MEMORY;
        ends_installed = true;
    }
    CoefOutput* output = new_output(name);
    if (output == nullptr)
        return COEF_OPEN_OUT_OF_MEMORY;
    int fd = open_output(output);
    if (fd < 0) {
        int error = errno;
        drop_output(output);
        return error == ENOMEM ? COEF_OPEN_OUT_OF_MEMORY : COEF_OPEN_FAILED;
    }
    // One call tells the identity and, for a file written aside, what it
    // takes of the file it replaces.
    CoefFileStatus status;
    CoefFileId file = coef_descriptor_status(fd, &status);
    CoefOpenResult result = coef_keep_apart(file, keep, keep_count, kept);
    // A name that leads to a file that this run writes aside (through
    // /proc/self/fd) would be renamed away under the output.
    for (CoefOutput* other = outputs; other != nullptr && result == COEF_OPENED; other = other->next)
        if (other->temporary != nullptr && coef_same_file(file, other->temporary_file))
            result = COEF_OPEN_FAILED;
    *write_fd = fd;
    *in_place = false;
    // Only a file on a disk is written aside; a FIFO or a device is written
    // as it is.
    if (result == COEF_OPENED && file.kind == COEF_FILE_REGULAR) {
        switch (make_aside(output, fd, file, status, write_fd)) {
        case ASIDE_MADE:
            output->check_fd = fd;
            break;
        case ASIDE_IN_PLACE:
            *in_place = true;
            break;
        case ASIDE_FAILED:
            result = COEF_OPEN_FAILED;
            break;
        case ASIDE_OUT_OF_MEMORY:
            result = COEF_OPEN_OUT_OF_MEMORY;
            break;
        }
    }
    if (result != COEF_OPENED) {
        coef_close_descriptor(fd);
        drop_output(output);
        return result;
    }
    *opened = output;
    *identity = file;
    return COEF_OPENED;
}

COEF_HOT
void coef_output_written(CoefOutput* output, bool written)
{
    output->finished = written;
}

COEF_HOT
long long coef_write_descriptor(int fd, const void* bytes, std::size_t size)
{
    return os_write(fd, bytes, size);
}

bool coef_empty_descriptor(int fd)
{
    return os_empty(fd);
}

// ---------------------------------------------------------------------------
// Putting the outputs in place

COEF_HOT
const char* coef_commit_outputs()
{
    release_after_failure();
    // The name of the output that failed, kept for the caller's message.
    static char* failed_name = nullptr;
    std::free(failed_name);
    failed_name = nullptr;
    // A writer still open has not finished its output.
    coef_close_writers_unwritten();
    if (outputs == nullptr)
        return nullptr;
    Held held;
    hold(&held);
    // On Windows a file is replaced only when no handle of the run's holds it.
    close_check_descriptors();
    CoefOutput* failed = nullptr;
    for (CoefOutput* output = outputs; output != nullptr && failed == nullptr; output = output->next) {
        if (!output->finished || (output->temporary != nullptr && !rename_over(output->temporary, output->final_path)))
            failed = output;
        else
            output->replaced = 1;
    }
    if (failed != nullptr)
        remove_unfinished();
    CoefOutput* list = detach_outputs();
    if (failed != nullptr) {
        failure_held = held;
        failure_holding = true;
    } else {
        release(&held);
    }
    if (failed != nullptr) {
        failed_name = failed->name;
        failed->name = nullptr;
    }
    free_outputs(list);
    return failed_name;
}

COEF_HOT
void coef_discard_outputs()
{
    release_after_failure();
    coef_close_writers_unwritten();
    if (outputs == nullptr)
        return;
    Held held;
    hold(&held);
    close_check_descriptors();
    remove_unfinished();
    CoefOutput* list = detach_outputs();
    release(&held);
    free_outputs(list);
}
