#pragma once

#include "files/ByteSource.h"
#include "tga/AlphaPolicy.h"
#include "tga/Raster.h"
#include "tga/TgaFormat.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pellucine {

// Limits kept apart from what the format forbids: a caller may refuse images it considers too big.
struct ReadLimits {
    std::uint64_t maxPixels = std::numeric_limits<std::uint64_t>::max();
};

TgaHeader readTgaHeader(const std::uint8_t* bytes); // the first 18 bytes of a file
// Pure check of the header fields alone; throws ConvertError for anything this reader can't decode.
void checkTgaHeader(const TgaHeader& header, const ReadLimits& limits);

// A TGA image decoded row by row on demand, reading from its source only the bytes those rows need.
// parse() validates everything it can before any pixel is produced: the header, and the sizes of the
// image ID, the colour map and the pixel data against the file. Run-length packets are checked as the
// rows that hold them are decoded. The source must outlive the object.
class TgaImage final : public RowSource {
public:
    // Where a scanline's run-length data resumes: mid-packet when a packet crosses scanlines.
    struct RleCursor {
        std::size_t pos = 0;       // next packet header, or the current packet's next pixel
        std::uint32_t pending = 0; // pixels left in the current packet
        bool run = false;
    };

    // The memory an image is decoded in. Kept by the caller and handed to the next parse(), it is used
    // again as it is, grown to the largest image before; so a batch takes no fresh memory for each file.
    struct Buffers {
        std::vector<std::uint8_t> read;     // bytes read from the source
        std::vector<std::uint8_t> stream;   // run-length data, read front to back
        std::vector<std::uint8_t> row;      // one unpacked scanline, when it can't be unpacked in place
        std::vector<std::uint8_t> alphaRow; // one converted row with its alpha, before it is flattened
        std::vector<RleCursor> rowStarts;
        std::vector<std::span<std::uint8_t>> pieces;
    };

    // `buffers` must outlive the image; without them the image has its own. `alpha`: what becomes of the
    // alpha channel, when the image has one.
    static TgaImage parse(ByteSource& source, const ReadLimits& limits = {}, Buffers* buffers = nullptr,
                          const AlphaRequest& alpha = {});

    const RasterInfo& info() const override { return m_info; }
    bool prefersBottomUp() const override { return m_rle && !m_topDown; }
    void readRows(std::uint32_t first, std::uint32_t count, std::uint8_t* dst) override;

    enum class Source { Grey8, GreyAlpha16, Rgb16, Bgr24, Bgra32, Index8, Index16 };

private:
    // Output rows [first, first + count), which are the file's scanlines [lowFileRow, lowFileRow + count).
    struct RowRequest {
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t lowFileRow;
        std::uint8_t* dst;
    };

    TgaImage() = default;

    // The steps of parse(), in file order.
    std::string readImageId();
    std::uint64_t readColourMap(std::uint64_t mapBegin); // returns where the pixels begin
    void parseColourMap(const std::uint8_t* map);
    void chooseSourceFormat();
    void checkPixelBudget() const;
    bool anyAlphaStored();
    bool anyAlphaInUncompressedPixels();
    bool anyAlphaInRunLengthPixels();
    void startRunLengthStream();
    void finishColourMap(const AlphaChoice& alpha);
    void chooseLayout(const AlphaChoice& alpha);
    PixelLayout layoutFor(bool keepAlpha) const;

    bool mapped() const { return m_source == Source::Index8 || m_source == Source::Index16; }
    std::size_t sourceRowBytes() const { return std::size_t{m_header.width} * m_sourceBytes; }
    std::uint8_t* outputRow(const RowRequest& request, std::uint32_t fileRow) const;
    void mirrorIfRightToLeft(std::uint8_t* row) const;
    void readUncompressedRowsInPlace(const RowRequest& request);
    void readUncompressedRowsThroughScratch(const RowRequest& request);
    void readRunLengthRowsInPassing(const RowRequest& request);
    void readRunLengthRowsOutOfOrder(const RowRequest& request);
    void indexRunLengthRows();
    template <typename Bytes> void runLengthRow(Bytes& bytes, RleCursor& cursor, std::uint8_t* dst);

    // Converts source pixels into output pixels; src may be dst when their sizes agree.
    void convertPixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) const;
    // The same into `layout`, before the alpha is premultiplied or flattened.
    void convertStored(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count,
                       PixelLayout layout) const;
    std::size_t mapEntryOf8(std::uint8_t index) const;
    std::size_t mapEntryOf16(const std::uint8_t* index) const;
    void indexesToPalette(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count) const;
    template <typename EntryOf>
    void mapEntriesOf(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t count, unsigned indexBytes,
                      EntryOf entryOf) const;

    ByteSource* m_bytes = nullptr;
    TgaHeader m_header;
    RasterInfo m_info;
    Source m_source = Source::Bgr24;
    unsigned m_sourceBytes = 3;
    bool m_rle = false;
    bool m_topDown = false;
    bool m_rightToLeft = false;
    std::uint64_t m_pixelsBegin = 0;
    std::uint64_t m_pixelsEnd = 0;
    std::vector<std::uint8_t> m_mapRgba; // colour map widened to RGBA, 4 bytes per entry
    // Alpha the rows premultiply or flatten on their way (a colour map's entries are done once instead):
    // stored pixels are converted into m_storedLayout first, then into the output's.
    AlphaChoice m_alpha;
    std::array<std::uint8_t, 3> m_background{};
    bool m_premultiplyRows = false;
    bool m_flattenRows = false;
    PixelLayout m_storedLayout = PixelLayout::Rgb;
    std::array<std::int16_t, 256> m_index8{}; // 8-bit index -> map entry, -1 outside the map
    // Run-length data: the stream read front to back, where the next scanline starts in it, and, only
    // once rows are asked for out of that order, where every scanline starts (and one past the last) in
    // the buffers' rowStarts.
    ByteWindow m_stream;
    RleCursor m_cursor;
    std::uint32_t m_nextFileRow = 0;
    std::unique_ptr<Buffers> m_ownBuffers;
    Buffers* m_buffers = nullptr;
};

} // namespace pellucine
