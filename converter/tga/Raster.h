#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellucine {

// The pixel layout handed to the TIFF writer: 8-bit samples, interleaved, rows top to bottom. Every
// layout is one that libtiff's RGBA interface, Pillow and ImageMagick all read.
enum class PixelLayout { Grey, GreyAlpha, Rgb, Rgba, Palette8 };

struct ImageMetadata {
    std::string artist;
    std::string description;
    std::string dateTime; // "YYYY:MM:DD HH:MM:SS" or empty
    std::string software;
    std::string documentName;
    // Pixels per inch across and down: 72 both ways, unless the pixels are not square.
    double xResolution = 72;
    double yResolution = 72;
};

struct RasterInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgb;
    bool premultiplied = false;                       // for Rgba only: Pillow reads no premultiplied grey
    std::vector<std::array<std::uint8_t, 3>> palette; // RGB entries for Palette8
    ImageMetadata metadata;
};

// Produces the rows of an image on demand so that a writer never needs the whole image in memory.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual const RasterInfo& info() const = 0;
    // Whether rows come cheapest last to first; the writer then asks for its strips in that order.
    virtual bool prefersBottomUp() const { return false; }
    // Writes rows [first, first + count) into dst, packed at rowBytes(info()) each.
    virtual void readRows(std::uint32_t first, std::uint32_t count, std::uint8_t* dst) = 0;
};

constexpr unsigned samplesPerPixel(PixelLayout layout) {
    switch (layout) {
    case PixelLayout::Grey:
    case PixelLayout::Palette8:
        return 1;
    case PixelLayout::GreyAlpha:
        return 2;
    case PixelLayout::Rgb:
        return 3;
    case PixelLayout::Rgba:
        return 4;
    }
    return 0;
}

constexpr bool hasAlpha(PixelLayout layout) {
    return layout == PixelLayout::GreyAlpha || layout == PixelLayout::Rgba;
}

inline std::size_t rowBytes(const RasterInfo& info) {
    return std::size_t{info.width} * samplesPerPixel(info.layout);
}

} // namespace pellucine
