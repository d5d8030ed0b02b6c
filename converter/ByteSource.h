#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellucine {

// Random access to the bytes of an input. The reader asks for the pieces it needs, so a large file is
// never held in memory whole: touching fresh memory costs more than reading into memory already in use.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The `count` bytes at `offset`, which lie within size(). The pointer may point into `scratch`
    // and stays valid until `scratch` is used again. Throws ConvertError when the bytes can't be read.
    virtual const std::uint8_t* read(std::uint64_t offset, std::size_t count,
                                     std::vector<std::uint8_t>& scratch) = 0;
    // Consecutive pieces of the source from `offset` on, each copied into its own destination.
    virtual void readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) {
        std::vector<std::uint8_t> scratch;
        for (const std::span<std::uint8_t> piece : pieces) {
            std::copy_n(read(offset, piece.size(), scratch), piece.size(), piece.data());
            offset += piece.size();
        }
    }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::uint64_t size() const override { return m_bytes.size(); }
    const std::uint8_t* read(std::uint64_t offset, std::size_t, std::vector<std::uint8_t>&) override {
        return m_bytes.data() + offset;
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

} // namespace pellucine
