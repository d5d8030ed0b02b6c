#pragma once

// Which extra channel of a TGA's stored colours is kept as alpha, and how.

#include "tga/TgaFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pellucine {

// What the stored colour values (the pixels, or a colour-mapped image's entries) hold besides colour.
enum class ExtraChannel { None, AttributeBit, GreyAlpha, FourthByte };

ExtraChannel extraChannel(const TgaHeader& header);

// Whether the extra channel may be alpha, by what the file says and what files do (see AlphaPolicy.cpp);
// `attributesType` is the extension area's when it holds one of its defined values.
bool alphaDeclared(const TgaHeader& header, std::optional<std::uint8_t> attributesType);

// Whether any of `count` stored pixels of a file that is not colour-mapped has its extra channel set.
bool anyAlphaInPixels(ExtraChannel channel, const std::uint8_t* pixels, std::size_t count);
// Whether any entry of a colour map widened to RGBA has a nonzero alpha.
bool anyAlphaInMap(std::span<const std::uint8_t> mapRgba);

struct AlphaChoice {
    bool keep = false;
    bool premultiplied = false;
};

// Many writers leave the extra channel at zero everywhere: such an image is taken as opaque.
// `anyAlphaStored` scans the stored values, which may mean reading every pixel, so it runs only when the
// channel may be alpha.
template <typename AnyAlphaStored>
AlphaChoice chooseAlpha(const TgaHeader& header, std::optional<std::uint8_t> attributesType,
                        AnyAlphaStored&& anyAlphaStored) {
    const bool keep = alphaDeclared(header, attributesType) && anyAlphaStored();
    return {keep, keep && attributesType == tga::PremultipliedAlpha};
}

} // namespace pellucine
