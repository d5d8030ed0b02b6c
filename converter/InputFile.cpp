#include "InputFile.h"

#include "ConvertError.h"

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
    for (iovec* next = skipFilled(begin, end, 0); next != end;) {
        const ssize_t n = ::preadv(fd, next, static_cast<int>(end - next), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read input", errno);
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

} // namespace

// Opening a device can do things of its own, and opening a FIFO waits for a writer: the name is checked
// before it is opened, and the file opened (without waiting) is checked again in case the name changed.
InputFile InputFile::open(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        failIo("cannot open input", errno);
    refuseIrregular(st);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        failIo("cannot open input", errno);
    InputFile file(fd);
    if (::fstat(fd, &st) != 0)
        failIo("cannot read input", errno);
    refuseIrregular(st);
    file.m_size = static_cast<std::uint64_t>(st.st_size);
    file.m_identity = FileIdentity::of(st);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)),
      m_identity(other.m_identity) {}

InputFile::~InputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

const std::uint8_t* InputFile::read(std::uint64_t offset, std::size_t count,
                                    std::vector<std::uint8_t>& scratch) {
    if (scratch.size() < count)
        scratch.resize(count);
    iovec piece{scratch.data(), count};
    readFully(m_fd, &piece, &piece + 1, offset);
    return scratch.data();
}

void InputFile::readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    std::array<iovec, 1024> batch; // IOV_MAX on Linux
    for (std::size_t done = 0; done < pieces.size();) {
        const std::size_t count = std::min(batch.size(), pieces.size() - done);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            batch[i] = {pieces[done + i].data(), pieces[done + i].size()};
            bytes += pieces[done + i].size();
        }
        readFully(m_fd, batch.data(), batch.data() + count, offset);
        offset += bytes;
        done += count;
    }
}

} // namespace pellucine
