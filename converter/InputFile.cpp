#include "InputFile.h"

#include "ConvertError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pellucine {

namespace {

// Below this size reading is as cheap as mapping; above it, mapping spares a copy of the whole file.
constexpr std::size_t kMapThreshold = std::size_t{1} << 20;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void failIo(const char* what, int error) {
    throw ConvertError(ErrorKind::Io, std::string(what) + ": " + std::strerror(error));
}

void readAll(int fd, std::vector<std::uint8_t>& buffer, std::size_t expected) {
    buffer.resize(expected > 0 ? expected : 64 * 1024);
    std::size_t filled = 0;
    for (;;) {
        if (filled == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failIo("cannot read input", errno);
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
}

} // namespace

InputFile InputFile::open(const std::string& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        failIo("cannot open input", errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failIo("cannot read input", errno);
    if (S_ISDIR(st.st_mode))
        throw ConvertError(ErrorKind::Io, "input is a folder, not a file");

    InputFile file;
    const auto size = static_cast<std::size_t>(st.st_size);
    if (S_ISREG(st.st_mode) && size >= kMapThreshold) {
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
        if (mapping != MAP_FAILED) {
            file.m_mapping = mapping;
            file.m_mappingSize = size;
            file.m_bytes = {static_cast<const std::uint8_t*>(mapping), size};
            return file;
        }
    }
    // One spare byte lets a regular file's end show up without growing the buffer.
    readAll(fd.get(), file.m_buffer, S_ISREG(st.st_mode) ? size + 1 : 0);
    file.m_bytes = file.m_buffer;
    return file;
}

InputFile::InputFile(InputFile&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, {})), m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_mappingSize(std::exchange(other.m_mappingSize, 0)), m_buffer(std::move(other.m_buffer)) {
    if (!m_mapping)
        m_bytes = m_buffer;
}

InputFile::~InputFile() {
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
}

} // namespace pellucine
