#include "tiff/TiffWriter.h"

#include "files/ConvertError.h"
#include "tiff/SrgbProfile.h"
#include "tiff/StripQueue.h"
#include "tiff/TiffFileIo.h"

#include <tiffio.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pellucine {

namespace {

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
    return takesPredictor(compression) && layout != PixelLayout::Palette8;
}

// Plane by plane for ZSTD colour: each channel's samples together compress to about a sixth less than
// interleaved ones. The other methods keep the interleaved layout every TIFF reader knows; ZSTD files are
// read by libtiff-based readers, which read colour planes, though not all read grey and alpha as planes.
bool storesPlanes(Compression compression, PixelLayout layout) {
    return compression == Compression::Zstd && (layout == PixelLayout::Rgb || layout == PixelLayout::Rgba);
}

class TagWriter {
public:
    explicit TagWriter(const TiffFileIo& file) : m_file(file) {}

    template <typename... Values> void set(ttag_t tag, Values... values) {
        if (!TIFFSetField(m_file.tiff(), tag, values...))
            m_file.fail("cannot set a TIFF tag");
    }
    void setText(ttag_t tag, const std::string& text) {
        if (!text.empty())
            set(tag, text.c_str());
    }

private:
    const TiffFileIo& m_file;
};

// A resolution asked for stands down the image; across, a pixel's aspect still shapes it.
void writeResolution(TagWriter& tags, const ImageMetadata& metadata, std::optional<double> resolution) {
    const double scale = resolution ? *resolution / metadata.yResolution : 1.0;
    tags.set(TIFFTAG_XRESOLUTION, metadata.xResolution * scale);
    tags.set(TIFFTAG_YRESOLUTION, metadata.yResolution * scale);
    tags.set(TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// An RGB profile describes no grey image, so one goes without.
void writeProfile(TagWriter& tags, PixelLayout layout) {
    if (layout == PixelLayout::Grey || layout == PixelLayout::GreyAlpha)
        return;
    const std::span<const std::uint8_t> profile = srgbProfile();
    tags.set(TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()), profile.data());
}

void writeTags(TagWriter& tags, const RasterInfo& info, const TiffOptions& options, std::uint32_t stripRows) {
    const Compression compression = options.compression;
    const bool planes = storesPlanes(compression, info.layout);
    const PixelLayout layout = info.layout;
    const bool palette = layout == PixelLayout::Palette8;
    const std::uint16_t bits = 8;
    tags.set(TIFFTAG_IMAGEWIDTH, info.width);
    tags.set(TIFFTAG_IMAGELENGTH, info.height);
    tags.set(TIFFTAG_BITSPERSAMPLE, bits);
    tags.set(TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samplesPerPixel(layout)));
    tags.set(TIFFTAG_PLANARCONFIG, planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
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
        for (std::size_t i = 0; i < info.palette.size() && i < size; ++i) {
            red[i] = static_cast<std::uint16_t>(info.palette[i][0] * 257);
            green[i] = static_cast<std::uint16_t>(info.palette[i][1] * 257);
            blue[i] = static_cast<std::uint16_t>(info.palette[i][2] * 257);
        }
        tags.set(TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Every baseline reader may require the resolution.
    writeResolution(tags, info.metadata, options.resolution);
    if (options.srgb)
        writeProfile(tags, layout);
    tags.setText(TIFFTAG_DOCUMENTNAME, info.metadata.documentName);
    tags.setText(TIFFTAG_ARTIST, info.metadata.artist);
    tags.setText(TIFFTAG_IMAGEDESCRIPTION, info.metadata.description);
    tags.setText(TIFFTAG_DATETIME, info.metadata.dateTime);
    tags.setText(TIFFTAG_SOFTWARE, info.metadata.software);
}

// Whether an image's strips are differenced before they are compressed: asked for, or settled on its first
// strip.
struct PredictorChoice {
    bool applies = false;
    bool chosen = false;
    bool settled = false; // before the first strip
};

PredictorChoice predictorChoice(const TiffOptions& options, PixelLayout layout) {
    const bool applies =
        predictorApplies(options.compression, layout) && options.predictor != Predictor::None;
    const bool asked = options.predictor == Predictor::Horizontal;
    return {applies, applies && asked, asked};
}

// How the samples of a strip lie: interleaved, pixel after pixel, in one part; or plane by plane (all of
// one channel, then the next), each plane a part of its own, which the file stores as a strip of its own.
struct SampleLayout {
    std::size_t rowBytes = 0; // of the interleaved rows
    unsigned samplesPerPixel = 1;
    bool planar = false;

    unsigned parts() const { return planar ? samplesPerPixel : 1; }
    std::size_t partRowBytes() const { return planar ? rowBytes / samplesPerPixel : rowBytes; }
    unsigned partSamplesPerPixel() const { return planar ? 1 : samplesPerPixel; }
};

// Puts each channel's samples together: with the channel count known, the compiler's vector code
// gathers them.
template <unsigned Planes>
void separatePlanes(const std::uint8_t* pixels, std::size_t count, std::uint8_t* planes) {
    for (std::size_t i = 0; i < count; ++i)
        for (unsigned plane = 0; plane < Planes; ++plane)
            planes[plane * count + i] = pixels[i * Planes + plane];
}

// The buffers' codec, made anew only when it was made for another method or level, or, for PackBits,
// which packs row by row, for rows of another size.
StripCodec& codecIn(StripEncoderBuffers& buffers, Compression compression, int level, std::size_t rowBytes) {
    if (!buffers.codec || buffers.compression != compression || buffers.level != level ||
        (compression == Compression::PackBits && buffers.rowBytes != rowBytes)) {
        buffers.codec.reset();
        buffers.codec = makeStripCodec(compression, level, rowBytes);
        buffers.compression = compression;
        buffers.level = level;
        buffers.rowBytes = rowBytes;
    }
    return *buffers.codec;
}

// Compresses strips, with the predictor when it made the first strip smaller.
class CompressingEncoder final : public StripEncoder {
public:
    CompressingEncoder(Compression compression, int level, SampleLayout layout, PredictorChoice& choice,
                       StripEncoderBuffers& buffers)
        : m_compression(compression), m_codec(codecIn(buffers, compression, level, layout.partRowBytes())),
          m_layout(layout), m_choice(choice), m_planes(buffers.planes), m_differences(buffers.differences),
          m_trial(buffers.trial) {}

    void encode(std::span<const std::uint8_t> samples, bool first, EncodedStrip& out) override {
        const std::span<const std::uint8_t> parts = inParts(samples);
        const bool trial = first && !m_choice.settled;
        if (!m_choice.applies || (!trial && !m_choice.chosen)) {
            encodeParts(parts, out);
        } else if (!trial) {
            encodeParts(differenced(parts), out);
        } else {
            encodeParts(parts, out);
            encodeParts(differenced(parts), m_trial);
            m_choice.chosen = total(m_trial) < total(out);
            if (m_choice.chosen)
                std::swap(out, m_trial);
        }
    }

private:
    static std::size_t total(const EncodedStrip& strip) {
        std::size_t bytes = 0;
        for (const std::size_t part : strip.partSizes)
            bytes += part;
        return bytes;
    }

    // The strip's samples as its parts store them, back to back.
    std::span<const std::uint8_t> inParts(std::span<const std::uint8_t> samples) {
        if (!m_layout.planar)
            return samples;
        if (m_planes.size() < samples.size())
            m_planes.resize(samples.size());
        if (m_layout.samplesPerPixel == 4)
            separatePlanes<4>(samples.data(), samples.size() / 4, m_planes.data());
        else
            separatePlanes<3>(samples.data(), samples.size() / 3, m_planes.data());
        return {m_planes.data(), samples.size()};
    }

    void encodeParts(std::span<const std::uint8_t> parts, EncodedStrip& out) {
        const unsigned count = m_layout.parts();
        const std::size_t partBytes = parts.size() / count;
        const auto bound =
            static_cast<std::size_t>(encodedBound(m_compression, partBytes, m_layout.partRowBytes()));
        if (out.bytes.size() < bound * count)
            out.bytes.resize(bound * count);
        out.partSizes.clear();
        std::size_t used = 0;
        for (unsigned part = 0; part < count; ++part) {
            const std::size_t size =
                m_codec.encode(parts.subspan(part * partBytes, partBytes), out.bytes.data() + used);
            out.partSizes.push_back(size);
            used += size;
        }
    }

    std::span<const std::uint8_t> differenced(std::span<const std::uint8_t> parts) {
        if (m_differences.size() < parts.size())
            m_differences.resize(parts.size());
        differenceRows(parts, m_layout.partRowBytes(), m_layout.partSamplesPerPixel(), m_differences.data());
        return {m_differences.data(), parts.size()};
    }

    Compression m_compression;
    StripCodec& m_codec;
    SampleLayout m_layout;
    PredictorChoice& m_choice;
    std::vector<std::uint8_t>& m_planes;
    std::vector<std::uint8_t>& m_differences;
    EncodedStrip& m_trial;
};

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

std::uint32_t rowsPerStrip(const RasterInfo& info) {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kStripTargetBytes / rowBytes(info), 1, info.height));
}

// Classic TIFF addresses 4 GiB. BigTIFF is chosen only when the strips' worst case could outgrow it.
bool needsBigTiff(const RasterInfo& info, Compression compression) {
    const std::uint64_t parts = storesPlanes(compression, info.layout) ? samplesPerPixel(info.layout) : 1;
    const std::size_t rowSize = rowBytes(info) / parts;
    const std::uint32_t stripRows = rowsPerStrip(info);
    const std::uint64_t fullStrips = info.height / stripRows;
    const std::uint32_t lastRows = info.height % stripRows;
    std::uint64_t dataBound =
        fullStrips * encodedBound(compression, std::uint64_t{rowSize} * stripRows, rowSize);
    if (lastRows != 0)
        dataBound += encodedBound(compression, std::uint64_t{rowSize} * lastRows, rowSize);
    const std::uint64_t strips = (fullStrips + (lastRows != 0 ? 1 : 0)) * parts;
    const std::uint64_t overhead = (std::uint64_t{1} << 20) + strips * 16;
    return dataBound * parts + overhead > 0xFFFFFFFFull;
}

void writeTiff(RowSource& source, int fd, const TiffOptions& options, TiffWriterBuffers* buffers) {
    std::optional<TiffWriterBuffers> ownBuffers;
    if (!buffers)
        buffers = &ownBuffers.emplace();
    const RasterInfo& info = source.info();
    if (!TIFFIsCODECConfigured(tiffCompression(options.compression)))
        throw ConvertError(ErrorKind::Unsupported, "this libtiff does not support the chosen compression");
    const int level = levelFor(options);
    const std::uint32_t stripRows = rowsPerStrip(info);

    TiffFileIo file(fd, needsBigTiff(info, options.compression));
    TagWriter tags(file);
    writeTags(tags, info, options, stripRows);

    PredictorChoice predictor = predictorChoice(options, info.layout);
    const SampleLayout layout{rowBytes(info), samplesPerPixel(info.layout),
                              storesPlanes(options.compression, info.layout)};
    MakeStripEncoder makeEncoder;
    std::size_t encoders = 0;
    if (options.compression != Compression::None)
        makeEncoder = [&] {
            // The queue makes its encoders before it starts any thread.
            if (buffers->encoders.size() <= encoders)
                buffers->encoders.resize(encoders + 1);
            return std::make_unique<CompressingEncoder>(options.compression, level, layout, predictor,
                                                        buffers->encoders[encoders++]);
        };
    StripQueue queue(source, stripRows, std::max(1u, options.threads), makeEncoder, &buffers->strips);
    for (std::uint32_t turn = 0; turn < queue.strips(); ++turn) {
        const StripQueue::Strip strip = queue.next();
        // libtiff refuses new tags once strips are written; the first strip has settled the predictor.
        if (turn == 0 && predictor.chosen)
            tags.set(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        // Plane by plane, the file numbers every strip of the first plane before those of the next.
        std::uint8_t* part = strip.bytes.data();
        for (std::size_t plane = 0; plane < strip.partSizes.size(); ++plane) {
            const auto size = static_cast<tmsize_t>(strip.partSizes[plane]);
            const auto index = static_cast<std::uint32_t>(plane * queue.strips() + strip.index);
            if (TIFFWriteRawStrip(file.tiff(), index, part, size) != size)
                file.fail("cannot write a strip");
            part += size;
        }
    }
    if (!TIFFWriteDirectory(file.tiff()))
        file.fail("cannot write the TIFF directory");
    if (!TIFFFlush(file.tiff()))
        file.fail("cannot flush the TIFF file");
    file.finish();
}

} // namespace pellucine
