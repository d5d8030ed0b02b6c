#pragma once

// Which extra channel of a TGA's stored colours is kept as alpha, and what the caller makes of it.

#include "contract/RowOptions.h"
#include "tga/TgaFormat.h"

#include <array>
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

using AlphaMode = rows::AlphaMode;

// What the caller asks of an image's alpha (--alpha).
struct AlphaRequest {
    AlphaMode mode = AlphaMode::Keep;
    std::array<std::uint8_t, 3> background{255, 255, 255}; // R, G, B: what Flatten composes onto
};

// What becomes of the extra channel of one image.
struct AlphaChoice {
    bool keep = false;                // the output has an alpha channel
    bool premultiplied = false;       // and its colours are premultiplied by it
    bool premultiply = false;         // the stored colours are not, and are premultiplied on the way
    bool flatten = false;             // composed onto the background, and the channel dropped
    bool storedPremultiplied = false; // the stored colours are premultiplied (so composed as such)
};

// Many writers leave the extra channel at zero everywhere: such an image is taken as opaque.
// `anyAlphaStored` scans the stored values, which may mean reading every pixel, so it runs only when the
// channel may be alpha and is wanted.
template <typename AnyAlphaStored>
AlphaChoice chooseAlpha(const TgaHeader& header, std::optional<std::uint8_t> attributesType, AlphaMode mode,
                        AnyAlphaStored&& anyAlphaStored) {
    if (mode == AlphaMode::Remove)
        return {};
    const bool present = alphaDeclared(header, attributesType) && anyAlphaStored();
    const bool stored = present && attributesType == tga::PremultipliedAlpha;
    switch (mode) {
    case AlphaMode::Associated:
        return {.keep = present, .premultiplied = present, .premultiply = present && !stored};
    case AlphaMode::Flatten:
        return {.flatten = present, .storedPremultiplied = stored};
    case AlphaMode::Keep:
    case AlphaMode::Remove:
        break;
    }
    return {.keep = present, .premultiplied = stored};
}

} // namespace pellucine
