#pragma once

// The converter's one seam over the operating system: what its rooms above files/ ask of it, in types of
// its own. SystemPosix.cpp is the POSIX file; a Windows file would sit beside it, and would lack what
// POSIX gives: a rename that refuses to replace on every file system, O_PATH-style lookups that need no
// permission on a folder, extended attributes (alternate data streams come nearest), owners and modes
// (its access lists stand for both), and signals (a console control handler stands for SIGINT).

#include "FileDescriptor.h"
#include "files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellucine {

// A modification time, to the nanosecond where the file system keeps it.
struct FileTime {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    auto operator<=>(const FileTime&) const = default;
};

enum class FileKind { Regular, Folder, Link, Other };

struct FileStatus {
    FileIdentity identity;
    FileKind kind = FileKind::Other;
    FileTime modified;
    std::uint64_t size = 0;
};

enum class Links { Follow, NoFollow };

// The file at `path`, or nothing (errno says why) when it can't be looked at.
std::optional<FileStatus> statusOf(const std::string& path, Links links);
std::optional<FileStatus> statusOf(const FileDescriptor& file);
// The path with every link followed and no "." or "..", or nothing.
std::optional<std::string> realPath(const std::string& path);

// A file opened to read, without waiting on a FIFO put there meanwhile; `links`: whether the path's last
// name may be a link followed.
FileDescriptor openToRead(const std::string& path, Links links);
// Bytes at `offset`, fewer at the end of the file; -1 on an error.
long readAt(int fd, std::span<std::uint8_t> bytes, std::uint64_t offset);
inline long readAt(const FileDescriptor& file, std::span<std::uint8_t> bytes, std::uint64_t offset) {
    return readAt(file.get(), bytes, offset);
}

// A command-line argument as Windows gives it to wmain, in UTF-16, as the converter's UTF-8 (a lone
// surrogate kept, as WTF-8 does). Windows only.
std::string argumentFromSystem(const wchar_t* argument);

// The standard streams' descriptors, which stay the process's own.
int standardInput();
int standardOutput();
int standardError();
bool isTerminal(int fd);

// Reads what is there, up to `bytes`, through interruptions: the count (0 at the end) or -1 with errno.
long readSome(int fd, std::span<char> bytes);
// Writes all of `bytes` through interruptions and short writes: 0, or the error (EIO where no byte went).
int writeWhole(int fd, std::string_view bytes);

// A piece of a gathered write.
struct WritePiece {
    const void* data;
    std::size_t size;
};
// Writes the pieces one after another from `offset`, through interruptions and short writes: 0, or the
// error (ENOSPC where a write made no progress). The pieces are used up as they are written.
int writeWholeAt(int fd, std::span<WritePiece> pieces, std::uint64_t offset);

// A write to a pipe whose reader is gone fails, rather than ending the process.
void ignoreBrokenPipes();
// Freed memory up to `bytes` is kept for the next file, not given back to the system at once.
void keepFreedMemory(std::size_t bytes);

// An open folder: its names, and files looked up by name in it. One that could not be opened is closed
// (errno says why).
class Folder {
public:
    enum class EntryType { Folder, Unknown, Other }; // Unknown: the listing doesn't say; look it up
    struct Entry {
        const char* name; // valid until the next call
        EntryType type;
    };

    // To list, without following a link as its last name unless told to.
    static Folder open(const std::string& path, Links links);
    // To look names up in only: follows links, and needs no permission on the folder itself.
    static Folder openForLookup(const std::string& path);

    explicit operator bool() const { return m_listing || m_fd; }
    // The next entry, "." and ".." among them, or nothing at the end; `error` is set when the listing broke
    // off.
    std::optional<Entry> next(int& error);
    std::optional<FileStatus> statusOf(const char* name, Links links) const;
    std::optional<FileStatus> status() const;

private:
    struct Listing;
    struct ListingClose {
        void operator()(Listing* listing) const;
    };
    int descriptor() const;

    FileDescriptor m_fd;                              // a folder opened for lookups only
    std::unique_ptr<Listing, ListingClose> m_listing; // a folder opened to list, which owns its descriptor
};

} // namespace pellucine
