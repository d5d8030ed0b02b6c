#include "tga/AlphaPolicy.h"

namespace pellucine {

using namespace tga;

ExtraChannel extraChannel(const TgaHeader& h) {
    const unsigned bits = imageKind(h) == ColourMapped ? h.mapEntryBits : h.pixelBits;
    if (bits == 16)
        return imageKind(h) == Grey ? ExtraChannel::GreyAlpha : ExtraChannel::AttributeBit;
    return bits == 32 ? ExtraChannel::FourthByte : ExtraChannel::None;
}

// The extra channel is kept when it may be alpha and also holds data (chooseAlpha).
//
// The fourth byte of a 32-bit pixel or colour-map entry is alpha whatever the header says. Painting
// programs store a real mask there and still write attributes type 0 ("no alpha"), often with alpha bits
// 0 as well; every common reader and game engine keeps the mask, and the files' icons, decals and sprites
// are nothing without it. So a fourth byte that holds data is never thrown away, whatever the descriptor's
// alpha bits or the attributes types 0, 1 and 2 say; type 4 only makes it premultiplied.
//
// For the other channels the file's word stands: the extension area's attributes type when present,
// else the descriptor's alpha bits.
bool alphaDeclared(const TgaHeader& h, std::optional<std::uint8_t> attributesType) {
    const ExtraChannel channel = extraChannel(h);
    if (channel == ExtraChannel::None)
        return false;
    if (channel == ExtraChannel::FourthByte)
        return true;
    if (attributesType)
        return *attributesType == Alpha || *attributesType == PremultipliedAlpha;
    const unsigned alphaBits = h.descriptor & kDescriptorAlphaBits;
    return channel == ExtraChannel::AttributeBit ? alphaBits == 1 : alphaBits != 0;
}

bool anyAlphaInPixels(ExtraChannel channel, const std::uint8_t* pixels, std::size_t count) {
    switch (channel) {
    case ExtraChannel::FourthByte:
        for (std::size_t i = 0; i < count; ++i)
            if (pixels[i * 4 + 3] != 0)
                return true;
        return false;
    case ExtraChannel::AttributeBit:
        for (std::size_t i = 0; i < count; ++i)
            if (pixels[i * 2 + 1] & 0x80)
                return true;
        return false;
    case ExtraChannel::GreyAlpha:
        for (std::size_t i = 0; i < count; ++i)
            if (pixels[i * 2 + 1] != 0)
                return true;
        return false;
    case ExtraChannel::None:
        return false;
    }
    return false;
}

bool anyAlphaInMap(std::span<const std::uint8_t> mapRgba) {
    for (std::size_t alpha = 3; alpha < mapRgba.size(); alpha += 4)
        if (mapRgba[alpha] != 0)
            return true;
    return false;
}

} // namespace pellucine
