/*
 * Compresses strips of whole rows the way TIFF stores each method's strips. makeStripCodec picks
 * the StripCodec subclass for LZW, Deflate, PackBits or Zstd, and encodedBound gives the output
 * size a caller must provide before encode(). Each codec object keeps its method's working state
 * (the LZW table, the libdeflate compressor or the zstd context) and reuses it for every strip.
 * differenceRows applies TIFF's horizontal predictor into another buffer.
 */
#include "tiff/StripCodec.h"

#include "files/ConvertError.h"
#include "tiff/LzwEncoder.h"

#include <libdeflate.h>
#include <zstd.h>

#include <algorithm>
#include <new>
#include <string>

namespace pellucine {

namespace {

// TIFF packs each row on its own. A run of 3 to 128 equal bytes becomes a count byte (1 - n) and the
// byte; 1 to 128 other bytes are copied after a count byte (n - 1). Runs of two stay in the copied
// bytes, so no row grows beyond one count byte per 128 bytes.
constexpr std::size_t kPackBitsMaxPacket = 128;

// literalCount points at the count byte of the open literal packet, or is null when none is open.
// Example: the row A A A A B becomes 0xFD A (1 - 4 = -3), then 0x00 B, which is four bytes.
std::size_t packBitsRow(const std::uint8_t* row, std::size_t size, std::uint8_t* out) {
    std::uint8_t* o = out;
    std::uint8_t* literalCount = nullptr;
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        while (i + run < size && run < kPackBitsMaxPacket && row[i + run] == row[i])
            ++run;
        // A run of three or more ends any open literal packet, so later literals start a fresh
        // count byte.
        if (run >= 3) {
            literalCount = nullptr;
            *o++ = static_cast<std::uint8_t>(1 - static_cast<int>(run));
            *o++ = row[i];
            i += run;
            continue;
        }
        // The count byte starts at 0xFF so the increment below makes it 0 for one byte.
        if (!literalCount) {
            literalCount = o++;
            *literalCount = 0xFF; // becomes 0 with the first byte
        }
        ++*literalCount;
        *o++ = row[i++];
        // At 127 the packet holds 128 bytes, so the next literal opens a new one.
        if (*literalCount == kPackBitsMaxPacket - 1)
            literalCount = nullptr;
    }
    return static_cast<std::size_t>(o - out);
}

class PackBitsCodec final : public StripCodec {
public:
    explicit PackBitsCodec(std::size_t rowBytes) : m_rowBytes(rowBytes) {}

    std::size_t encode(std::span<const std::uint8_t> samples, std::uint8_t* out) override {
        std::size_t written = 0;
        // Rows are packed one by one so no packet crosses a row. A last row shorter than
        // m_rowBytes is packed as it is.
        for (std::size_t row = 0; row < samples.size(); row += m_rowBytes)
            written +=
                packBitsRow(samples.data() + row, std::min(m_rowBytes, samples.size() - row), out + written);
        return written;
    }

private:
    std::size_t m_rowBytes;
};

class LzwCodec final : public StripCodec {
public:
    std::size_t encode(std::span<const std::uint8_t> samples, std::uint8_t* out) override {
        return m_encoder.encode(samples, out);
    }

private:
    LzwEncoder m_encoder;
};

[[noreturn]] void failCodec(const std::string& reason) {
    throw ConvertError(ErrorKind::Io, "cannot compress a strip: " + reason);
}

// TIFF's Deflate strips are zlib streams: a two-byte header, the deflate data and an Adler-32 checksum.
class DeflateCodec final : public StripCodec {
public:
    // A null compressor is reported as bad_alloc.
    explicit DeflateCodec(int level) : m_compressor(libdeflate_alloc_compressor(level)) {
        if (!m_compressor)
            throw std::bad_alloc();
    }

    std::size_t encode(std::span<const std::uint8_t> samples, std::uint8_t* out) override {
        // The capacity passed is the same bound encodedBound gives for Deflate. A result of 0
        // means the output did not fit.
        const std::size_t written =
            libdeflate_zlib_compress(m_compressor.get(), samples.data(), samples.size(), out,
                                     libdeflate_zlib_compress_bound(nullptr, samples.size()));
        if (written == 0)
            failCodec("the data outgrew its bound");
        return written;
    }

private:
    struct Free {
        void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
    };
    std::unique_ptr<libdeflate_compressor, Free> m_compressor;
};

class ZstdCodec final : public StripCodec {
public:
    explicit ZstdCodec(int level) : m_context(ZSTD_createCCtx()), m_level(level) {
        if (!m_context)
            throw std::bad_alloc();
    }

    std::size_t encode(std::span<const std::uint8_t> samples, std::uint8_t* out) override {
        // ZSTD_compressBound matches encodedBound's Zstd case.
        const std::size_t written =
            ZSTD_compressCCtx(m_context.get(), out, ZSTD_compressBound(samples.size()), samples.data(),
                              samples.size(), m_level);
        if (ZSTD_isError(written))
            failCodec(ZSTD_getErrorName(written));
        return written;
    }

private:
    struct Free {
        void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    };
    std::unique_ptr<ZSTD_CCtx, Free> m_context;
    int m_level;
};

} // namespace

std::uint64_t encodedBound(Compression compression, std::uint64_t bytes, std::size_t rowBytes) {
    switch (compression) {
    case Compression::None:
        return bytes;
    case Compression::Lzw:
        return LzwEncoder::bound(bytes);
    case Compression::Deflate:
        return libdeflate_zlib_compress_bound(nullptr, bytes);
    case Compression::PackBits: {
        // Every row may add one count byte per 128 bytes. Example: 1000 bytes at 300 per row gives
        // 4 rows × 3 = 12, so the bound is 1012. A rowBytes of 0 gives no rows.
        const std::uint64_t rows = rowBytes == 0 ? 0 : (bytes + rowBytes - 1) / rowBytes;
        return bytes + rows * ((rowBytes + kPackBitsMaxPacket - 1) / kPackBitsMaxPacket);
    }
    case Compression::Zstd:
        return ZSTD_compressBound(bytes);
    }
    return bytes;
}

std::unique_ptr<StripCodec> makeStripCodec(Compression compression, int level, std::size_t rowBytes) {
    switch (compression) {
    case Compression::Lzw:
        return std::make_unique<LzwCodec>();
    case Compression::Deflate:
        return std::make_unique<DeflateCodec>(level);
    case Compression::PackBits:
        return std::make_unique<PackBitsCodec>(rowBytes);
    case Compression::Zstd:
        return std::make_unique<ZstdCodec>(level);
    case Compression::None:
        break;
    }
    // Uncompressed strips need no codec, so None is refused.
    throw std::invalid_argument("makeStripCodec: no codec for uncompressed strips");
}

void differenceRows(std::span<const std::uint8_t> samples, std::size_t rowBytes, unsigned samplesPerPixel,
                    std::uint8_t* out) {
    // Each difference reads the untouched input, so out must not overlap samples. Example with 3
    // samples per pixel: 10 20 30 15 25 35 becomes 10 20 30 5 5 5.
    for (std::size_t start = 0; start < samples.size(); start += rowBytes) {
        const std::uint8_t* in = samples.data() + start;
        std::uint8_t* o = out + start;
        const std::size_t size = std::min(rowBytes, samples.size() - start);
        // A row shorter than one pixel is copied whole.
        const std::size_t first = std::min<std::size_t>(samplesPerPixel, size);
        std::copy_n(in, first, o);
        // The subtraction wraps modulo 256, so 5 - 250 stores 11.
        for (std::size_t i = first; i < size; ++i)
            o[i] = static_cast<std::uint8_t>(in[i] - in[i - samplesPerPixel]);
    }
}

} // namespace pellucine
