#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pellucine {

// TIFF's LZW as every TIFF reader decodes it: codes of 9 to 12 bits, most significant bit first; ClearCode
// (256) first and whenever the table fills, EndOfInformation (257) last; and each wider code width starting
// one table entry early, the change TIFF makes where GIF does not.
class LzwEncoder {
public:
    LzwEncoder();

    // The most bytes encode() writes for `size` bytes.
    static std::uint64_t bound(std::uint64_t size);
    // Encodes `in` into `out`, which holds at least bound(in.size()) bytes; returns the bytes written.
    std::size_t encode(std::span<const std::uint8_t> in, std::uint8_t* out);

private:
    void clearTable();

    // Open addressing over (prefix code, byte) pairs: the pair in the upper 20 bits, its code in the lower
    // 12, and 0 for a free slot (no code below 258 is ever stored).
    std::vector<std::uint32_t> m_table;
};

} // namespace pellucine
