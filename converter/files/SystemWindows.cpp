/*
 * Windows versions of the file and folder calls. Each path is opened by name as a handle; where a
 * descriptor is wanted, descriptorOwning wraps that handle in a C runtime descriptor. Reads and
 * writes at an offset go straight to the handle behind a descriptor. Status, real path and folder
 * opening all start from a handle opened for attributes only. A Folder keeps a descriptor on the
 * folder and a Listing that FindFirstFileExW fills on the first next() and FindNextFileW
 * afterwards. A single transfer moves at most 1 GiB.
 */
#include "System.h"

#include "WindowsSupport.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <utility>

namespace pellucine {

namespace {

// Opened for its attributes only: a folder too (backup semantics), and never a device.
Handle openToLookAt(const std::string& path, Links links) {
    return openByName(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                      links == Links::NoFollow);
}

// Splits the offset into two 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1. Each
// ReadFile or WriteFile thus names its own position and does not use the file pointer.
OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(offset);
    overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return overlapped;
}

// Fits both a DWORD and the int that _read and _write return. Larger requests come back short, so
// callers loop.
constexpr DWORD kLargestTransfer = 1u << 30;

} // namespace

int FileDescriptor::close() {
    const int fd = std::exchange(m_fd, -1);
    // m_fd is cleared first, so a second close() finds -1 and returns 0.
    return fd < 0 || ::_close(fd) == 0 ? 0 : errno;
}

std::optional<FileStatus> statusOf(const std::string& path, Links links) {
    const Handle handle = openToLookAt(path, links);
    if (!handle)
        return std::nullopt;
    return statusOfHandle(handle.get());
}

std::optional<FileStatus> statusOf(const FileDescriptor& file) {
    return statusOfHandle(handleOf(file.get()));
}

std::optional<std::string> realPath(const std::string& path) {
    const Handle handle = openToLookAt(path, Links::Follow);
    if (!handle)
        return std::nullopt;
    // A call into a buffer too small returns the size needed, terminator included. For a
    // 300-character path, 260 grows to 301. The next call returns 300, below 301, and the buffer
    // is cut to 300.
    std::wstring final(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle.get(), final.data(), static_cast<DWORD>(final.size()), 0);
        if (length == 0) {
            lastErrorAsErrno();
            return std::nullopt;
        }
        if (length < final.size()) {
            final.resize(length);
            break;
        }
        final.resize(length + 1);
    }
    // The \\?\ form names the same place as the plain one, which people know.
    if (final.starts_with(LR"(\\?\UNC\)"))
        final = LR"(\\)" + final.substr(8);
    else if (final.starts_with(LR"(\\?\)") && final.size() < MAX_PATH + 4)
        final = final.substr(4);
    return narrowed(final);
}

FileDescriptor openToRead(const std::string& path, Links links) {
    Handle handle = openByName(path, GENERIC_READ, OPEN_EXISTING, 0, links == Links::NoFollow);
    if (!handle)
        return FileDescriptor();
    // On failure the default FileDescriptor is returned and the error is left as openByName set
    // it.
    return FileDescriptor(descriptorOwning(std::move(handle), _O_RDONLY));
}

long readAt(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset) {
    OVERLAPPED overlapped = at(offset);
    DWORD read = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kLargestTransfer));
    // Reading at or past the end fails with ERROR_HANDLE_EOF, which becomes 0 as for an end of
    // file.
    if (!::ReadFile(handleOf(fd), bytes.data(), count, &read, &overlapped)) {
        if (::GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        lastErrorAsErrno();
        return -1;
    }
    return static_cast<long>(read);
}

int standardInput() {
    return 0;
}

int standardOutput() {
    return 1;
}

int standardError() {
    return 2;
}

bool isTerminal(int fd) {
    DWORD mode = 0;
    // _isatty also holds for other character devices; only a console has a console mode.
    return ::_isatty(fd) && ::GetConsoleMode(handleOf(fd), &mode);
}

long readSome(int fd, std::span<char> bytes) {
    const int n = ::_read(fd, bytes.data(),
                          static_cast<unsigned>(std::min<std::size_t>(bytes.size(), kLargestTransfer)));
    // A pipe whose writer has gone is the end of the input, as on POSIX.
    if (n < 0 && errno == EPIPE)
        return 0;
    return n;
}

int writeWhole(int fd, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const int n =
            ::_write(fd, bytes.data() + written,
                     static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, kLargestTransfer)));
        // A zero-byte write would loop forever, so it is reported as EIO.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeWholeAt(int fd, std::span<WritePiece> pieces, std::uint64_t offset) {
    const HANDLE handle = handleOf(fd);
    for (WritePiece& piece : pieces) {
        while (piece.size > 0) {
            OVERLAPPED overlapped = at(offset);
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(piece.size, kLargestTransfer));
            // Pieces are advanced in place, so after a failure the caller sees what is still
            // unwritten. The offset runs on across pieces, so they land back to back.
            if (!::WriteFile(handle, piece.data, count, &written, &overlapped))
                return lastErrorAsErrno();
            if (written == 0)
                return ENOSPC;
            piece.data = static_cast<const std::uint8_t*>(piece.data) + written;
            piece.size -= written;
            offset += written;
        }
    }
    return 0;
}

// A write to a pipe whose reader is gone fails already: Windows has no signal for it.
void ignoreBrokenPipes() {}

// The Windows heap keeps freed memory for the process by itself.
void keepFreedMemory(std::size_t) {}

// started and ended keep next() from searching twice or past the end. name holds the narrowed copy
// that Entry points into.
struct Folder::Listing {
    std::wstring pattern; // the folder's path and "\*"
    std::string path;     // the folder's path, to look names up in
    HANDLE find = INVALID_HANDLE_VALUE;
    bool started = false;
    bool ended = false;
    WIN32_FIND_DATAW data{};
    std::string name;
};

// find stays invalid until the first next() call.
void Folder::ListingClose::operator()(Listing* listing) const {
    if (listing->find != INVALID_HANDLE_VALUE)
        ::FindClose(listing->find);
    delete listing;
}

namespace {

std::string inFolder(const std::string& folder, const char* name) {
    if (folder.empty() || folder.ends_with('/') || folder.ends_with('\\'))
        return folder + name;
    return folder + '\\' + name;
}

} // namespace

Folder Folder::open(const std::string& path, Links links) {
    Folder folder;
    Handle handle = openToLookAt(path, links);
    if (!handle)
        return folder;
    const std::optional<FileStatus> status = statusOfHandle(handle.get());
    if (!status || status->kind != FileKind::Folder) {
        // A link that was not followed reports ELOOP; anything else that is not a folder reports
        // ENOTDIR.
        errno = status && status->kind == FileKind::Link ? ELOOP : ENOTDIR;
        return folder;
    }
    // The handle stays held as the Folder's descriptor while the listing searches by pattern.
    folder.m_fd = FileDescriptor(descriptorOwning(std::move(handle), _O_RDONLY));
    auto listing = std::make_unique<Listing>();
    listing->pattern = widened(inFolder(path, "*"));
    listing->path = path;
    folder.m_listing.reset(listing.release());
    return folder;
}

Folder Folder::openForLookup(const std::string& path) {
    Folder folder = open(path, Links::Follow);
    return folder;
}

int Folder::descriptor() const {
    return m_fd.get();
}

// error becomes 0 at a clean end, including a folder with nothing to match. The entry's name stays
// valid only until the next call.
std::optional<Folder::Entry> Folder::next(int& error) {
    if (!m_listing || m_listing->ended)
        return std::nullopt;
    Listing& listing = *m_listing;
    bool found = false;
    if (!listing.started) {
        listing.started = true;
        listing.find = ::FindFirstFileExW(listing.pattern.c_str(), FindExInfoBasic, &listing.data,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        found = listing.find != INVALID_HANDLE_VALUE;
    } else {
        found = ::FindNextFileW(listing.find, &listing.data);
    }
    if (!found) {
        const DWORD last = ::GetLastError();
        listing.ended = true;
        error = last == ERROR_NO_MORE_FILES || last == ERROR_FILE_NOT_FOUND ? 0 : errnoFromWindows(last);
        return std::nullopt;
    }
    listing.name = narrowed(listing.data.cFileName);
    const DWORD attributes = listing.data.dwFileAttributes;
    // A reparse point may be a link to anything: looked up, it tells.
    const EntryType type = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? EntryType::Unknown
                           : attributes & FILE_ATTRIBUTE_DIRECTORY   ? EntryType::Folder
                                                                     : EntryType::Other;
    return Entry{listing.name.c_str(), type};
}

std::optional<FileStatus> Folder::statusOf(const char* name, Links links) const {
    if (!m_listing)
        return std::nullopt;
    // The name is joined to the path as given, not looked up relative to the held handle.
    return pellucine::statusOf(inFolder(m_listing->path, name), links);
}

std::optional<FileStatus> Folder::status() const {
    // Reads the folder's own handle, not its path.
    return statusOfHandle(handleOf(descriptor()));
}

} // namespace pellucine
