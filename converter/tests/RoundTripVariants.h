// Every TGA variant the round-trip tests build in code, with the samples its TIFF must hold, and every
// compression method: the table the in-process round trip and the read-back by other readers share.

#pragma once

#include "TgaBuilder.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pellucine::test {

enum class Format { Grey8, GreyAlpha16, Rgb15, Rgb16, Bgr24, Bgra32, Mapped };
enum class Expect { Grey, GreyAlpha, Rgb, Rgba, RgbaPremultiplied, Palette };

struct Rgba {
    std::uint8_t r, g, b, a;
    auto operator<=>(const Rgba&) const = default;
};

struct RoundTripCase {
    std::string name{};
    Format format;
    Expect expect;
    bool rle = false;
    Origin origin = Origin::BottomLeft;
    std::uint8_t alphaBits = 0;
    std::uint8_t indexBits = 8;
    std::uint8_t mapEntryBits = 0;
    std::uint16_t mapFirst = 0;
    bool footer = false;                          // a footer without an extension area
    std::optional<std::uint8_t> attributesType{}; // a footer with an extension area
    bool transparentEverywhere = false;
    std::uint16_t width = 6;
    std::uint16_t height = 4;
    unsigned maxRawPacket = 128;
    unsigned overrun = 0;
    std::string imageId{};
    bool unusedColourMap = false;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c);

struct Fixture {
    std::vector<std::uint8_t> tga;
    std::vector<std::uint8_t> expected; // samples in the TIFF, palettes resolved
};
// The case's picture as a TGA file, and the samples the converter must write for it.
Fixture makeFixture(const RoundTripCase& c);

struct Method {
    std::string name;
    std::uint16_t tag;
};

std::ostream& operator<<(std::ostream& os, const Method& m);

// Every variant of the table, each named.
const std::vector<RoundTripCase>& everyVariant();
// Every compression method, by its name on the command line and its TIFF tag.
const std::vector<Method>& everyMethod();

} // namespace pellucine::test
