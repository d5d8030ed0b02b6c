#pragma once

#include <utility>

namespace pellucine {

// An open file's descriptor, closed when its owner goes. The one owner of every descriptor the converter
// opens, but the temporary files' own, which a signal handler must be able to read (TemporaryFile).
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Gives the descriptor up to a caller that closes it itself.
    int release() { return std::exchange(m_fd, -1); }
    // Closes it now: 0, or the error closing it reported (a write that failed late, on NFS).
    int close();
    void reset() { static_cast<void>(close()); }

private:
    int m_fd = -1;
};

} // namespace pellucine
