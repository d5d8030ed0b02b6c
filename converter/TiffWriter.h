#pragma once

#include "Raster.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace pellucine {

enum class Compression { None, Lzw, Deflate, PackBits, Zstd };

std::optional<Compression> compressionFromName(std::string_view name);

struct TiffOptions {
    Compression compression = Compression::None;
};

// Rows per strip: strips of about 1 MiB.
std::uint32_t rowsPerStrip(const RasterInfo& info);
// Whether the file could outgrow classic TIFF's 4 GiB.
bool needsBigTiff(const RasterInfo& info, Compression compression);

// Writes the image as a complete TIFF into fd, an empty file open for reading and writing; fd stays open.
// Throws ConvertError (kind Io) when libtiff or the file refuses anything.
void writeTiff(RowSource& source, int fd, const TiffOptions& options);

} // namespace pellucine
