/*
 * Implements the system seam on POSIX. Thin wrappers over stat, open, pread, read and write turn
 * results into FileStatus values and errno codes, retrying on EINTR. A Folder holds either a DIR
 * listing, which owns its descriptor, or an O_PATH descriptor for lookups; next, statusOf and
 * status work on descriptor(), whichever form is held.
 */
#include "System.h"

#include "StatusPosix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <sys/uio.h>
#include <unistd.h>

namespace pellucine {

int FileDescriptor::close() {
    const int fd = std::exchange(m_fd, -1);
    // m_fd is -1 afterwards whatever close() returns, and a descriptor that was already closed
    // counts as success.
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

std::optional<FileStatus> statusOf(const std::string& path, Links links) {
    struct stat st {};
    const int result = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0)
        return std::nullopt;
    return statusFrom(st);
}

std::optional<FileStatus> statusOf(const FileDescriptor& file) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0)
        return std::nullopt;
    return statusFrom(st);
}

std::optional<std::string> realPath(const std::string& path) {
    // realpath with a null buffer allocates the result, and unique_ptr hands it back to free.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return std::nullopt;
    return std::string(real.get());
}

FileDescriptor openToRead(const std::string& path, Links links) {
    return FileDescriptor(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::Follow ? 0 : O_NOFOLLOW)));
}

long readAt(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset) {
    return ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

int standardInput() {
    return STDIN_FILENO;
}

int standardOutput() {
    return STDOUT_FILENO;
}

int standardError() {
    return STDERR_FILENO;
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

long readSome(int fd, std::span<char> bytes) {
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

int writeWhole(int fd, std::string_view bytes) {
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as EIO, so the loop cannot spin.
        if (n <= 0)
            return n < 0 ? errno : EIO;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

int writeWholeAt(int fd, std::span<WritePiece> pieces, std::uint64_t offset) {
    static_assert(sizeof(WritePiece) == sizeof(iovec) && alignof(WritePiece) == alignof(iovec));
    std::size_t count = pieces.size();
    WritePiece* piece = pieces.data();
    while (count > 0) {
        // At most four pieces go to one pwritev call; the rest wait for the next turn of the loop.
        iovec vectors[4];
        const std::size_t batch = std::min(count, std::size(vectors));
        for (std::size_t i = 0; i < batch; ++i)
            vectors[i] = {const_cast<void*>(piece[i].data), piece[i].size};
        const ssize_t n = ::pwritev(fd, vectors, static_cast<int>(batch), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        offset += static_cast<std::uint64_t>(n);
        // Moves the pieces past the n bytes written: with pieces of 3 and 5 bytes and n = 4, the
        // first is used up and the second advances by 1, leaving 4.
        for (auto done = static_cast<std::size_t>(n); count > 0 && done > 0;) {
            const std::size_t step = std::min(done, piece->size);
            piece->data = static_cast<const std::uint8_t*>(piece->data) + step;
            piece->size -= step;
            done -= step;
            if (piece->size == 0) {
                ++piece;
                --count;
            }
        }
        // Skips pieces left empty, so each later batch starts at a piece with bytes in it.
        while (count > 0 && piece->size == 0) {
            ++piece;
            --count;
        }
    }
    return 0;
}

void ignoreBrokenPipes() {
    ::signal(SIGPIPE, SIG_IGN);
}

void keepFreedMemory(std::size_t bytes) {
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(bytes));
}

struct Folder::Listing {
    DIR* dir;
};

// closedir() closes the descriptor the listing was made from.
void Folder::ListingClose::operator()(Listing* listing) const {
    ::closedir(listing->dir);
    delete listing;
}

Folder Folder::open(const std::string& path, Links links) {
    Folder folder;
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::Follow ? 0 : O_NOFOLLOW)));
    if (!fd)
        return folder;
    // fdopendir takes over the descriptor on success, so fd gives it up; on failure fd closes it
    // and the Folder stays closed.
    if (DIR* dir = ::fdopendir(fd.get())) {
        fd.release();
        folder.m_listing.reset(new Listing{dir});
    }
    return folder;
}

Folder Folder::openForLookup(const std::string& path) {
    Folder folder;
    // An O_PATH descriptor serves fstat and fstatat but not readdir, so next() on such a Folder
    // returns nothing.
    folder.m_fd = FileDescriptor(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder;
}

int Folder::descriptor() const {
    return m_listing ? ::dirfd(m_listing->dir) : m_fd.get();
}

std::optional<Folder::Entry> Folder::next(int& error) {
    // readdir returns null both at the end and on an error, and only a changed errno tells them
    // apart.
    errno = 0;
    const dirent* entry = m_listing ? ::readdir(m_listing->dir) : nullptr;
    if (!entry) {
        error = errno;
        return std::nullopt;
    }
    // Some file systems leave d_type as DT_UNKNOWN, and the caller must then look the name up;
    // links and every other type come out as Other.
    const EntryType type = entry->d_type == DT_DIR       ? EntryType::Folder
                           : entry->d_type == DT_UNKNOWN ? EntryType::Unknown
                                                         : EntryType::Other;
    return Entry{entry->d_name, type};
}

std::optional<FileStatus> Folder::statusOf(const char* name, Links links) const {
    struct stat st {};
    // The name is resolved against the open folder, not the working directory.
    if (::fstatat(descriptor(), name, &st, links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return statusFrom(st);
}

std::optional<FileStatus> Folder::status() const {
    struct stat st {};
    if (::fstat(descriptor(), &st) != 0)
        return std::nullopt;
    return statusFrom(st);
}

} // namespace pellucine
