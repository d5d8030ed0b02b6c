// libFuzzer target for the TGA reader: parse, then decode every row as the TIFF writer would.

#include "files/ByteSource.h"
#include "files/ConvertError.h"
#include "tga/TgaImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Hands out copies as a file read does, each in a buffer of exactly the size asked for, so the
// sanitizer sees any read past what the reader requested.
class CopyingSource final : public pellucine::ByteSource {
public:
    CopyingSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    const std::uint8_t* read(std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>&) override {
        m_copy = std::make_unique<std::uint8_t[]>(count);
        std::memcpy(m_copy.get(), m_data + offset, count);
        return m_copy.get();
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::unique_ptr<std::uint8_t[]> m_copy;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellucine;
    CopyingSource source(data, size);
    try {
        // Run-length data can expand 64-fold; the limit keeps single inputs fast, not safe.
        TgaImage image = TgaImage::parse(source, ReadLimits{.maxPixels = std::uint64_t{1} << 24});
        const RasterInfo& info = image.info();
        constexpr std::uint32_t kRowsAtOnce = 7;
        std::vector<std::uint8_t> rows(rowBytes(info) * kRowsAtOnce);
        // In the order the writer asks for rows, then, for small images, in the other order too.
        const bool bottomUp = image.prefersBottomUp();
        for (int pass = 0; pass < (info.height <= 64 ? 2 : 1); ++pass) {
            for (std::uint32_t done = 0; done < info.height; done += kRowsAtOnce) {
                const std::uint32_t count = std::min(kRowsAtOnce, info.height - done);
                const bool fromBottom = bottomUp != (pass == 1);
                image.readRows(fromBottom ? info.height - done - count : done, count, rows.data());
            }
        }
    } catch (const ConvertError&) {
        // Refusing bad input is the expected outcome; only crashes, leaks and hangs are findings.
    }
    return 0;
}
