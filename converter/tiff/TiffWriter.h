#pragma once

#include "tga/Raster.h"
#include "tiff/StripCodec.h"
#include "tiff/StripQueue.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace pellucine {

// Whether strips are written as differences from the pixel to the left (TIFF's horizontal predictor), which
// only LZW, Deflate and ZSTD take, and which means nothing for palette indexes.
enum class Predictor {
    Automatic,  // where it makes the image's first strip smaller
    None,       // never
    Horizontal, // always, where it applies
};

// Whether TIFF defines the predictor for a method: the dictionary and entropy coders.
constexpr bool takesPredictor(Compression compression) {
    return compression == Compression::Lzw || compression == Compression::Deflate ||
           compression == Compression::Zstd;
}

struct TiffOptions {
    Compression compression = Compression::None;
    std::optional<int> level; // within levelRange(compression); the method's standard level when empty
    Predictor predictor = Predictor::Automatic;
    // Pixels per inch down the image; across, the same times the pixel's height over its width, as the
    // image's own resolution has it. The image's own when empty.
    std::optional<double> resolution;
    bool srgb = false; // the sRGB profile embedded in an image of colours (not in a grey one)
    // Threads that decode and compress side by side; with 1 the calling thread does all the work, as a
    // worker converting whole files among others wants.
    unsigned threads = 1;
};

// What one thread that compresses strips works in: its codec, with the codec's own memory, and the samples
// it prepares.
struct StripEncoderBuffers {
    std::unique_ptr<StripCodec> codec;
    Compression compression = Compression::None; // what the codec was made for
    int level = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> planes;
    std::vector<std::uint8_t> differences;
    EncodedStrip trial;
};

// The memory writeTiff() works in. Kept by the caller and handed to the next call, it is used again, grown
// to the largest image before: a batch then takes no fresh memory, nor a new codec, for each file.
struct TiffWriterBuffers {
    StripBuffers strips;
    std::deque<StripEncoderBuffers> encoders; // one for each thread that encodes; added without moving any
};

// Rows per strip: strips of about 1 MiB.
std::uint32_t rowsPerStrip(const RasterInfo& info);
// Whether the file could outgrow classic TIFF's 4 GiB.
bool needsBigTiff(const RasterInfo& info, Compression compression);

// Writes the image as a complete TIFF into fd, an empty file open for reading and writing; fd stays open.
// Throws ConvertError (kind Io) when libtiff or the file refuses anything. Without `buffers` the call
// has its own.
void writeTiff(RowSource& source, int fd, const TiffOptions& options, TiffWriterBuffers* buffers = nullptr);

} // namespace pellucine
