#include "InputFile.h"

#include "ConvertError.h"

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
    : m_fd(std::exchange(other.m_fd, -1)), m_size(std::exchange(other.m_size, 0)) {}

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

} // namespace pellucine
