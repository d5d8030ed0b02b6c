#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellucine::test {

enum class Origin { BottomLeft, BottomRight, TopLeft, TopRight };

// The TGA 2.0 extension area fields the converter reads.
struct TgaExtension {
    std::string author{};
    std::array<std::string, 4> comments{};
    std::array<std::uint16_t, 6> dateTime{}; // month, day, year, hour, minute, second
    std::string jobName{};
    std::string software{};
    std::uint16_t softwareVersion = 0; // x100
    char versionLetter = ' ';
    std::uint16_t aspectNumerator = 0; // a pixel's width to its height; none when the denominator is 0
    std::uint16_t aspectDenominator = 0;
    std::uint8_t attributesType = 0;
};

// Builds TGA files for tests. Pixels are given top to bottom, left to right, each as the little-endian
// value the file stores (B G R A for 32-bit is 0xAARRGGBB, grey+alpha is alpha << 8 | grey, and so on);
// the builder lays them out for the chosen origin and encodes run-length packets.
struct TgaBuilder {
    std::uint8_t imageType = 2;
    std::uint8_t pixelBits = 24;
    std::uint8_t alphaBits = 0;
    Origin origin = Origin::BottomLeft;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::string imageId;
    std::optional<std::uint8_t> colourMapType; // defaults to 1 when map entries are given
    std::uint16_t mapFirst = 0;
    std::uint8_t mapEntryBits = 0;
    std::vector<std::uint32_t> mapEntries;
    std::vector<std::uint32_t> pixels;
    unsigned maxRawPacket = 128; // below the image width, literal packets cross scanlines
    unsigned overrun = 0;        // pixels the last packet holds beyond the image
    bool footer = false;         // a TGA 2.0 footer, with the extension area when given
    std::optional<TgaExtension> extension;

    std::vector<std::uint8_t> build() const;
};

// Little-endian pixel values in the file's formats, from the channel values they hold.
constexpr std::uint32_t bgr24(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
}
constexpr std::uint32_t bgra32(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return std::uint32_t{a} << 24 | bgr24(r, g, b);
}
// 5-bit channels and the attribute bit
constexpr std::uint32_t argb1555(bool a, unsigned r5, unsigned g5, unsigned b5) {
    return (a ? 0x8000u : 0u) | r5 << 10 | g5 << 5 | b5;
}
constexpr std::uint32_t greyAlpha16(std::uint8_t grey, std::uint8_t alpha) {
    return std::uint32_t{alpha} << 8 | grey;
}

// A 5x3 true-colour image, every pixel different.
TgaBuilder smallTrueColourImage();
// `count` values of xorshift32 noise from `seed` (not 0): what no compression shrinks, made quickly.
std::vector<std::uint32_t> xorshiftNoise(std::size_t count, std::uint32_t seed);
// A 24-bit image of xorshift noise from `seed` (not 0): it compresses badly, and no two seeds give the same
// pixels.
TgaBuilder noisyTrueColourImage(std::uint16_t width, std::uint16_t height, std::uint32_t seed);
// The RGB samples of a 24-bit image's pixels, top to bottom.
std::vector<std::uint8_t> rgbSamples(const TgaBuilder& image);

} // namespace pellucine::test
