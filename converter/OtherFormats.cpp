#include "OtherFormats.h"

#include <algorithm>
#include <array>

namespace pellucine {

namespace {

using namespace std::string_view_literals;

using Bytes = std::span<const std::uint8_t>;

bool holds(Bytes bytes, std::size_t at, std::string_view signature) {
    return bytes.size() >= at + signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

// "BM" alone starts too many other files: a BMP also gives the size of its bitmap header, one of the
// few its versions define, as a little-endian 32-bit number at 14.
bool isBmp(Bytes b) {
    if (!holds(b, 0, "BM") || b.size() < 18 || b[15] != 0 || b[16] != 0 || b[17] != 0)
        return false;
    constexpr std::array<std::uint8_t, 7> kBitmapHeaderSizes{12, 40, 52, 56, 64, 108, 124};
    return std::find(kBitmapHeaderSizes.begin(), kBitmapHeaderSizes.end(), b[14]) != kBitmapHeaderSizes.end();
}

struct Signature {
    std::string_view format;
    bool (*matches)(Bytes);
};

// Formats found in asset folders under a .tga name: images, textures, and the archives they came in.
constexpr Signature kSignatures[] = {
    {"a PNG image", [](Bytes b) { return holds(b, 0, "\x89PNG\r\n\x1A\n"sv); }},
    {"a JPEG image", [](Bytes b) { return holds(b, 0, "\xFF\xD8\xFF"sv); }},
    {"a GIF image", [](Bytes b) { return holds(b, 0, "GIF87a"sv) || holds(b, 0, "GIF89a"sv); }},
    {"a BMP image", isBmp},
    // Classic TIFF and BigTIFF, little- and big-endian.
    {"a TIFF image",
     [](Bytes b) {
         return holds(b, 0, "II*\0"sv) || holds(b, 0, "MM\0*"sv) || holds(b, 0, "II+\0"sv) ||
                holds(b, 0, "MM\0+"sv);
     }},
    // "DDS " and the size of the header that follows, 124.
    {"a DDS texture", [](Bytes b) { return holds(b, 0, "DDS \x7C\0\0\0"sv); }},
    {"a KTX texture", [](Bytes b) { return holds(b, 0, "\xABKTX "sv) && holds(b, 7, "\xBB\r\n\x1A\n"sv); }},
    {"a PSD image", [](Bytes b) { return holds(b, 0, "8BPS"sv); }},
    {"a WebP image", [](Bytes b) { return holds(b, 0, "RIFF"sv) && holds(b, 8, "WEBP"sv); }},
    {"an OpenEXR image", [](Bytes b) { return holds(b, 0, "v/1\x01"sv); }},
    {"a Radiance HDR image",
     [](Bytes b) { return holds(b, 0, "#?RADIANCE\n"sv) || holds(b, 0, "#?RGBE\n"sv); }},
    // Local file header, end of an empty archive's directory, a spanned archive's marker.
    {"a ZIP archive",
     [](Bytes b) {
         return holds(b, 0, "PK\x03\x04"sv) || holds(b, 0, "PK\x05\x06"sv) || holds(b, 0, "PK\x07\x08"sv);
     }},
    // The magic number and the only compression method gzip defines.
    {"a gzip file", [](Bytes b) { return holds(b, 0, "\x1F\x8B\x08"sv); }},
};

} // namespace

std::string_view otherFormatOf(std::span<const std::uint8_t> firstBytes) {
    for (const Signature& signature : kSignatures)
        if (signature.matches(firstBytes))
            return signature.format;
    return {};
}

} // namespace pellucine
