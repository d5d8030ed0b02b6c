/*
 * Writes a raster as a strip TIFF through TiffFileIo. writeTiff checks the codec and level,
 * settles the strip height, opens the file as BigTIFF when needsBigTiff says the strips could pass
 * 4 GiB, and sets the tags. It then takes encoded strips from a StripQueue in turn and hands them
 * to libtiff as raw strips, so libtiff's own codecs never run. The encoders and writeTiff share
 * one PredictorChoice: the first strip settles whether every strip is differenced, and writeTiff
 * sets the predictor tag from it before it writes that strip.
 */
#include "TiffWriter.h"

#include "ConvertError.h"
#include "StripQueue.h"
#include "TiffFileIo.h"

#include <tiffio.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellucine {

namespace {

// Target bytes of an uncompressed strip: rows of 12000 bytes give 1048576 / 12000 = 87 rows a
// strip.
constexpr std::size_t kStripTargetBytes = std::size_t{1} << 20;

std::uint16_t tiffCompression(Compression compression) {
    switch (compression) {
    case Compression::None:
        return COMPRESSION_NONE;
    case Compression::Lzw:
        return COMPRESSION_LZW;
    case Compression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case Compression::PackBits:
        return COMPRESSION_PACKBITS;
    case Compression::Zstd:
        return COMPRESSION_ZSTD;
    }
    return COMPRESSION_NONE;
}

// TIFF defines the predictor for the dictionary and entropy coders only, and differences of palette
// indexes mean nothing.
bool predictorApplies(Compression compression, PixelLayout layout) {
    return (compression == Compression::Lzw || compression == Compression::Deflate ||
            compression == Compression::Zstd) &&
           layout != PixelLayout::Palette8;
}

// Turns any tag libtiff refuses into TiffFileIo::fail, which throws with a failed write's errno,
// else libtiff's first error, else the given text.
class TagWriter {
public:
    explicit TagWriter(const TiffFileIo& file) : m_file(file) {}

    template <typename... Values> void set(ttag_t tag, Values... values) {
        if (!TIFFSetField(m_file.tiff(), tag, values...))
            m_file.fail("cannot set a TIFF tag");
    }
    // An empty text sets no tag, so empty metadata is absent from the file.
    void setText(ttag_t tag, const std::string& text) {
        if (!text.empty())
            set(tag, text.c_str());
    }

private:
    const TiffFileIo& m_file;
};

// Every tag but the predictor, which writeTiff can set only once the first strip is encoded.
void writeTags(TagWriter& tags, const RasterInfo& info, Compression compression, std::uint32_t stripRows) {
    const PixelLayout layout = info.layout;
    const bool palette = layout == PixelLayout::Palette8;
    const std::uint16_t bits = 8;
    tags.set(TIFFTAG_IMAGEWIDTH, info.width);
    tags.set(TIFFTAG_IMAGELENGTH, info.height);
    tags.set(TIFFTAG_BITSPERSAMPLE, bits);
    tags.set(TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samplesPerPixel(layout)));
    tags.set(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    tags.set(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    tags.set(TIFFTAG_ROWSPERSTRIP, stripRows);
    tags.set(TIFFTAG_COMPRESSION, tiffCompression(compression));

    switch (layout) {
    case PixelLayout::Grey:
    case PixelLayout::GreyAlpha:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case PixelLayout::Rgb:
    case PixelLayout::Rgba:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case PixelLayout::Palette8:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        break;
    }
    if (hasAlpha(layout)) {
        const std::uint16_t extra = info.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        tags.set(TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, &extra);
    }
    if (palette) {
        // A TIFF colour map has 2^bits entries per channel, 16-bit values: 8-bit v becomes v * 257.
        const std::size_t size = std::size_t{1} << bits;
        std::vector<std::uint16_t> red(size), green(size), blue(size);
        // Entries past the palette's end stay zero, and a palette is cut at 256 entries; an entry
        // (255, 128, 0) becomes 65535, 32896, 0.
        for (std::size_t i = 0; i < info.palette.size() && i < size; ++i) {
            red[i] = static_cast<std::uint16_t>(info.palette[i][0] * 257);
            green[i] = static_cast<std::uint16_t>(info.palette[i][1] * 257);
            blue[i] = static_cast<std::uint16_t>(info.palette[i][2] * 257);
        }
        tags.set(TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    tags.setText(TIFFTAG_ARTIST, info.metadata.artist);
    tags.setText(TIFFTAG_IMAGEDESCRIPTION, info.metadata.description);
    tags.setText(TIFFTAG_DATETIME, info.metadata.dateTime);
    tags.setText(TIFFTAG_SOFTWARE, info.metadata.software);
}

// Whether an image's strips are differenced before they are compressed: settled on its first strip.
struct PredictorChoice {
    bool applies = false;
    // Written on the first strip; later strips and writeTiff only read it.
    bool chosen = false;
};

// Compresses strips, with the predictor when it made the first strip smaller.
class CompressingEncoder final : public StripEncoder {
public:
    CompressingEncoder(Compression compression, int level, const RasterInfo& info, PredictorChoice& choice)
        : m_compression(compression), m_codec(makeStripCodec(compression, level, rowBytes(info))),
          m_rowBytes(rowBytes(info)), m_samplesPerPixel(samplesPerPixel(info.layout)), m_choice(choice) {}

    // Without a predictor, or on a later strip when the first chose none, the samples are encoded
    // as they are; later strips after a chosen predictor are differenced; the first strip is
    // encoded both ways and the smaller kept, a tie going to the plain one. Returns the bytes used
    // in out.
    std::size_t encode(std::span<const std::uint8_t> samples, bool first,
                       std::vector<std::uint8_t>& out) override {
        fitBound(out, samples.size());
        if (!m_choice.applies || (!first && !m_choice.chosen))
            return m_codec->encode(samples, out.data());
        if (!first)
            return m_codec->encode(differenced(samples), out.data());
        const std::size_t plain = m_codec->encode(samples, out.data());
        fitBound(m_trial, samples.size());
        const std::size_t predicted = m_codec->encode(differenced(samples), m_trial.data());
        m_choice.chosen = predicted < plain;
        if (!m_choice.chosen)
            return plain;
        // The trial buffer holds the predicted bytes: the swap hands them to out without a copy,
        // and the old out becomes the next trial buffer.
        std::swap(out, m_trial);
        return predicted;
    }

private:
    // Grows, never shrinks, to the method's worst case for that many bytes, so the codec can write
    // into data() without being given a size.
    void fitBound(std::vector<std::uint8_t>& buffer, std::size_t bytes) const {
        const auto bound = static_cast<std::size_t>(encodedBound(m_compression, bytes, m_rowBytes));
        if (buffer.size() < bound)
            buffer.resize(bound);
    }

    // The view points into m_differences and stays valid only until the next call.
    std::span<const std::uint8_t> differenced(std::span<const std::uint8_t> samples) {
        if (m_differences.size() < samples.size())
            m_differences.resize(samples.size());
        differenceRows(samples, m_rowBytes, m_samplesPerPixel, m_differences.data());
        return {m_differences.data(), samples.size()};
    }

    Compression m_compression;
    std::unique_ptr<StripCodec> m_codec;
    std::size_t m_rowBytes;
    unsigned m_samplesPerPixel;
    PredictorChoice& m_choice;
    std::vector<std::uint8_t> m_differences;
    std::vector<std::uint8_t> m_trial;
};

// 0 for a method without levels; an unset level takes the method's standard one, and one out of
// range throws std::invalid_argument.
int levelFor(const TiffOptions& options) {
    const std::optional<LevelRange> range = levelRange(options.compression);
    if (!range)
        return 0;
    const int level = options.level.value_or(range->standard);
    if (level < range->lowest || level > range->highest)
        throw std::invalid_argument("writeTiff: compression level out of range");
    return level;
}

} // namespace

// At least one row, for rows wider than 1 MiB, and no more than the height: 12000-byte rows give
// 87 rows, or 50 in a 50-row image.
std::uint32_t rowsPerStrip(const RasterInfo& info) {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kStripTargetBytes / rowBytes(info), 1, info.height));
}

// Classic TIFF addresses 4 GiB. BigTIFF is chosen only when the strips' worst case could outgrow it.
bool needsBigTiff(const RasterInfo& info, Compression compression) {
    const std::size_t rowSize = rowBytes(info);
    const std::uint32_t stripRows = rowsPerStrip(info);
    // 10000 rows in 87-row strips are 114 full strips and one of 82 rows, each bounded for its own
    // byte count.
    const std::uint64_t fullStrips = info.height / stripRows;
    const std::uint32_t lastRows = info.height % stripRows;
    std::uint64_t dataBound =
        fullStrips * encodedBound(compression, std::uint64_t{rowSize} * stripRows, rowSize);
    if (lastRows != 0)
        dataBound += encodedBound(compression, std::uint64_t{rowSize} * lastRows, rowSize);
    const std::uint64_t strips = fullStrips + (lastRows != 0 ? 1 : 0);
    // Beside the data, a fixed 1 MiB and 16 bytes a strip: 115 strips add 1050416 bytes.
    const std::uint64_t overhead = (std::uint64_t{1} << 20) + strips * 16;
    return dataBound + overhead > 0xFFFFFFFFull;
}

void writeTiff(RowSource& source, int fd, const TiffOptions& options) {
    const RasterInfo& info = source.info();
    if (!TIFFIsCODECConfigured(tiffCompression(options.compression)))
        throw ConvertError(ErrorKind::Unsupported, "this libtiff does not support the chosen compression");
    const int level = levelFor(options);
    const std::uint32_t stripRows = rowsPerStrip(info);

    // The open mode carries BigTIFF ("w8"), so it is settled before any strip exists.
    TiffFileIo file(fd, needsBigTiff(info, options.compression));
    TagWriter tags(file);
    writeTags(tags, info, options.compression, stripRows);

    // chosen starts false and, with no compression, stays false, as nothing here makes a
    // CompressingEncoder and no predictor tag is set.
    PredictorChoice predictor{predictorApplies(options.compression, info.layout)};
    MakeStripEncoder makeEncoder;
    if (options.compression != Compression::None)
        makeEncoder = [&] {
            return std::make_unique<CompressingEncoder>(options.compression, level, info, predictor);
        };
    StripQueue queue(source, stripRows, std::max(1u, options.threads), makeEncoder);
    for (std::uint32_t turn = 0; turn < queue.strips(); ++turn) {
        const StripQueue::Strip strip = queue.next();
        // libtiff refuses new tags once strips are written; the first strip has settled the predictor.
        if (turn == 0 && predictor.chosen)
            tags.set(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        const auto size = static_cast<tmsize_t>(strip.bytes.size());
        if (TIFFWriteRawStrip(file.tiff(), strip.index, strip.bytes.data(), size) != size)
            file.fail("cannot write a strip");
    }
    // finish closes the handle and writes a file still held in memory to the descriptor; without
    // it a small image would never reach fd.
    if (!TIFFWriteDirectory(file.tiff()))
        file.fail("cannot write the TIFF directory");
    if (!TIFFFlush(file.tiff()))
        file.fail("cannot flush the TIFF file");
    file.finish();
}

} // namespace pellucine
