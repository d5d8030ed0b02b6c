// Every TGA variant, built in code, converted and read back with libtiff: layout and every sample.

#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <map>
#include <optional>

namespace pellucine::test {
namespace {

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

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) {
    return os << c.name;
}

// The picture every case stores: rows 1 and 2 are one colour, so run-length packets span scanlines
// whatever the origin; alpha takes 0, 255 and values between.
std::vector<Rgba> picture(const RoundTripCase& c) {
    std::vector<Rgba> pixels;
    for (unsigned y = 0; y < c.height; ++y)
        for (unsigned x = 0; x < c.width; ++x) {
            Rgba p{200, 100, 52, 128};
            if (y != 1 && y != 2)
                p = {static_cast<std::uint8_t>(8 + 41 * (x % 6)),
                     static_cast<std::uint8_t>(250 - 30 * (y % 8) - x % 7),
                     static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                     static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 255 - x % 6 * 20)};
            if (c.transparentEverywhere)
                p.a = 0;
            pixels.push_back(p);
        }
    return pixels;
}

unsigned to5(std::uint8_t v) {
    return v >> 3;
}
std::uint8_t widen5(unsigned v5) {
    return static_cast<std::uint8_t>(std::lround(v5 * 255.0 / 31.0));
}

// A picture pixel as the file's format stores it, and as the converter must give it back (RGBA).
std::uint32_t storedValue(Format format, std::uint8_t bits, const Rgba& p) {
    switch (format) {
    case Format::Grey8:
        return p.r;
    case Format::GreyAlpha16:
        return greyAlpha16(p.r, p.a);
    case Format::Rgb15:
        return argb1555(false, to5(p.r), to5(p.g), to5(p.b));
    case Format::Rgb16:
        return argb1555(p.a >= 128, to5(p.r), to5(p.g), to5(p.b));
    case Format::Bgr24:
        return bgr24(p.r, p.g, p.b);
    case Format::Bgra32:
        return bgra32(p.r, p.g, p.b, p.a);
    case Format::Mapped:
        break;
    }
    switch (bits) {
    case 15:
        return argb1555(false, to5(p.r), to5(p.g), to5(p.b));
    case 16:
        return argb1555(p.a >= 128, to5(p.r), to5(p.g), to5(p.b));
    case 24:
        return bgr24(p.r, p.g, p.b);
    default:
        return bgra32(p.r, p.g, p.b, p.a);
    }
}

Rgba decodedValue(Format format, std::uint8_t bits, const Rgba& p) {
    const Format colour = format == Format::Mapped ? (bits == 15   ? Format::Rgb15
                                                      : bits == 16 ? Format::Rgb16
                                                                   : Format::Bgra32)
                                                   : format;
    switch (colour) {
    case Format::Rgb15:
        return {widen5(to5(p.r)), widen5(to5(p.g)), widen5(to5(p.b)), 255};
    case Format::Rgb16:
        return {widen5(to5(p.r)), widen5(to5(p.g)), widen5(to5(p.b)),
                static_cast<std::uint8_t>(p.a >= 128 ? 255 : 0)};
    default:
        return p;
    }
}

struct Fixture {
    std::vector<std::uint8_t> tga;
    std::vector<std::uint8_t> expected; // samples in the TIFF, palettes resolved
};

Fixture makeFixture(const RoundTripCase& c) {
    const std::vector<Rgba> pixels = picture(c);
    TgaBuilder b;
    b.width = c.width;
    b.height = c.height;
    b.origin = c.origin;
    b.alphaBits = c.alphaBits;
    b.imageId = c.imageId;
    b.maxRawPacket = c.maxRawPacket;
    b.overrun = c.overrun;
    b.footer = c.footer;
    if (c.attributesType)
        b.extension = TgaExtension{.attributesType = *c.attributesType};
    const std::uint8_t base = c.format == Format::Mapped ? 1 : c.format <= Format::GreyAlpha16 ? 3 : 2;
    b.imageType = static_cast<std::uint8_t>(base + (c.rle ? 8 : 0));
    switch (c.format) {
    case Format::Grey8:
        b.pixelBits = 8;
        break;
    case Format::GreyAlpha16:
    case Format::Rgb16:
        b.pixelBits = 16;
        break;
    case Format::Rgb15:
        b.pixelBits = 15;
        break;
    case Format::Bgr24:
        b.pixelBits = 24;
        break;
    case Format::Bgra32:
        b.pixelBits = 32;
        break;
    case Format::Mapped:
        b.pixelBits = c.indexBits;
        break;
    }
    if (c.format == Format::Mapped) {
        b.mapFirst = c.mapFirst;
        b.mapEntryBits = c.mapEntryBits;
        std::map<std::uint32_t, std::uint32_t> indexOf;
        for (const Rgba& p : pixels) {
            const std::uint32_t entry = storedValue(c.format, c.mapEntryBits, p);
            if (indexOf.emplace(entry, c.mapFirst + b.mapEntries.size()).second)
                b.mapEntries.push_back(entry);
            b.pixels.push_back(indexOf[entry]);
        }
    } else {
        for (const Rgba& p : pixels)
            b.pixels.push_back(storedValue(c.format, 0, p));
        if (c.unusedColourMap) {
            b.mapEntryBits = 24;
            b.mapEntries = {0x102030, 0x405060, 0x708090};
        }
    }

    Fixture fixture{b.build(), {}};
    for (const Rgba& p : pixels) {
        const Rgba d = decodedValue(c.format, c.mapEntryBits, p);
        switch (c.expect) {
        case Expect::Grey:
            fixture.expected.push_back(d.r);
            break;
        case Expect::GreyAlpha:
            fixture.expected.insert(fixture.expected.end(), {d.r, d.a});
            break;
        case Expect::Rgb:
        case Expect::Palette:
            fixture.expected.insert(fixture.expected.end(), {d.r, d.g, d.b});
            break;
        case Expect::Rgba:
        case Expect::RgbaPremultiplied:
            fixture.expected.insert(fixture.expected.end(), {d.r, d.g, d.b, d.a});
            break;
        }
    }
    return fixture;
}

struct Method {
    std::string name;
    std::uint16_t tag;
};

std::ostream& operator<<(std::ostream& os, const Method& m) {
    return os << m.name;
}

class RoundTrip : public testing::TestWithParam<std::tuple<RoundTripCase, Method>> {};

TEST_P(RoundTrip, DecodesEveryPixelExactly) {
    const auto& [c, method] = GetParam();
    const Fixture fixture = makeFixture(c);
    TempDir dir;
    writeFile(dir.file("in.tga"), fixture.tga);

    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"), method.name);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.width, c.width);
    EXPECT_EQ(tiff.height, c.height);
    EXPECT_EQ(tiff.orientation, ORIENTATION_TOPLEFT);
    EXPECT_EQ(tiff.compression, method.tag);
    EXPECT_FALSE(tiff.bigTiff);
    EXPECT_EQ(tiff.directories, 1);
    const bool alpha =
        c.expect == Expect::GreyAlpha || c.expect == Expect::Rgba || c.expect == Expect::RgbaPremultiplied;
    const std::uint16_t samples = c.expect == Expect::Grey || c.expect == Expect::Palette ? 1
                                  : c.expect == Expect::GreyAlpha                         ? 2
                                  : c.expect == Expect::Rgb                               ? 3
                                                                                          : 4;
    const std::uint16_t photometric = c.expect == Expect::Grey || c.expect == Expect::GreyAlpha
                                          ? PHOTOMETRIC_MINISBLACK
                                      : c.expect == Expect::Palette ? PHOTOMETRIC_PALETTE
                                                                    : PHOTOMETRIC_RGB;
    EXPECT_EQ(tiff.photometric, photometric);
    EXPECT_EQ(tiff.samplesPerPixel, samples);
    EXPECT_EQ(tiff.bitsPerSample, c.expect == Expect::Palette ? c.indexBits : 8);
    if (alpha) {
        const std::uint16_t kind =
            c.expect == Expect::RgbaPremultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        EXPECT_EQ(tiff.extraSamples, std::vector<std::uint16_t>{kind});
    } else {
        EXPECT_TRUE(tiff.extraSamples.empty());
    }
    for (std::size_t i = 0; i < tiff.red.size(); ++i)
        ASSERT_TRUE(tiff.red[i] % 257 == 0 && tiff.green[i] % 257 == 0 && tiff.blue[i] % 257 == 0)
            << "colour map entry " << i << " is not an 8-bit value times 257";
    EXPECT_EQ(tiff.resolvedSamples(), fixture.expected);
}

using F = Format;
using E = Expect;
using O = Origin;

// clang-format off
INSTANTIATE_TEST_SUITE_P(EveryVariant, RoundTrip, testing::Combine(testing::Values(
    RoundTripCase{.name = "Grey8", .format = F::Grey8, .expect = E::Grey},
    RoundTripCase{.name = "Grey8RleTopLeft", .format = F::Grey8, .expect = E::Grey, .rle = true, .origin = O::TopLeft},
    RoundTripCase{.name = "GreyAlpha16", .format = F::GreyAlpha16, .expect = E::GreyAlpha, .alphaBits = 8},
    RoundTripCase{.name = "GreyAlpha16WithoutAlphaBits", .format = F::GreyAlpha16, .expect = E::Grey},
    RoundTripCase{.name = "GreyAlpha16RleBottomRight", .format = F::GreyAlpha16, .expect = E::GreyAlpha, .rle = true,
                  .origin = O::BottomRight, .alphaBits = 8},
    RoundTripCase{.name = "Rgb15", .format = F::Rgb15, .expect = E::Rgb},
    RoundTripCase{.name = "Rgb15IgnoresAlphaBits", .format = F::Rgb15, .expect = E::Rgb, .alphaBits = 1},
    RoundTripCase{.name = "Rgb16OneAlphaBit", .format = F::Rgb16, .expect = E::Rgba, .alphaBits = 1},
    RoundTripCase{.name = "Rgb16NoAlphaBit", .format = F::Rgb16, .expect = E::Rgb},
    RoundTripCase{.name = "Rgb16EightAlphaBitsIsNotAlpha", .format = F::Rgb16, .expect = E::Rgb, .alphaBits = 8},
    RoundTripCase{.name = "Rgb16RleTopRight", .format = F::Rgb16, .expect = E::Rgba, .rle = true, .origin = O::TopRight,
                  .alphaBits = 1},
    RoundTripCase{.name = "Bgr24BottomLeft", .format = F::Bgr24, .expect = E::Rgb},
    RoundTripCase{.name = "Bgr24BottomRight", .format = F::Bgr24, .expect = E::Rgb, .origin = O::BottomRight},
    RoundTripCase{.name = "Bgr24TopLeft", .format = F::Bgr24, .expect = E::Rgb, .origin = O::TopLeft},
    RoundTripCase{.name = "Bgr24TopRight", .format = F::Bgr24, .expect = E::Rgb, .origin = O::TopRight},
    RoundTripCase{.name = "Bgr24ImageIdAndUnusedColourMap", .format = F::Bgr24, .expect = E::Rgb,
                  .imageId = "an image ID", .unusedColourMap = true},
    RoundTripCase{.name = "Bgr24Rle", .format = F::Bgr24, .expect = E::Rgb, .rle = true},
    RoundTripCase{.name = "Bgr24RleLiteralPacketsAcrossRows", .format = F::Bgr24, .expect = E::Rgb, .rle = true,
                  .origin = O::TopLeft, .maxRawPacket = 4},
    RoundTripCase{.name = "Bgr24RleLastRunOverruns", .format = F::Bgr24, .expect = E::Rgb, .rle = true, .overrun = 5},
    RoundTripCase{.name = "Bgr24RleLastLiteralPacketOverruns", .format = F::Bgr24, .expect = E::Rgb, .rle = true,
                  .origin = O::TopLeft, .overrun = 3},
    RoundTripCase{.name = "Bgr24RleWideLiteralPacketsAcrossRows", .format = F::Bgr24, .expect = E::Rgb, .rle = true,
                  .width = 200, .height = 5, .maxRawPacket = 7},
    RoundTripCase{.name = "Bgra32RleWideTopLeft", .format = F::Bgra32, .expect = E::Rgba, .rle = true,
                  .origin = O::TopLeft, .alphaBits = 8, .width = 150, .height = 4, .maxRawPacket = 9},
    RoundTripCase{.name = "Grey8RleWideBottomRight", .format = F::Grey8, .expect = E::Grey, .rle = true,
                  .origin = O::BottomRight, .width = 333, .height = 4, .maxRawPacket = 5},
    RoundTripCase{.name = "Bgr24RleRunsLongerThanAPacket", .format = F::Bgr24, .expect = E::Rgb, .rle = true,
                  .width = 300, .height = 4},
    RoundTripCase{.name = "Bgra32", .format = F::Bgra32, .expect = E::Rgba, .alphaBits = 8},
    RoundTripCase{.name = "Bgra32WithoutAlphaBits", .format = F::Bgra32, .expect = E::Rgb},
    RoundTripCase{.name = "Bgra32AlphaZeroEverywhere", .format = F::Bgra32, .expect = E::Rgb, .alphaBits = 8,
                  .transparentEverywhere = true},
    RoundTripCase{.name = "Bgra32Rle", .format = F::Bgra32, .expect = E::Rgba, .rle = true, .origin = O::TopRight,
                  .alphaBits = 8},
    RoundTripCase{.name = "Bgra32RleAlphaZeroEverywhere", .format = F::Bgra32, .expect = E::Rgb, .rle = true,
                  .alphaBits = 8, .transparentEverywhere = true},
    RoundTripCase{.name = "Bgra32RleSeveralStrips", .format = F::Bgra32, .expect = E::Rgba, .rle = true,
                  .alphaBits = 8, .width = 512, .height = 600},
    RoundTripCase{.name = "Bgra32ExtensionSaysAlpha", .format = F::Bgra32, .expect = E::Rgba, .attributesType = 3},
    RoundTripCase{.name = "Bgra32ExtensionSaysPremultiplied", .format = F::Bgra32, .expect = E::RgbaPremultiplied,
                  .attributesType = 4},
    RoundTripCase{.name = "Bgra32ExtensionSaysNoAlpha", .format = F::Bgra32, .expect = E::Rgb, .alphaBits = 8,
                  .attributesType = 0},
    RoundTripCase{.name = "Bgra32ExtensionSaysIgnore", .format = F::Bgra32, .expect = E::Rgb, .alphaBits = 8,
                  .attributesType = 1},
    RoundTripCase{.name = "Bgra32ExtensionSaysRetainUndefined", .format = F::Bgra32, .expect = E::Rgb,
                  .alphaBits = 8, .attributesType = 2},
    RoundTripCase{.name = "Bgra32FooterWithoutExtension", .format = F::Bgra32, .expect = E::Rgba, .alphaBits = 8,
                  .footer = true},
    RoundTripCase{.name = "Rgb16ExtensionSaysAlpha", .format = F::Rgb16, .expect = E::Rgba, .attributesType = 3},
    RoundTripCase{.name = "Mapped24", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 24},
    RoundTripCase{.name = "Mapped15FirstIndex5", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 15,
                  .mapFirst = 5},
    RoundTripCase{.name = "Mapped16NoAlphaBit", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 16},
    RoundTripCase{.name = "Mapped16OneAlphaBit", .format = F::Mapped, .expect = E::Rgba, .alphaBits = 1,
                  .mapEntryBits = 16},
    RoundTripCase{.name = "Mapped32WithAlpha", .format = F::Mapped, .expect = E::Rgba, .alphaBits = 8,
                  .mapEntryBits = 32},
    RoundTripCase{.name = "Mapped32WithoutAlphaBits", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 32},
    RoundTripCase{.name = "Mapped32AlphaZeroEverywhere", .format = F::Mapped, .expect = E::Palette, .alphaBits = 8,
                  .mapEntryBits = 32, .transparentEverywhere = true},
    RoundTripCase{.name = "Mapped24RleFirstIndex200", .format = F::Mapped, .expect = E::Palette, .rle = true,
                  .origin = O::BottomRight, .mapEntryBits = 24, .mapFirst = 200},
    RoundTripCase{.name = "Mapped16BitIndexesFirst1000", .format = F::Mapped, .expect = E::Palette, .indexBits = 16,
                  .mapEntryBits = 24, .mapFirst = 1000},
    RoundTripCase{.name = "Mapped16BitIndexesRleWithAlpha", .format = F::Mapped, .expect = E::Rgba, .rle = true,
                  .origin = O::TopLeft, .alphaBits = 8, .indexBits = 16, .mapEntryBits = 32, .mapFirst = 70}
), testing::Values(Method{"none", COMPRESSION_NONE}, Method{"lzw", COMPRESSION_LZW},
                   Method{"deflate", COMPRESSION_ADOBE_DEFLATE}, Method{"packbits", COMPRESSION_PACKBITS},
                   Method{"zstd", COMPRESSION_ZSTD})),
[](const testing::TestParamInfo<std::tuple<RoundTripCase, Method>>& info) {
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
});
// clang-format on

} // namespace
} // namespace pellucine::test
