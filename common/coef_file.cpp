// SPDX-License-Identifier: MIT
// Coefficient files on the operating system's descriptors: what makes two
// names one file, and the reader with its input block (the writer and the
// run's outputs are in coef_writer.cpp).

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "code_placement.h"
#include "coef_file.h"
#include "coef_file_internal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

// ---------------------------------------------------------------------------
// The operating system's side.  Files are opened in binary mode on every
// platform: the line end CR LF is written and read by this module itself,
// never by a text-mode translation.

#ifdef _WIN32

wchar_t* coef_wide_name(const char* name)
{
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(static_cast<size_t>(size) * sizeof(wchar_t)));
    if (wide == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size);
    return wide;
}

static int os_open_for_reading(const char* name)
{
    wchar_t* wide = coef_wide_name(name);
    if (wide == nullptr)
        return -1;
    int fd = _wopen(wide, _O_RDONLY | _O_BINARY);
    int error = errno;
    std::free(wide);
    errno = error;
    return fd;
}

static long long os_read(int fd, void* buffer, size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(size));
}

static bool os_rewind(int fd, long long offset)
{
    return _lseeki64(fd, offset, SEEK_SET) == offset;
}

// Standard input's own descriptor, again, in binary mode.
static int os_standard_input()
{
    int fd = _dup(0);
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    return fd;
}

COEF_HOT
bool coef_close_descriptor(int fd)
{
    return _close(fd) == 0;
}

static constexpr CoefFileId UNIDENTIFIED = {0, 0, 0, COEF_FILE_UNIDENTIFIED};
static constexpr CoefFileId EXEMPT = {0, 0, 0, COEF_FILE_EXEMPT};

// The identity of a handle itself, so that no second open by name (which a
// long name or a changed file could defeat) takes part.  The file ID
// information is the one that every handle answers, the standard streams
// that Wine hands over too.
static CoefFileId file_id_of_handle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return UNIDENTIFIED;
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_CHAR)
        return EXEMPT;  // NUL, CON
    FILE_ID_INFO info;
    if (!GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info))
        return UNIDENTIFIED;
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof info.FileId.Identifier);
    std::memcpy(halves, info.FileId.Identifier, sizeof halves);
    return CoefFileId{info.VolumeSerialNumber, halves[0], halves[1],
                      type == FILE_TYPE_DISK ? COEF_FILE_REGULAR : COEF_FILE_OTHER};
}

CoefFileId coef_descriptor_file(int fd)
{
    return file_id_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// A reader's file: its identity, and *size the bytes of a file on a disk
// (-1 for any other or when not told).
static CoefFileId reader_file(int fd, long long* size)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    CoefFileId file = file_id_of_handle(handle);
    LARGE_INTEGER bytes;
    *size = file.kind == COEF_FILE_REGULAR && GetFileSizeEx(handle, &bytes) ? bytes.QuadPart : -1;
    return file;
}

// The outputs' half asks the handle itself for what it needs besides.
COEF_HOT
CoefFileId coef_descriptor_status(int fd, CoefFileStatus* status)
{
    *status = CoefFileStatus{0, 0, 0, 0, -1, 0};
    return coef_descriptor_file(fd);
}

// The rule for the standard streams covers the files on a disk: a console
// or a pipe between programs is nothing that an output could name.
COEF_HOT
CoefFileId coef_standard_stream_file(int descriptor)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK)
        return EXEMPT;
    CoefFileId file = file_id_of_handle(handle);
    if (file.kind != COEF_FILE_UNIDENTIFIED && file.volume == 0)
        file.volume = COEF_VOLUME_UNKNOWN;
    return file;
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

static long long os_read(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

static bool os_rewind(int fd, long long offset)
{
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) == offset;
}

// Standard input's own descriptor, again: the reader closes its own, and
// descriptor 0 must stay taken.
static int os_standard_input()
{
    return fcntl(0, F_DUPFD_CLOEXEC, 3);
}

COEF_HOT
bool coef_close_descriptor(int fd)
{
    return close(fd) == 0 || errno == EINTR;
}

static constexpr CoefFileId UNIDENTIFIED = {0, 0, 0, COEF_FILE_UNIDENTIFIED};

static CoefFileId file_id_of_mode(std::uint64_t device, std::uint64_t inode, unsigned mode)
{
    CoefFileKind kind = S_ISCHR(mode) ? COEF_FILE_EXEMPT : S_ISREG(mode) ? COEF_FILE_REGULAR : COEF_FILE_OTHER;
    return CoefFileId{device, inode, 0, kind};
}

// What an output's one call must tell besides its identity.
static constexpr unsigned STATUS_FIELDS = STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID;

// The identity of the open descriptor itself, never of a name looked up
// again, and, when status is not null, the rest of what one call tells of
// it, when size is not null a regular file's bytes (-1 for any other file
// or when not told).  It comes from statx, which the C library's streams do
// not call, so that a test can make exactly these calls fail; fstat stands
// in where the kernel or a sandbox's filter refuses statx as such (it tells
// no mount).
COEF_HOT
static CoefFileId descriptor_file(int fd, CoefFileStatus* status, long long* size = nullptr)
{
    unsigned wanted = STATX_TYPE | STATX_INO | (status != nullptr ? STATUS_FIELDS | STATX_MNT_ID : 0) |
                      (size != nullptr ? STATX_SIZE : 0);
    struct statx info;
    int result;
    do
        result = statx(fd, "", AT_EMPTY_PATH, wanted, &info);
    while (result != 0 && errno == EINTR);
    if (result == 0) {
        if ((info.stx_mask & (STATX_TYPE | STATX_INO)) != (STATX_TYPE | STATX_INO))
            return UNIDENTIFIED;
        if (size != nullptr)
            *size = S_ISREG(info.stx_mode) && (info.stx_mask & STATX_SIZE) != 0
                        ? static_cast<long long>(info.stx_size)
                        : -1;
        if (status != nullptr) {
            bool root_told = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
            *status = CoefFileStatus{info.stx_mode, info.stx_nlink, info.stx_uid, info.stx_gid,
                                     root_told ? (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 : -1,
                                     (info.stx_mask & STATX_MNT_ID) != 0 ? info.stx_mnt_id : 0};
            // A file system that keeps some of them back: fstat tells them.
            struct stat old;
            if ((info.stx_mask & STATUS_FIELDS) != STATUS_FIELDS) {
                if (fstat(fd, &old) != 0)
                    return UNIDENTIFIED;
                status->mode = old.st_mode;
                status->links = old.st_nlink;
                status->owner = old.st_uid;
                status->group = old.st_gid;
            }
        }
        return file_id_of_mode(makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, info.stx_mode);
    }
    if (errno != ENOSYS && errno != EPERM)
        return UNIDENTIFIED;
    struct stat old;
    if (fstat(fd, &old) != 0)
        return UNIDENTIFIED;
    if (status != nullptr)
        *status = CoefFileStatus{old.st_mode, old.st_nlink, old.st_uid, old.st_gid, -1, 0};
    if (size != nullptr)
        *size = S_ISREG(old.st_mode) ? static_cast<long long>(old.st_size) : -1;
    return file_id_of_mode(static_cast<std::uint64_t>(old.st_dev), static_cast<std::uint64_t>(old.st_ino),
                           old.st_mode);
}

CoefFileId coef_descriptor_file(int fd)
{
    return descriptor_file(fd, nullptr);
}

COEF_HOT
CoefFileId coef_descriptor_status(int fd, CoefFileStatus* status)
{
    return descriptor_file(fd, status);
}

static CoefFileId reader_file(int fd, long long* size)
{
    return descriptor_file(fd, nullptr, size);
}

COEF_HOT
CoefFileId coef_standard_stream_file(int descriptor)
{
    return coef_descriptor_file(descriptor);
}

#endif

static bool identified(const CoefFileId& file)
{
    return file.kind != COEF_FILE_UNIDENTIFIED && file.kind != COEF_FILE_EXEMPT;
}

COEF_HOT
bool coef_same_file(const CoefFileId& a, const CoefFileId& b)
{
    bool same_volume = a.volume == b.volume || a.volume == COEF_VOLUME_UNKNOWN || b.volume == COEF_VOLUME_UNKNOWN;
    return identified(a) && identified(b) && same_volume && a.index == b.index && a.index_high == b.index_high;
}

COEF_HOT
CoefOpenResult coef_keep_apart(const CoefFileId& output, const CoefKeptFile* keep, int keep_count,
                               const CoefKeptFile** kept)
{
    if (output.kind == COEF_FILE_EXEMPT)
        return COEF_OPENED;
    if (output.kind == COEF_FILE_UNIDENTIFIED)
        return COEF_OPEN_FAILED;
    for (int i = 0; i < keep_count; ++i) {
        if (keep[i].file.kind == COEF_FILE_UNIDENTIFIED)
            return COEF_OPEN_FAILED;
        if (coef_same_file(output, keep[i].file)) {
            if (kept != nullptr)
                *kept = &keep[i];
            return COEF_OPEN_PROTECTED;
        }
    }
    return COEF_OPENED;
}

// ---------------------------------------------------------------------------
// Reading lines
//
// The raw bytes pass through a block.  Before a line is taken, at least
// LINE_WINDOW unread bytes stand in one piece (unless the text ends before):
// enough to tell where the line ends, since a line of the text holds at most
// COEF_LINE_MAX characters and the CR that may stand before its LF.  The
// line is then copied and searched for LF sixteen bytes at a time (a window
// is no longer than the line's buffer), the last few bytes by memchr.

static constexpr size_t READ_BLOCK_SIZE = 1 << 16;
static constexpr size_t LINE_WINDOW = COEF_LINE_MAX + 1;
// The least block: a whole window, and room to read behind it.
static constexpr size_t LEAST_READ_BLOCK_SIZE = 2 * LINE_WINDOW;
static constexpr unsigned char CTRL_Z = 26;

struct CoefReader {
    int fd;
    CoefFileId file;
    size_t position;   // the next unread byte of block
    size_t length;     // one past the last byte of the text in block
    bool text_ended;   // nothing more will be read: the end of the file, a Ctrl-Z, or a failure
    bool failed;
    // The byte order mark at the start, skipped again after a rewind: 3 for
    // UTF-8's, 2 for UTF-16's (whose code units are then read as the
    // characters they encode), or 0.
    size_t mark_length;
    bool utf16;
    bool big_endian;
    int pending;       // UTF-16: the first byte of a code unit read in part, or -1
    size_t capacity;   // the bytes that block holds
    unsigned char* block;  // in the reader's memory, after the record
};

// The next bytes of the file: as os_read.
static long long read_source(CoefReader* reader, unsigned char* buffer, size_t size)
{
    return os_read(reader->fd, buffer, size);
}

// UTF-16's code units of raw[0 .. n) as characters into out (which may be
// raw itself: it is written behind where it is read), a byte of a unit cut
// by the read kept in pending: below 128 the character itself, any other a
// "?", which no number holds.  Returns the characters written.
static size_t characters_of_units(CoefReader* reader, const unsigned char* raw, size_t n, unsigned char* out)
{
    size_t written = 0;
    for (size_t i = 0; i < n; ++i) {
        if (reader->pending < 0) {
            reader->pending = raw[i];
            continue;
        }
        unsigned unit = reader->big_endian ? static_cast<unsigned>(reader->pending) << 8 | raw[i]
                                           : static_cast<unsigned>(raw[i]) << 8 | static_cast<unsigned>(reader->pending);
        reader->pending = -1;
        out[written++] = unit < 128 ? static_cast<unsigned char>(unit) : '?';
    }
    return written;
}

// The next characters of a UTF-16 text: one for each code unit
// (characters_of_units), and a lone last byte a "?".  Out of line, so that
// its block of raw bytes is on the stack only for such a text: in the
// caller's frame it would put every later call 64 KiB deeper, on a page of
// its own.
[[gnu::noinline]] static long long read_utf16_text(CoefReader* reader, unsigned char* buffer, size_t size)
{
    unsigned char raw[READ_BLOCK_SIZE];
    size_t wanted = size < READ_BLOCK_SIZE / 2 ? size : READ_BLOCK_SIZE / 2;
    for (;;) {
        long long n = read_source(reader, raw, 2 * wanted - (reader->pending >= 0 ? 1 : 0));
        if (n < 0)
            return n;
        if (n == 0) {
            if (reader->pending < 0)
                return 0;
            reader->pending = -1;
            buffer[0] = '?';
            return 1;
        }
        size_t out = characters_of_units(reader, raw, static_cast<size_t>(n), buffer);
        if (out > 0)
            return static_cast<long long>(out);
    }
}

// The text's next characters: the raw bytes, or a UTF-16 text's.
static long long read_text(CoefReader* reader, unsigned char* buffer, size_t size)
{
    if (!reader->utf16)
        return read_source(reader, buffer, size);
    return read_utf16_text(reader, buffer, size);
}

// Takes n fresh characters at the end of the block's text: the first
// Ctrl-Z ends the text.
static void take_text(CoefReader* reader, size_t n)
{
    unsigned char* fresh = reader->block + reader->length;
    void* ctrl_z = std::memchr(fresh, CTRL_Z, n);
    if (ctrl_z != nullptr) {
        n = static_cast<size_t>(static_cast<unsigned char*>(ctrl_z) - fresh);
        reader->text_ended = true;
    }
    reader->length += n;
}

// Whether got bytes could still begin a byte order mark.
static bool could_begin_mark(const unsigned char* b, size_t got)
{
    if (got == 1)
        return b[0] == 0xef || b[0] == 0xff || b[0] == 0xfe;
    return got == 2 && b[0] == 0xef && b[1] == 0xbb;
}

// The first read, straight into the block, where the text's first bytes
// belong: it tells the byte order mark, if any, drops it and, for UTF-16,
// turns the code units read into characters in place.
static void read_start(CoefReader* reader)
{
    size_t got = 0;
    do {
        long long n = read_source(reader, reader->block + got, reader->capacity - got);
        if (n <= 0) {
            reader->text_ended = true;
            reader->failed = n < 0;
            break;
        }
        got += static_cast<size_t>(n);
    } while (got < 3 && could_begin_mark(reader->block, got));
    unsigned char* b = reader->block;
    if (got >= 3 && b[0] == 0xef && b[1] == 0xbb && b[2] == 0xbf)
        reader->mark_length = 3;
    else if (got >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff)))
        reader->mark_length = 2;
    reader->utf16 = reader->mark_length == 2;
    reader->big_endian = reader->utf16 && b[0] == 0xfe;
    size_t length = got - reader->mark_length;
    if (reader->utf16) {
        length = characters_of_units(reader, b + 2, got - 2, b);
        if (reader->text_ended && reader->pending >= 0) {
            b[length++] = '?';
            reader->pending = -1;
        }
    } else if (reader->mark_length > 0) {
        std::memmove(b, b + reader->mark_length, length);
    }
    reader->position = 0;
    reader->length = 0;
    take_text(reader, length);
}


// Moves the unread bytes to the start of the block and reads until the
// window is full or the text ends.  The first Ctrl-Z ends the text.
COEF_HOT
static void fill_window(CoefReader* reader)
{
    size_t unread = reader->length - reader->position;
    std::memmove(reader->block, reader->block + reader->position, unread);
    reader->position = 0;
    reader->length = unread;
    while (!reader->text_ended && reader->length < LINE_WINDOW) {
        long long n = read_text(reader, reader->block + reader->length, reader->capacity - reader->length);
        if (n <= 0) {
            reader->text_ended = true;
            reader->failed = n < 0;
            break;
        }
        take_text(reader, static_cast<size_t>(n));
    }
}

// The block for a file of size bytes (-1: not known): one more than a
// short file holds, so that one read takes it whole and the next tells its
// end; READ_BLOCK_SIZE for any other.  A short file's block, and the
// reader's memory with it, then ends on a page that its text touched.
static size_t read_block_size(long long size)
{
    if (size < 0 || size >= static_cast<long long>(READ_BLOCK_SIZE))
        return READ_BLOCK_SIZE;
    size_t bytes = static_cast<size_t>(size) + 1;
    return bytes < LEAST_READ_BLOCK_SIZE ? LEAST_READ_BLOCK_SIZE : bytes;
}

// The reader of an open descriptor (or of none: fd < 0, errno set).
COEF_HOT
CoefOpenResult coef_reader_of_descriptor(int fd, CoefReader** reader)
{
    if (fd < 0)
        return errno == ENOMEM ? COEF_OPEN_OUT_OF_MEMORY : COEF_OPEN_FAILED;
    long long size = -1;
    CoefFileId file = reader_file(fd, &size);
    if (file.kind == COEF_FILE_UNIDENTIFIED) {
        // An unknown tap file could not be kept from the outputs.
        coef_close_descriptor(fd);
        return COEF_OPEN_FAILED;
    }
    size_t capacity = read_block_size(size);
    CoefReader* opened = static_cast<CoefReader*>(std::malloc(sizeof(CoefReader) + capacity));
    if (opened == nullptr) {
        coef_close_descriptor(fd);
        return COEF_OPEN_OUT_OF_MEMORY;
    }
    opened->fd = fd;
    opened->file = file;
    opened->capacity = capacity;
    opened->block = reinterpret_cast<unsigned char*>(opened + 1);
    opened->position = 0;
    opened->length = 0;
    opened->text_ended = false;
    opened->failed = false;
    opened->mark_length = 0;
    opened->utf16 = false;
    opened->big_endian = false;
    opened->pending = -1;
    read_start(opened);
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

COEF_HOT
CoefFileId coef_reader_file(const CoefReader* reader)
{
    return reader->file;
}

#ifndef __SSE2__
// The first eight bytes of a little-endian word that equal LF, as the top
// bit of each: exact up to the first, which is all that is used.
static std::uint64_t line_feed_bytes(std::uint64_t word)
{
    std::uint64_t x = word ^ 0x0a0a0a0a0a0a0a0au;
    return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
}
#endif

// The place of the first LF in raw[0 .. window), or window when there is
// none.  On the way, copies raw[0 .. *copied) into line (window is at most
// the line's buffer).
static size_t find_line_feed(const unsigned char* raw, size_t window, char* line, size_t* copied)
{
    static_assert(LINE_WINDOW <= COEF_LINE_BUFFER_SIZE);
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes compared at once, the first LF's place from the mask.
    const __m128i line_feeds = _mm_set1_epi8('\n');
    for (; i + 16 <= window; i += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), chunk);
        unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feeds)));
        if (found != 0) {
            *copied = i + 16;
            return i + static_cast<size_t>(std::countr_zero(found));
        }
    }
#else
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 16 <= window; i += 16) {
            std::uint64_t low, high;
            std::memcpy(&low, raw + i, 8);
            std::memcpy(&high, raw + i + 8, 8);
            std::memcpy(line + i, raw + i, 16);
            std::uint64_t low_found = line_feed_bytes(low);
            std::uint64_t high_found = line_feed_bytes(high);
            if ((low_found | high_found) != 0) {
                *copied = i + 16;
                return i + static_cast<size_t>(low_found != 0 ? std::countr_zero(low_found) : 64 + std::countr_zero(high_found)) / 8;
            }
        }
    }
#endif
    *copied = i;
    const void* found = std::memchr(raw + i, '\n', window - i);
    return found != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(found) - raw) : window;
}

COEF_HOT
CoefReadResult coef_read_line(CoefReader* reader, char line[COEF_LINE_BUFFER_SIZE], size_t* length)
{
    line[0] = '\0';
    *length = 0;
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
    size_t copied = 0;
    size_t line_feed = find_line_feed(raw, window, line, &copied);
    if (line_feed < window) {
        // A CR directly before the LF is dropped from the text.
        bool carriage_return = line_feed > 0 && raw[line_feed - 1] == '\r';
        size_t text_length = line_feed + 1 - carriage_return;
        if (text_length <= COEF_LINE_MAX) {
            consumed = line_feed + 1;
            delivered = text_length;
        }
    }
    if (delivered > copied)
        std::memcpy(line + copied, raw + copied, delivered - copied);
    if (delivered < consumed)
        line[delivered - 1] = '\n';
    line[delivered] = '\0';
    *length = delivered;
    reader->position += consumed;
    return COEF_READ_LINE;
}

COEF_HOT
CoefOpenResult coef_open(const char* name, CoefReader** reader)
{
    return coef_reader_of_descriptor(os_open_for_reading(name), reader);
}

CoefOpenResult coef_open_standard_input(CoefReader** reader)
{
    return coef_reader_of_descriptor(os_standard_input(), reader);
}

void coef_rewind(CoefReader* reader)
{
    reader->position = 0;
    reader->length = 0;
    reader->text_ended = false;
    reader->pending = -1;
    if (!os_rewind(reader->fd, static_cast<long long>(reader->mark_length))) {
        reader->text_ended = true;
        reader->failed = true;
    }
}

COEF_HOT
void coef_close_reader(CoefReader* reader)
{
    coef_close_descriptor(reader->fd);
    std::free(reader);
}

int coef_open_for_reading(const char* name)
{
    return os_open_for_reading(name);
}

long long coef_read_descriptor(int fd, void* buffer, size_t size)
{
    return os_read(fd, buffer, size);
}
