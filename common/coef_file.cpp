// Coefficient files on the operating system's descriptors: the writer with
// its own output block, the reader with its input block, and what makes two
// names one file.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "coef_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// The operating system's side.  Files are opened in binary mode on every
// platform: the line end CR LF is written and read by this module itself,
// never by a text-mode translation.

#ifdef _WIN32

static int os_open_for_reading(const char* name)
{
    return _open(name, _O_RDONLY | _O_BINARY);
}

static int os_create(const char* name)
{
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

static long long os_read(int fd, void* buffer, size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(size));
}

static long long os_write(int fd, const void* bytes, size_t size)
{
    return _write(fd, bytes, static_cast<unsigned>(size));
}

static bool os_rewind(int fd)
{
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

static bool os_close(int fd)
{
    return _close(fd) == 0;
}

static CoefFileId file_id_of_handle(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
        return CoefFileId{0, 0, false};  // a console, NUL or a pipe
    return CoefFileId{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, true};
}

static CoefFileId os_file_id(int fd)
{
    return file_id_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// The file that a name leads to, if it exists.  Opening with no access
// right reads no data and is refused to nobody who may see the file.
static bool os_path_id(const char* name, CoefFileId* id)
{
    HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    *id = file_id_of_handle(handle);
    CloseHandle(handle);
    return true;
}

#else

static int os_open_for_reading(const char* name)
{
    int fd;
    do
        fd = open(name, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static int os_create(const char* name)
{
    int fd;
    do
        fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static long long os_read(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

static long long os_write(int fd, const void* bytes, size_t size)
{
    ssize_t n;
    do
        n = write(fd, bytes, size);
    while (n < 0 && errno == EINTR);
    return n;
}

static bool os_rewind(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0;
}

static bool os_close(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}

static CoefFileId file_id_of_stat(const struct stat& info)
{
    return CoefFileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                      !S_ISCHR(info.st_mode)};
}

static CoefFileId os_file_id(int fd)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return CoefFileId{0, 0, false};
    return file_id_of_stat(info);
}

// The file that a name leads to, if it exists (links followed).
static bool os_path_id(const char* name, CoefFileId* id)
{
    struct stat info;
    if (stat(name, &info) != 0)
        return false;
    *id = file_id_of_stat(info);
    return true;
}

#endif

static bool write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        long long n = os_write(fd, bytes, size);
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool coef_same_file(const CoefFileId& a, const CoefFileId& b)
{
    return a.stores_data && b.stores_data && a.volume == b.volume && a.index == b.index;
}

// ---------------------------------------------------------------------------
// Writing

// A file of 16384 lines (393216 bytes) goes out in six writes.
static constexpr size_t WRITE_BLOCK_SIZE = 1 << 16;

struct CoefWriter {
    int fd;
    bool failed;  // a write was refused: nothing more is written
    size_t used;  // bytes of block waiting to be written
    CoefFileId file;
    CoefWriter* next_open;
    char block[WRITE_BLOCK_SIZE];
};

// Every writer not yet closed, so that the end of the program can write
// them out: std::exit runs no destructors, but it runs atexit handlers.
static CoefWriter* open_writers = nullptr;
static bool close_at_exit_registered = false;

static void close_open_writers()
{
    while (open_writers != nullptr)
        coef_close(open_writers);
}

static void write_block(CoefWriter* writer)
{
    if (!writer->failed && writer->used > 0)
        writer->failed = !write_all(writer->fd, writer->block, writer->used);
    writer->used = 0;
}

CoefOpenResult coef_create(const char* name, const CoefFileId* keep, CoefWriter** writer)
{
    CoefFileId existing;
    if (keep != nullptr && os_path_id(name, &existing) && coef_same_file(existing, *keep))
        return COEF_OPEN_PROTECTED;
    if (!close_at_exit_registered) {
        if (std::atexit(close_open_writers) != 0)
            return COEF_OPEN_OUT_OF_MEMORY;
        close_at_exit_registered = true;
    }
    // The memory first, so that a file is never emptied for a writer that
    // cannot exist.
    CoefWriter* created = static_cast<CoefWriter*>(std::malloc(sizeof(CoefWriter)));
    if (created == nullptr)
        return COEF_OPEN_OUT_OF_MEMORY;
    int fd = os_create(name);
    if (fd < 0) {
        int error = errno;
        std::free(created);
        return error == ENOMEM ? COEF_OPEN_OUT_OF_MEMORY : COEF_OPEN_FAILED;
    }
    created->fd = fd;
    created->failed = false;
    created->used = 0;
    created->file = os_file_id(fd);
    created->next_open = open_writers;
    open_writers = created;
    *writer = created;
    return COEF_OPENED;
}

bool coef_write_value(CoefWriter* writer, double value)
{
    size_t room = WRITE_BLOCK_SIZE - writer->used;
    if (room >= COEF_LINE_BYTES) {
        coef_render_line(value, writer->block + writer->used);
        writer->used += COEF_LINE_BYTES;
        if (writer->used == WRITE_BLOCK_SIZE)
            write_block(writer);
    } else {
        // The line straddles two blocks, so that every block goes out full.
        char line[COEF_LINE_BYTES];
        coef_render_line(value, line);
        std::memcpy(writer->block + writer->used, line, room);
        writer->used = WRITE_BLOCK_SIZE;
        write_block(writer);
        std::memcpy(writer->block, line + room, COEF_LINE_BYTES - room);
        writer->used = COEF_LINE_BYTES - room;
    }
    return !writer->failed;
}

bool coef_close(CoefWriter* writer)
{
    write_block(writer);
    bool closed = os_close(writer->fd);
    for (CoefWriter** link = &open_writers; *link != nullptr; link = &(*link)->next_open) {
        if (*link == writer) {
            *link = writer->next_open;
            break;
        }
    }
    bool written = !writer->failed && closed;
    std::free(writer);
    return written;
}

CoefFileId coef_writer_file(const CoefWriter* writer)
{
    return writer->file;
}

// ---------------------------------------------------------------------------
// Reading lines
//
// The raw bytes pass through a block.  Before a line is taken, at least
// LINE_WINDOW unread bytes stand in one piece (unless the text ends before):
// enough to tell where the line ends, since a line of the text holds at most
// COEF_LINE_MAX characters and the CR that may stand before its LF.  The
// line is then found with one search for LF instead of a look at each byte.

static constexpr size_t READ_BLOCK_SIZE = 1 << 16;
static constexpr size_t LINE_WINDOW = COEF_LINE_MAX + 1;
static constexpr unsigned char CTRL_Z = 26;

struct CoefReader {
    int fd;
    CoefFileId file;
    size_t position;   // the next unread byte of block
    size_t length;     // one past the last byte of the text in block
    bool text_ended;   // nothing more will be read: the end of the file, a Ctrl-Z, or a failure
    bool failed;
    unsigned char block[READ_BLOCK_SIZE];
};

// Moves the unread bytes to the start of the block and reads until the
// window is full or the text ends.  The first Ctrl-Z ends the text.
static void fill_window(CoefReader* reader)
{
    size_t unread = reader->length - reader->position;
    std::memmove(reader->block, reader->block + reader->position, unread);
    reader->position = 0;
    reader->length = unread;
    while (!reader->text_ended && reader->length < LINE_WINDOW) {
        long long n = os_read(reader->fd, reader->block + reader->length, READ_BLOCK_SIZE - reader->length);
        if (n <= 0) {
            reader->text_ended = true;
            reader->failed = n < 0;
            break;
        }
        unsigned char* fresh = reader->block + reader->length;
        void* ctrl_z = std::memchr(fresh, CTRL_Z, static_cast<size_t>(n));
        if (ctrl_z != nullptr) {
            n = static_cast<unsigned char*>(ctrl_z) - fresh;
            reader->text_ended = true;
        }
        reader->length += static_cast<size_t>(n);
    }
}

CoefOpenResult coef_open(const char* name, CoefReader** reader)
{
    CoefReader* opened = static_cast<CoefReader*>(std::malloc(sizeof(CoefReader)));
    if (opened == nullptr)
        return COEF_OPEN_OUT_OF_MEMORY;
    int fd = os_open_for_reading(name);
    if (fd < 0) {
        int error = errno;
        std::free(opened);
        return error == ENOMEM ? COEF_OPEN_OUT_OF_MEMORY : COEF_OPEN_FAILED;
    }
    opened->fd = fd;
    opened->file = os_file_id(fd);
    opened->position = 0;
    opened->length = 0;
    opened->text_ended = false;
    opened->failed = false;
    // Reading at once turns a name that opens but cannot be read (a
    // directory) into a failure to open.
    fill_window(opened);
    if (opened->failed) {
        coef_close_reader(opened);
        return COEF_OPEN_FAILED;
    }
    *reader = opened;
    return COEF_OPENED;
}

CoefFileId coef_reader_file(const CoefReader* reader)
{
    return reader->file;
}

CoefReadResult coef_read_line(CoefReader* reader, char line[COEF_LINE_BUFFER_SIZE])
{
    line[0] = '\0';
    if (reader->length - reader->position < LINE_WINDOW)
        fill_window(reader);
    if (reader->failed)
        return COEF_READ_ERROR;
    const unsigned char* raw = reader->block + reader->position;
    size_t unread = reader->length - reader->position;
    if (unread == 0)
        return COEF_READ_END;
    size_t window = unread < LINE_WINDOW ? unread : LINE_WINDOW;
    size_t consumed = window < COEF_LINE_MAX ? window : COEF_LINE_MAX;
    size_t delivered = consumed;
    const void* found = std::memchr(raw, '\n', window);
    if (found != nullptr) {
        // A CR directly before the LF is dropped from the text.
        size_t line_feed = static_cast<const unsigned char*>(found) - raw;
        bool carriage_return = line_feed > 0 && raw[line_feed - 1] == '\r';
        size_t text_length = line_feed + 1 - carriage_return;
        if (text_length <= COEF_LINE_MAX) {
            consumed = line_feed + 1;
            delivered = text_length;
        }
    }
    std::memcpy(line, raw, delivered);
    if (delivered < consumed)
        line[delivered - 1] = '\n';
    line[delivered] = '\0';
    reader->position += consumed;
    return COEF_READ_LINE;
}

void coef_rewind(CoefReader* reader)
{
    reader->position = 0;
    reader->length = 0;
    reader->text_ended = false;
    if (!os_rewind(reader->fd)) {
        reader->text_ended = true;
        reader->failed = true;
    }
}

void coef_close_reader(CoefReader* reader)
{
    os_close(reader->fd);
    std::free(reader);
}
