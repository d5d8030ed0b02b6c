/*
 * Opens input files for conversion on POSIX and reads byte ranges at given offsets without using
 * the descriptor's file position. InputFolder caches one descriptor for a folder and reuses it
 * while the path and expected identity stay the same. The planned InputFile::open looks the name
 * up relative to that descriptor and checks the file's identity both before and after opening.
 * Reads go through readFully, which uses preadv and carries on through EINTR and short reads. The
 * failures found here are thrown as ConvertError of kind Io.
 */
#include "files/InputFile.h"

#include "files/ConvertError.h"
#include "files/PathNames.h"
#include "files/StatusPosix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace pellucine {

namespace {

[[noreturn]] void failIo(const char* what, int error) {
    throw ConvertError(ErrorKind::Io, std::string(what) + ": " + std::strerror(error));
}

// Moves past `count` bytes of the pieces from `next` on; returns the first piece not yet full, or `end`.
iovec* skipFilled(iovec* next, iovec* end, std::size_t count) {
    // Example: pieces of 4 and 6 bytes with count 7 drop the first piece (count becomes 3) and
    // shrink the second to its last 3 bytes; empty pieces are always passed over.
    for (; next != end && count >= next->iov_len; ++next)
        count -= next->iov_len;
    if (next != end) {
        next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + count;
        next->iov_len -= count;
    }
    return next;
}

// Fills the pieces [begin, end) from `offset` on, through interruptions and short reads.
void readFully(int fd, iovec* begin, iovec* end, std::uint64_t offset) {
    // Skipping zero bytes first steps past leading empty pieces, so preadv is never given only
    // empty ones, whose 0 would be taken for a shrunken file.
    for (iovec* next = skipFilled(begin, end, 0); next != end;) {
        // The offset is passed on every call and advanced by hand, so the descriptor's own
        // position is never used or changed.
        const ssize_t n = ::preadv(fd, next, static_cast<int>(end - next), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read input", errno);
        // A zero with bytes still wanted means the file ends before the size recorded when it was
        // opened.
        if (n == 0)
            throw ConvertError(ErrorKind::Io, "input file shrank while being read");
        offset += static_cast<std::uint64_t>(n);
        next = skipFilled(next, end, static_cast<std::size_t>(n));
    }
}

void refuseIrregular(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        throw ConvertError(ErrorKind::Io, "input is a folder, not a file");
    if (!S_ISREG(st.st_mode))
        throw ConvertError(ErrorKind::Io, "input is not a regular file");
}

[[noreturn]] void failChanged(const std::string& what) {
    throw ConvertError(ErrorKind::Io, "not converted: " + what + " since the batch looked at it");
}

// O_NONBLOCK keeps a FIFO's open from waiting for a writer, and O_NOCTTY keeps a terminal from
// becoming the controlling one.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

} // namespace

int InputFolder::open(const std::string& path, const FileIdentity& expected) {
    // Files in the same folder reuse the held descriptor instead of reopening it.
    if (m_fd && m_path == path && m_identity == expected)
        return m_fd.get();
    // Closing first means a failed open leaves nothing cached, so the next call tries again.
    m_fd.reset();
    // O_PATH: a folder that may be searched but not listed will do, as it did for the plan.
    FileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        failIo("cannot open input", errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failIo("cannot open input", errno);
    if (identityOf(st) != expected)
        failChanged("its folder was replaced");
    m_fd = std::move(fd);
    m_path = path;
    m_identity = expected;
    return m_fd.get();
}

// Opening a device can do things of its own, and opening a FIFO waits for a writer: the name is checked
// before it is opened, and the file opened (without waiting) is checked again in case the name changed.
InputFile InputFile::open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        failIo("cannot open input", errno);
    refuseIrregular(st);
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0)
        failIo("cannot open input", errno);
    InputFile file(fd);
    if (::fstat(fd, &st) != 0)
        failIo("cannot read input", errno);
    refuseIrregular(st);
    file.m_size = static_cast<std::uint64_t>(st.st_size);
    file.m_identity = identityOf(st);
    return file;
}

InputFile InputFile::open(const std::string& path, const PlannedInput& planned, InputFolder& folder) {
    // The name is then looked up under this descriptor, so a folder renamed after it was checked
    // can't redirect the lookup.
    const int folderFd = folder.open(folderOf(path), planned.folder);
    const std::string name = nameOf(path);
    const int noFollow = planned.throughLink ? 0 : AT_SYMLINK_NOFOLLOW;
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, noFollow) != 0)
        failIo("cannot open input", errno);
    // Only possible without following links, when the name has become a link since the plan.
    if (S_ISLNK(st.st_mode))
        failChanged("it was replaced by a symbolic link");
    if (identityOf(st) != planned.file)
        failChanged("it was replaced by another file");
    refuseIrregular(st);
    // O_NOFOLLOW makes openat fail with ELOOP when the name became a link after fstatat.
    const int fd = ::openat(folderFd, name.c_str(), kOpenFlags | (planned.throughLink ? 0 : O_NOFOLLOW));
    if (fd < 0 && errno == ELOOP)
        failChanged("it was replaced by a symbolic link");
    if (fd < 0)
        failIo("cannot open input", errno);
    InputFile file(fd);
    if (::fstat(fd, &st) != 0)
        failIo("cannot read input", errno);
    // Checked again because the name could have been replaced between fstatat and openat.
    if (identityOf(st) != planned.file)
        failChanged("it was replaced by another file");
    file.m_size = static_cast<std::uint64_t>(st.st_size);
    file.m_identity = planned.file;
    return file;
}

const std::uint8_t* InputFile::read(std::uint64_t offset, std::size_t count,
                                    std::vector<std::uint8_t>& scratch) {
    // The buffer only grows, so the returned pointer stays valid until scratch is resized.
    if (scratch.size() < count)
        scratch.resize(count);
    iovec piece{scratch.data(), count};
    readFully(m_fd.get(), &piece, &piece + 1, offset);
    return scratch.data();
}

void InputFile::readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    // Larger spans go in rounds: 2500 pieces are read as 1024, 1024 and 452.
    std::array<iovec, 1024> batch; // IOV_MAX on Linux
    for (std::size_t done = 0; done < pieces.size();) {
        const std::size_t count = std::min(batch.size(), pieces.size() - done);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            batch[i] = {pieces[done + i].data(), pieces[done + i].size()};
            bytes += pieces[done + i].size();
        }
        readFully(m_fd.get(), batch.data(), batch.data() + count, offset);
        // readFully advances only its own copy of the offset, so the batch's total is added here.
        offset += bytes;
        done += count;
    }
}

} // namespace pellucine
