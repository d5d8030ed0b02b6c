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

struct TiffOptions {
    Compression compression = Compression::None;
    std::optional<int> level; // within levelRange(compression); the method's standard level when empty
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
