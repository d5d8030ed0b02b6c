#pragma once

#include "Compression.h"
#include "Raster.h"

#include <cstdint>
#include <optional>

namespace pellucine {

struct TiffOptions {
    Compression compression = Compression::None;
    std::optional<int> level; // within levelRange(compression); the method's standard level when empty
    // Threads that decode and compress side by side; with 1 the calling thread does all the work, as a
    // worker converting whole files among others wants.
    unsigned threads = 1;
};

// Rows per strip: strips of about 1 MiB.
std::uint32_t rowsPerStrip(const RasterInfo& info);
// Whether the file could outgrow classic TIFF's 4 GiB.
bool needsBigTiff(const RasterInfo& info, Compression compression);

// Writes the image as a complete TIFF into fd, an empty file open for reading and writing; fd stays open.
// Throws ConvertError (kind Io) when libtiff or the file refuses anything.
void writeTiff(RowSource& source, int fd, const TiffOptions& options);

} // namespace pellucine
