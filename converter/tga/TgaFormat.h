#pragma once

// The TGA facts the reader's parts share (TgaImage.cpp describes the format as a whole): the header's
// fields, the image types and descriptor bits, and the extension area's fields.

#include <cstddef>
#include <cstdint>

namespace pellucine {

// The 18-byte header every TGA file starts with, fields as stored.
struct TgaHeader {
    std::uint8_t idLength = 0;
    std::uint8_t colourMapType = 0;
    std::uint8_t imageType = 0;
    std::uint16_t mapFirstIndex = 0;
    std::uint16_t mapLength = 0;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t pixelBits = 0;
    std::uint8_t descriptor = 0;
};

namespace tga {

constexpr std::uint8_t kRunLengthTypeFlag = 8; // image types 9, 10 and 11 are 1, 2 and 3 run-length encoded
enum ImageKind : std::uint8_t { ColourMapped = 1, TrueColour = 2, Grey = 3 };

constexpr std::uint8_t kDescriptorAlphaBits = 0x0F;
constexpr std::uint8_t kDescriptorRightToLeft = 0x10;
constexpr std::uint8_t kDescriptorTopDown = 0x20;
constexpr std::uint8_t kDescriptorInterleaving = 0xC0;

// The TGA 2.0 extension area: the fields read here, each at its offset in the area, with its size.
namespace extension_area {
struct Field {
    std::size_t at;
    std::size_t size;
};
constexpr std::size_t Size = 495;
constexpr Field Author{2, 41};
constexpr Field Comments{43, 4 * 81}; // 4 lines of CommentLine bytes
constexpr std::size_t CommentLine = 81;
constexpr Field DateTime{367, 12}; // 6 shorts: month, day, year, hour, minute, second
constexpr Field JobName{379, 41};  // what TIFF calls the document name
constexpr Field SoftwareId{426, 41};
constexpr Field SoftwareVersion{467, 3}; // a short, the version times 100, then a letter
constexpr Field PixelAspect{474, 4};     // 2 shorts: a pixel's width, then its height; 0 for none
constexpr Field AttributesType{494, 1};
} // namespace extension_area

// The extension area's attributes type: what the fourth byte of a 32-bit pixel holds.
enum AttributesType : std::uint8_t {
    NoAlpha = 0,
    UndefinedIgnorable = 1, // undefined data that may be ignored
    UndefinedRetained = 2,  // undefined data that should be kept
    Alpha = 3,
    PremultipliedAlpha = 4,
};

// The image type without its run-length flag.
inline std::uint8_t imageKind(const TgaHeader& header) {
    return static_cast<std::uint8_t>(header.imageType & ~kRunLengthTypeFlag);
}

inline std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

} // namespace tga
} // namespace pellucine
