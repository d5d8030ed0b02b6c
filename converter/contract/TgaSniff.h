#pragma once

// Whether a file is a TGA at all, from its first bytes: written once for both the converter, which names
// what such a file is, and the window, which settles it before a run shares out output names. Standard
// C++ only, no Qt, no libtiff.
//
// A TGA has no signature. Its header's second byte, the colour map type, is 0 or 1, and its third, the
// image type, is one of the few the format defines; text and the common formats of asset folders get
// those wrong. A file whose header could be a TGA's is never called anything else: it is the reader's
// to accept or refuse.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pellucine::sniff {

// How many first bytes of a file the judgement needs: a TGA header.
inline constexpr std::size_t kBytes = 18;

namespace detail {

using Bytes = std::span<const std::uint8_t>;
using namespace std::string_view_literals;

inline bool holds(Bytes bytes, std::size_t at, std::string_view signature) {
    return bytes.size() >= at + signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

// "BM" alone starts too many other files: a BMP also gives the size of its bitmap header, one of the
// few its versions define, as a little-endian 32-bit number at 14.
inline bool isBmp(Bytes b) {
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
inline constexpr Signature kSignatures[] = {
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

// The image types TGA 2.0 defines: no image data (0), colour-mapped, true-colour and grey, raw (1-3)
// and run-length encoded (9-11), and the Huffman-coded colour-mapped forms (32, 33).
inline bool definedImageType(std::uint8_t type) {
    constexpr std::array<std::uint8_t, 9> kDefined{0, 1, 2, 3, 9, 10, 11, 32, 33};
    return std::find(kDefined.begin(), kDefined.end(), type) != kDefined.end();
}

} // namespace detail

// The format whose signature the first bytes are, as a refusal names it ("a PNG image"), or nothing.
inline std::string_view otherFormatOf(std::span<const std::uint8_t> firstBytes) {
    for (const detail::Signature& signature : detail::kSignatures)
        if (signature.matches(firstBytes))
            return signature.format;
    return {};
}

// Why a file that starts with these bytes (its first kBytes, or all of a shorter file) is not a TGA:
// "a PNG image, not a TGA", or "not a TGA" for what has no name here (text, say); nothing when it may
// be one. A file shorter than a header is only named when it has another format's signature: what
// else it is, the reader tells ("truncated header").
inline std::optional<std::string> notTgaReason(std::span<const std::uint8_t> firstBytes) {
    const bool wholeHeader = firstBytes.size() >= kBytes;
    if (wholeHeader && firstBytes[1] <= 1 && detail::definedImageType(firstBytes[2]))
        return std::nullopt;
    const std::string_view format = otherFormatOf(firstBytes);
    if (!format.empty())
        return std::string(format) + ", not a TGA";
    if (!wholeHeader)
        return std::nullopt;
    return std::string("not a TGA");
}

} // namespace pellucine::sniff
