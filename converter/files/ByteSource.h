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

// Reads through a source front to back in large pieces, for passes over data of any size. The pieces are
// read into `scratch`, which the window uses as its own while it reads.
class ByteWindow {
public:
    ByteWindow() = default;
    ByteWindow(ByteSource& source, std::uint64_t end, std::vector<std::uint8_t>& scratch)
        : m_source(&source), m_end(end), m_scratch(&scratch) {}

    // `count` bytes at `pos`, or nullptr when they run past the end.
    const std::uint8_t* at(std::uint64_t pos, std::size_t count) {
        if (pos >= m_begin && pos - m_begin <= m_length && m_length - (pos - m_begin) >= count)
            return m_data + (pos - m_begin);
        if (!m_source || pos > m_end || m_end - pos < count)
            return nullptr;
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, kChunk), m_end - pos));
        m_data = m_source->read(pos, length, *m_scratch);
        m_begin = pos;
        m_length = length;
        return m_data;
    }
    // How many bytes from `pos` on lie in the window; after a successful at(pos, ...) at least that many.
    std::size_t remaining(std::uint64_t pos) const {
        return m_length - static_cast<std::size_t>(pos - m_begin);
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 18;

    ByteSource* m_source = nullptr;
    std::uint64_t m_end = 0;
    std::vector<std::uint8_t>* m_scratch = nullptr;
    const std::uint8_t* m_data = nullptr;
    std::uint64_t m_begin = 0;
    std::size_t m_length = 0;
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
