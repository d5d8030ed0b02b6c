/*
 * Handles the standard streams on POSIX. Closed descriptors 0 to 2 are filled with /dev/null.
 * Standard input is spooled into an unnamed temporary file that can then be mapped read-only, and
 * such a file is copied to a stream in 1 MiB pieces. The temporary file is tried in $TMPDIR, then
 * in /tmp with O_TMPFILE, and then through memfd_create, each close-on-exec.
 */
#include "files/StandardStreams.h"

#include "files/ConvertError.h"
#include "files/StatusPosix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pellucine {

bool openMissingStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // Only a descriptor for which fcntl reports EBADF is treated as closed; any other answer
        // counts as open.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number, and the lower ones are open by now: open() gives `fd` itself.
        const int opened = ::open("/dev/null", O_RDWR);
        // A number other than fd is closed again and reported as EBADF; a failed open keeps open's
        // own errno.
        if (opened != fd) {
            if (opened >= 0) {
                FileDescriptor(opened).reset();
                errno = EBADF;
            }
            return false;
        }
    }
    return true;
}

namespace {

[[noreturn]] void failIo(const std::string& what, int error) {
    throw ConvertError(ErrorKind::Io, what + ": " + std::strerror(error));
}

// 1 << 20 bytes, so each piece is 1 MiB, both for reading standard input and for copying out.
constexpr std::size_t kCopyPiece = 1 << 20;

} // namespace

UnnamedFile UnnamedFile::create() {
    std::vector<std::string> folders;
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && *tmpdir)
        folders.emplace_back(tmpdir);
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        // O_TMPFILE makes a file with no name in that folder; if that fails, such as on a file
        // system without support for it, the next folder is tried.
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0)
            return UnnamedFile(fd);
    }
    // The last resort is a memory-backed file, whose name only labels it.
    const int fd = ::memfd_create("pellucine-convert", MFD_CLOEXEC);
    if (fd < 0)
        failIo("cannot create a temporary file", errno);
    return UnnamedFile(fd);
}

FileIdentity UnnamedFile::identity() const {
    struct stat st {};
    ::fstat(fd(), &st);
    return identityOf(st);
}

UnnamedFile readStandardInput() {
    UnnamedFile file = UnnamedFile::create();
    std::vector<char> piece(kCopyPiece);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, piece.data(), piece.size());
        if (n == 0)
            return file;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read standard input", errno);
        // Short and interrupted writes are retried until the whole piece is in the file.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w =
                ::write(file.fd(), piece.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno != EINTR)
                failIo("cannot hold standard input in a temporary file", errno);
            written += w < 0 ? 0 : w;
        }
    }
}

MappedFile::MappedFile(const UnnamedFile& file) {
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0)
        failIo("cannot read standard input", errno);
    // An empty file is not mapped: m_data stays null and bytes() is empty.
    m_size = static_cast<std::size_t>(st.st_size);
    if (m_size == 0)
        return;
    void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED)
        failIo("cannot read standard input", errno);
    m_data = static_cast<const std::uint8_t*>(data);
}

MappedFile::~MappedFile() {
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

void copyToStream(const UnnamedFile& file, std::ostream& out) {
    std::vector<char> piece(kCopyPiece);
    // pread keeps an offset of its own, so the file position that readStandardInput's writes left
    // at the end does not matter.
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(file.fd(), piece.data(), piece.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read the temporary file", errno);
        if (n == 0)
            break;
        out.write(piece.data(), n);
        offset += n;
    }
    out.flush();
    if (!out)
        failIo("cannot write to standard output", errno != 0 ? errno : EIO);
}

} // namespace pellucine
