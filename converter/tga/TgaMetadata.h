#pragma once

#include "tga/Raster.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellucine {

// A text field up to its first NUL, as UTF-8, without the spaces that pad it.
std::string textField(const std::uint8_t* p, std::size_t size);

// The image ID and the extension area's fields as TIFF tags; `extensionArea` is the area's
// extension_area::Size bytes, or null when the file has none.
ImageMetadata readMetadata(const std::string& imageId, const std::uint8_t* extensionArea);

} // namespace pellucine
