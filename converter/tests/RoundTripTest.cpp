// Every TGA variant, built in code, converted with every compression method and read back with libtiff:
// layout and every sample. Then every output once more through the readers users have: libtiff's RGBA
// interface, Pillow and ImageMagick.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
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

constexpr std::uint8_t kPremultipliedAlpha = 4; // the extension area's attributes type

// The picture every case stores: rows 1 and 2 are one colour, so run-length packets span scanlines
// whatever the origin; alpha takes 0, 255 and values between. Premultiplied, no channel exceeds alpha.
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
            if (c.attributesType == kPremultipliedAlpha)
                p = {std::min(p.r, p.a), std::min(p.g, p.a), std::min(p.b, p.a), p.a};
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
    case 8: // a grey level, as netpbm writes a grey image's map
        return p.r;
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
    const Format colour = format == Format::Mapped ? (bits == 8    ? Format::Grey8
                                                      : bits == 15 ? Format::Rgb15
                                                      : bits == 16 ? Format::Rgb16
                                                                   : Format::Bgra32)
                                                   : format;
    switch (colour) {
    case Format::Grey8:
        return {p.r, p.r, p.r, static_cast<std::uint8_t>(format == Format::Mapped ? 255 : p.a)};
    case Format::GreyAlpha16:
        return {p.r, p.r, p.r, p.a};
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
    EXPECT_EQ(tiff.resolutionUnit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(tiff.xResolution, 72.0f);
    EXPECT_FLOAT_EQ(tiff.yResolution, 72.0f);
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
    EXPECT_EQ(tiff.bitsPerSample, 8);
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
const std::vector<RoundTripCase>& everyVariant() {
    static const std::vector<RoundTripCase> cases{
    RoundTripCase{.name = "Grey8", .format = F::Grey8, .expect = E::Grey},
    RoundTripCase{.name = "Grey8RleTopLeft", .format = F::Grey8, .expect = E::Grey, .rle = true, .origin = O::TopLeft},
    RoundTripCase{.name = "GreyAlpha16", .format = F::GreyAlpha16, .expect = E::GreyAlpha, .alphaBits = 8},
    RoundTripCase{.name = "GreyAlpha16WithoutAlphaBits", .format = F::GreyAlpha16, .expect = E::Grey},
    RoundTripCase{.name = "GreyAlpha16ExtensionSaysPremultiplied", .format = F::GreyAlpha16,
                  .expect = E::RgbaPremultiplied, .attributesType = 4},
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
    RoundTripCase{.name = "Bgra32WithoutAlphaBitsKeepsTheMask", .format = F::Bgra32, .expect = E::Rgba},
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
    RoundTripCase{.name = "Bgra32ExtensionSaysNoAlphaKeepsTheMask", .format = F::Bgra32, .expect = E::Rgba,
                  .alphaBits = 8, .attributesType = 0},
    RoundTripCase{.name = "Bgra32ExtensionSaysNoAlphaWithoutAlphaBitsKeepsTheMask", .format = F::Bgra32,
                  .expect = E::Rgba, .attributesType = 0},
    RoundTripCase{.name = "Bgra32RleExtensionSaysNoAlphaWithoutAlphaBitsAlphaZeroEverywhere", .format = F::Bgra32,
                  .expect = E::Rgb, .rle = true, .attributesType = 0, .transparentEverywhere = true},
    RoundTripCase{.name = "Bgra32ExtensionSaysIgnoreKeepsTheMask", .format = F::Bgra32, .expect = E::Rgba,
                  .alphaBits = 8, .attributesType = 1},
    RoundTripCase{.name = "Bgra32ExtensionSaysRetainUndefinedKeepsTheMask", .format = F::Bgra32, .expect = E::Rgba,
                  .alphaBits = 8, .attributesType = 2},
    RoundTripCase{.name = "Bgra32FooterWithoutExtension", .format = F::Bgra32, .expect = E::Rgba, .alphaBits = 8,
                  .footer = true},
    RoundTripCase{.name = "Rgb16ExtensionSaysAlpha", .format = F::Rgb16, .expect = E::Rgba, .attributesType = 3},
    RoundTripCase{.name = "Rgb16ExtensionSaysNoAlphaDropsTheAttributeBit", .format = F::Rgb16, .expect = E::Rgb,
                  .alphaBits = 1, .attributesType = 0},
    RoundTripCase{.name = "Mapped24", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 24},
    RoundTripCase{.name = "Mapped8EntriesAreGreyLevels", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 8},
    RoundTripCase{.name = "Mapped15FirstIndex5", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 15,
                  .mapFirst = 5},
    RoundTripCase{.name = "Mapped16NoAlphaBit", .format = F::Mapped, .expect = E::Palette, .mapEntryBits = 16},
    RoundTripCase{.name = "Mapped16OneAlphaBit", .format = F::Mapped, .expect = E::Rgba, .alphaBits = 1,
                  .mapEntryBits = 16},
    RoundTripCase{.name = "Mapped32WithAlpha", .format = F::Mapped, .expect = E::Rgba, .alphaBits = 8,
                  .mapEntryBits = 32},
    RoundTripCase{.name = "Mapped32WithoutAlphaBitsKeepsAlpha", .format = F::Mapped, .expect = E::Rgba,
                  .mapEntryBits = 32},
    RoundTripCase{.name = "Mapped32AlphaZeroEverywhere", .format = F::Mapped, .expect = E::Palette, .alphaBits = 8,
                  .mapEntryBits = 32, .transparentEverywhere = true},
    RoundTripCase{.name = "Mapped32WithoutAlphaBitsAlphaZeroEverywhere", .format = F::Mapped, .expect = E::Palette,
                  .mapEntryBits = 32, .transparentEverywhere = true},
    RoundTripCase{.name = "Mapped32ExtensionSaysNoAlphaKeepsAlpha", .format = F::Mapped, .expect = E::Rgba,
                  .mapEntryBits = 32, .attributesType = 0},
    RoundTripCase{.name = "Mapped32ExtensionSaysPremultiplied", .format = F::Mapped, .expect = E::RgbaPremultiplied,
                  .mapEntryBits = 32, .attributesType = 4},
    RoundTripCase{.name = "Mapped24RleFirstIndex200", .format = F::Mapped, .expect = E::Palette, .rle = true,
                  .origin = O::BottomRight, .mapEntryBits = 24, .mapFirst = 200},
    RoundTripCase{.name = "Mapped16BitIndexesFirst1000", .format = F::Mapped, .expect = E::Rgb, .indexBits = 16,
                  .mapEntryBits = 24, .mapFirst = 1000},
    RoundTripCase{.name = "Mapped16BitIndexes15BitEntriesRle", .format = F::Mapped, .expect = E::Rgb, .rle = true,
                  .indexBits = 16, .mapEntryBits = 15},
    RoundTripCase{.name = "Mapped16BitIndexesRleWithAlpha", .format = F::Mapped, .expect = E::Rgba, .rle = true,
                  .origin = O::TopLeft, .alphaBits = 8, .indexBits = 16, .mapEntryBits = 32, .mapFirst = 70}};
    return cases;
}
// clang-format on

const std::vector<Method>& everyMethod() {
    static const std::vector<Method> methods{{"none", COMPRESSION_NONE},
                                             {"lzw", COMPRESSION_LZW},
                                             {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                             {"packbits", COMPRESSION_PACKBITS},
                                             {"zstd", COMPRESSION_ZSTD}};
    return methods;
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, RoundTrip,
                         testing::Combine(testing::ValuesIn(everyVariant()),
                                          testing::ValuesIn(everyMethod())),
                         [](const testing::TestParamInfo<std::tuple<RoundTripCase, Method>>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

// Writes each file's pixels as 8-bit RGBA beside it (FILE.pillow), or why Pillow can't (FILE.pillow-error).
constexpr const char* kPillowReadBack = R"(import sys
from PIL import Image
for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            pixels = image.convert("RGBA").tobytes()
        with open(path + ".pillow", "wb") as out:
            out.write(pixels)
    except Exception as error:
        with open(path + ".pillow-error", "w") as out:
            out.write(repr(error))
)";

// A TIFF's pixels as libtiff's scanline reader gives them, widened to RGBA.
struct Pixels {
    std::vector<Rgba> rgba;
    bool premultiplied = false;
};

Pixels pixelsOf(const TiffImage& tiff) {
    const std::vector<std::uint8_t> samples = tiff.resolvedSamples();
    const std::size_t channels = tiff.photometric == PHOTOMETRIC_PALETTE ? 3 : tiff.samplesPerPixel;
    Pixels pixels;
    pixels.premultiplied = tiff.extraSamples == std::vector<std::uint16_t>{EXTRASAMPLE_ASSOCALPHA};
    for (std::size_t i = 0; i + channels <= samples.size(); i += channels) {
        const std::uint8_t* s = samples.data() + i;
        const bool colour = channels >= 3;
        const bool alpha = channels == 2 || channels == 4;
        pixels.rgba.push_back(
            {s[0], colour ? s[1] : s[0], colour ? s[2] : s[0], alpha ? s[channels - 1] : std::uint8_t{255}});
    }
    return pixels;
}

std::vector<Rgba> rgbaFromBytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<Rgba> pixels;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return pixels;
}

// Through TIFFReadRGBAImage, top row first.
std::vector<Rgba> libtiffRgba(const std::string& path, std::string& error) {
    const TiffHandle tif(TIFFOpen(path.c_str(), "r"));
    char message[1024] = "";
    if (!tif || !TIFFRGBAImageOK(tif.get(), message)) {
        error = message;
        return {};
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        error = "TIFFReadRGBAImageOriented failed";
        return {};
    }
    std::vector<Rgba> pixels;
    for (const std::uint32_t p : raster)
        pixels.push_back({static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                          static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))});
    return pixels;
}

bool within1(unsigned a, unsigned b) {
    return a + 1 >= b && b + 1 >= a;
}

// Readers differ in how they give alpha back: straight (Pillow, ImageMagick, libtiff for grey) or
// premultiplied (libtiff for colour). A pixel shown one way is compared with the stored one converted so,
// to within the one step that rounding takes; a colour under zero alpha is no colour once premultiplied.
bool showsPixel(const Rgba& stored, bool storedPremultiplied, const Rgba& shown, bool shownPremultiplied) {
    if (shown.a != stored.a)
        return false;
    const auto expected = [&](std::uint8_t value) -> unsigned {
        if (storedPremultiplied == shownPremultiplied)
            return value;
        if (shownPremultiplied)
            return (value * stored.a + 127u) / 255u;
        return std::min(255u, (value * 255u + stored.a / 2u) / stored.a);
    };
    if (storedPremultiplied && !shownPremultiplied && stored.a == 0)
        return true;
    return within1(shown.r, expected(stored.r)) && within1(shown.g, expected(stored.g)) &&
           within1(shown.b, expected(stored.b));
}

testing::AssertionResult shows(const Pixels& stored, const std::vector<Rgba>& shown,
                               const std::string& error) {
    if (shown.size() != stored.rgba.size())
        return testing::AssertionFailure() << shown.size() << " pixels instead of " << stored.rgba.size()
                                           << (error.empty() ? "" : ": " + error);
    for (const bool premultiplied : {false, true}) {
        std::size_t i = 0;
        while (i < shown.size() && showsPixel(stored.rgba[i], stored.premultiplied, shown[i], premultiplied))
            ++i;
        if (i == shown.size())
            return testing::AssertionSuccess();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Rgba& a = stored.rgba[i];
        const Rgba& b = shown[i];
        if (!showsPixel(a, stored.premultiplied, b, false) && !showsPixel(a, stored.premultiplied, b, true))
            return testing::AssertionFailure()
                   << "pixel " << i << " is " << +b.r << "," << +b.g << "," << +b.b << "," << +b.a
                   << " for stored " << +a.r << "," << +a.g << "," << +a.b << "," << +a.a;
    }
    return testing::AssertionFailure() << "straight alpha in some pixels, premultiplied in others";
}

std::vector<Rgba> readerOutput(const std::string& path, const std::string& errorPath, std::string& error) {
    if (std::filesystem::exists(errorPath)) {
        const std::vector<std::uint8_t> text = readFile(errorPath);
        error.assign(text.begin(), text.end());
    }
    return std::filesystem::exists(path) ? rgbaFromBytes(readFile(path)) : std::vector<Rgba>{};
}

// ImageMagick 6 refuses a TIFF smaller than about its width in bytes ("insufficient image data"), its own
// as much as ours: a wide image that compresses well. Such a file reaches it as a copy with zero bytes
// appended, which no TIFF reader reads. Returns the file ImageMagick is to read.
std::string forImageMagick(const std::string& tiff, std::uint32_t width,
                           const std::filesystem::path& padded) {
    const std::size_t enough = width + std::size_t{128};
    std::vector<std::uint8_t> bytes = readFile(tiff);
    if (bytes.size() >= enough)
        return tiff;
    bytes.resize(enough);
    const std::string copy = (padded / std::filesystem::path(tiff).filename()).string();
    writeFile(copy, bytes);
    return copy;
}

struct ReadBackFile {
    std::string tiff;
    std::string imageMagickPixels; // beside the file ImageMagick reads
};

TEST(ReadBack, EveryOutputShowsTheSamePixelsInLibtiffsRgbaInterfacePillowAndImageMagick) {
    PELLUCINE_REQUIRE_READER(PELLUCINE_PYTHON3, "python3 with Pillow (python3-pil)");
    PELLUCINE_REQUIRE_READER(PELLUCINE_IMAGEMAGICK, "ImageMagick (imagemagick)");
    TempDir dir;
    const std::filesystem::path padded = dir.path() / "padded";
    std::filesystem::create_directory(padded);
    std::vector<ReadBackFile> files;
    std::vector<std::string> pillow{PELLUCINE_PYTHON3, "-c", kPillowReadBack};
    std::vector<std::string> imageMagick{PELLUCINE_IMAGEMAGICK};
    for (const RoundTripCase& c : everyVariant()) {
        writeFile(dir.file(c.name + ".tga"), makeFixture(c).tga);
        for (const Method& method : everyMethod()) {
            const std::string tiff = dir.file(c.name + "_" + method.name + ".tiff");
            const CliResult result = convert(dir.file(c.name + ".tga"), tiff, method.name);
            ASSERT_EQ(result.exitCode, ExitOk) << tiff << ": " << result.err;
            const std::string read = forImageMagick(tiff, c.width, padded);
            files.push_back({tiff, read.substr(0, read.size() - 5) + ".im"});
            pillow.push_back(tiff);
            imageMagick.push_back(read);
        }
    }
    imageMagick.insert(imageMagick.end(), {"-depth", "8", "-set", "filename:out", "%d/%t", "+adjoin",
                                           "rgba:%[filename:out].im"});
    for (const auto& command : {pillow, imageMagick}) {
        const ChildResult result = ChildProcess(command).wait();
        EXPECT_TRUE(result.exitCode == 0 && !result.timedOut) << command[0] << " failed: " << result.err;
    }

    for (const ReadBackFile& file : files) {
        SCOPED_TRACE(file.tiff);
        const Pixels stored = pixelsOf(readTiff(file.tiff));
        std::string libtiffError, pillowError, imageMagickError;
        EXPECT_TRUE(shows(stored, libtiffRgba(file.tiff, libtiffError), libtiffError))
            << "libtiff's RGBA interface";
        EXPECT_TRUE(shows(stored,
                          readerOutput(file.tiff + ".pillow", file.tiff + ".pillow-error", pillowError),
                          pillowError))
            << "Pillow";
        EXPECT_TRUE(
            shows(stored, readerOutput(file.imageMagickPixels, {}, imageMagickError), imageMagickError))
            << "ImageMagick";
    }
}

} // namespace
} // namespace pellucine::test
