#include "tiff/LzwEncoder.h"

#include <algorithm>

namespace pellucine {

namespace {

constexpr unsigned kClearCode = 256;
constexpr unsigned kEndCode = 257;
constexpr unsigned kFirstCode = 258;
// TIFF writers clear the table when the next code would be 4094, and readers count on it.
constexpr unsigned kTableFull = 4094;
constexpr unsigned kMinWidth = 9;
constexpr unsigned kCodeBits = 12;
// About four slots per code the table can hold, so a lookup rarely probes twice.
constexpr unsigned kHashBits = 14;
constexpr std::uint32_t kHashMask = (1u << kHashBits) - 1;

// Packs codes most significant bit first.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : m_begin(out), m_out(out) {}

    void put(unsigned code, unsigned width) {
        m_bits = m_bits << width | code;
        m_count += width;
        if (m_count >= 32) {
            m_count -= 32;
            const auto word = static_cast<std::uint32_t>(m_bits >> m_count);
            m_out[0] = static_cast<std::uint8_t>(word >> 24);
            m_out[1] = static_cast<std::uint8_t>(word >> 16);
            m_out[2] = static_cast<std::uint8_t>(word >> 8);
            m_out[3] = static_cast<std::uint8_t>(word);
            m_out += 4;
        }
    }

    // Writes what is left, padded with zero bits to a whole byte; returns the bytes written in all.
    std::size_t finish() {
        while (m_count >= 8) {
            m_count -= 8;
            *m_out++ = static_cast<std::uint8_t>(m_bits >> m_count);
        }
        if (m_count > 0)
            *m_out++ = static_cast<std::uint8_t>(m_bits << (8 - m_count));
        m_count = 0;
        return static_cast<std::size_t>(m_out - m_begin);
    }

private:
    std::uint8_t* m_begin;
    std::uint8_t* m_out;
    std::uint64_t m_bits = 0; // the low m_count bits are still to be written
    unsigned m_count = 0;
};

std::uint32_t slotOf(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kHashBits);
}

} // namespace

LzwEncoder::LzwEncoder() : m_table(std::size_t{1} << kHashBits) {}

std::uint64_t LzwEncoder::bound(std::uint64_t size) {
    // Each code stands for at least one byte. Besides them come a ClearCode first and after every
    // (kTableFull - kFirstCode) codes, maybe one more before the end, and the EndOfInformation.
    const std::uint64_t codes = size + size / (kTableFull - kFirstCode) + 3;
    return (codes * kCodeBits + 7) / 8;
}

void LzwEncoder::clearTable() {
    std::fill(m_table.begin(), m_table.end(), 0u);
}

std::size_t LzwEncoder::encode(std::span<const std::uint8_t> in, std::uint8_t* out) {
    BitWriter bits(out);
    if (in.empty()) {
        bits.put(kEndCode, kMinWidth);
        return bits.finish();
    }
    clearTable();
    bits.put(kClearCode, kMinWidth);
    unsigned width = kMinWidth;
    unsigned nextCode = kFirstCode;
    // Each code written but the first adds an entry to a reader's table, one step behind ours; both widen
    // the codes when the next entry would need another bit, and both start afresh after a ClearCode.
    const auto countEntry = [&] {
        if (++nextCode == kTableFull) {
            bits.put(kClearCode, width);
            clearTable();
            nextCode = kFirstCode;
            width = kMinWidth;
        } else if (nextCode == 1u << width) {
            ++width;
        }
    };

    std::uint32_t prefix = in[0];
    std::uint32_t* const table = m_table.data();
    for (std::size_t i = 1; i < in.size(); ++i) {
        const std::uint32_t byte = in[i];
        const std::uint32_t key = prefix << 8 | byte;
        std::uint32_t slot = slotOf(key);
        std::uint32_t entry = table[slot];
        while (entry != 0 && entry >> kCodeBits != key) {
            slot = (slot + 1) & kHashMask;
            entry = table[slot];
        }
        if (entry != 0) {
            prefix = entry & ((1u << kCodeBits) - 1);
            continue;
        }
        bits.put(prefix, width);
        table[slot] = key << kCodeBits | nextCode;
        countEntry();
        prefix = byte;
    }
    bits.put(prefix, width);
    countEntry();
    bits.put(kEndCode, width);
    return bits.finish();
}

} // namespace pellucine
