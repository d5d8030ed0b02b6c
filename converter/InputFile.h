#pragma once

#include "ByteSource.h"
#include "FileIdentity.h"

#include <string>
#include <vector>

namespace pellucine {

// A regular file read piece by piece with pread. Throws ConvertError (kind Io).
class InputFile final : public ByteSource {
public:
    // Refuses anything but a regular file before reading a byte of it, and never blocks in open.
    static InputFile open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    InputFile(const InputFile&) = delete;
    ~InputFile() override;

    std::uint64_t size() const override { return m_size; }
    const FileIdentity& identity() const { return m_identity; }
    const std::uint8_t* read(std::uint64_t offset, std::size_t count,
                             std::vector<std::uint8_t>& scratch) override;
    // One preadv for many pieces: rows land where they belong without a copy.
    void readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override;

private:
    explicit InputFile(int fd) : m_fd(fd) {}

    int m_fd = -1;
    std::uint64_t m_size = 0;
    FileIdentity m_identity;
};

} // namespace pellucine
