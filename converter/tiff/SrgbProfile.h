#pragma once

#include <cstdint>
#include <span>

namespace pellucine {

// The sRGB ICC profile as lcms2 makes it: made the first time it is asked for, once in the process, and
// kept. Throws ConvertError (kind Io) when lcms2 can't make it.
std::span<const std::uint8_t> srgbProfile();

} // namespace pellucine
