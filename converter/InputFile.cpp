#include "InputFile.h"

#include "ConvertError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pellucine {

namespace {

[[noreturn]] void failIo(const char* what, int error) {
    throw ConvertError(ErrorKind::Io, std::string(what) + ": " + std::strerror(error));
}

} // namespace

InputFile InputFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failIo("cannot open input", errno);
    InputFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        failIo("cannot read input", errno);
    if (S_ISDIR(st.st_mode))
        throw ConvertError(ErrorKind::Io, "input is a folder, not a file");
    if (!S_ISREG(st.st_mode))
        throw ConvertError(ErrorKind::Io, "input is not a regular file");
    file.m_size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)),
      m_iovecs(std::move(other.m_iovecs)) {}

InputFile::~InputFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

const std::uint8_t* InputFile::read(std::uint64_t offset, std::size_t count,
                                    std::vector<std::uint8_t>& scratch) {
    if (scratch.size() < count)
        scratch.resize(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t n =
            ::pread(m_fd, scratch.data() + filled, count - filled, static_cast<off_t>(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read input", errno);
        if (n == 0)
            throw ConvertError(ErrorKind::Io, "input file shrank while being read");
        filled += static_cast<std::size_t>(n);
    }
    return scratch.data();
}

void InputFile::readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
    constexpr std::size_t kBatch = 1024; // IOV_MAX on Linux
    for (std::size_t done = 0; done < pieces.size();) {
        const std::size_t batch = std::min(kBatch, pieces.size() - done);
        m_iovecs.resize(batch);
        for (std::size_t i = 0; i < batch; ++i)
            m_iovecs[i] = {pieces[done + i].data(), pieces[done + i].size()};
        iovec* next = m_iovecs.data();
        std::size_t left = batch;
        while (left > 0) {
            const ssize_t n = ::preadv(m_fd, next, static_cast<int>(left), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failIo("cannot read input", errno);
            if (n == 0)
                throw ConvertError(ErrorKind::Io, "input file shrank while being read");
            offset += static_cast<std::uint64_t>(n);
            // A short read leaves the rest of the pieces for another call.
            for (std::size_t got = static_cast<std::size_t>(n); got > 0;) {
                const std::size_t step = std::min(got, next->iov_len);
                next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + step;
                next->iov_len -= step;
                got -= step;
                if (next->iov_len == 0) {
                    ++next;
                    --left;
                }
            }
        }
        done += batch;
    }
}

} // namespace pellucine
