/*
 * Builds each round-trip case's TGA file in memory, along with the exact samples its TIFF must
 * hold. picture() draws the case's RGBA picture. storedValue() encodes each pixel the way the
 * case's format stores it, either as a pixel or as a colour-map entry. decodedValue() gives the
 * RGBA the converter must recover, keeping only what that encoding preserves. makeFixture() feeds
 * both into a TgaBuilder and into the expected-sample list, and everyVariant() and everyMethod()
 * hold the tables the parameterised test combines.
 */
#include "RoundTripVariants.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace pellucine::test {

// Printing only the name lets GoogleTest show a readable case in failure messages instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) {
    return os << c.name;
}

std::ostream& operator<<(std::ostream& os, const Method& m) {
    return os << m.name;
}

namespace {

// picture() caps every colour channel at alpha when a case's attributes type equals this, and
// those cases expect premultiplied output.
constexpr std::uint8_t kPremultipliedAlpha = 4; // the extension area's attributes type

// The picture every case stores: rows 1 and 2 are one colour, so run-length packets span scanlines
// whatever the origin; alpha takes 0, 255 and values between. Premultiplied, no channel exceeds alpha.
std::vector<Rgba> picture(const RoundTripCase& c) {
    // Pixels are pushed row by row, top row first, left to right; the expected samples later
    // follow the same order.
    std::vector<Rgba> pixels;
    for (unsigned y = 0; y < c.height; ++y)
        for (unsigned x = 0; x < c.width; ++x) {
            // Rows 1 and 2 use this fixed colour at alpha 128, so the Rgb16 threshold gives them
            // the attribute bit.
            Rgba p{200, 100, 52, 128};
            // Red cycles every 6 columns (x=5 gives 213), green stays at 34 or more (y=7, x=6
            // gives 250-210-6), blue wraps modulo 256, and alpha is 0 on every third column,
            // otherwise 255-(x%6)*20 (x=5 gives 155).
            if (y != 1 && y != 2)
                p = {static_cast<std::uint8_t>(8 + 41 * (x % 6)),
                     static_cast<std::uint8_t>(250 - 30 * (y % 8) - x % 7),
                     static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                     static_cast<std::uint8_t>(x % 3 == 0 ? 0 : 255 - x % 6 * 20)};
            // Applied after the colour is chosen, so every pixel, including rows 1 and 2, ends
            // with alpha 0.
            if (c.transparentEverywhere)
                p.a = 0;
            // Runs after the transparency step, so an all-transparent premultiplied picture
            // becomes all zeros; {200,100,52,128} becomes {128,100,52,128}.
            if (c.attributesType == kPremultipliedAlpha)
                p = {std::min(p.r, p.a), std::min(p.g, p.a), std::min(p.b, p.a), p.a};
            pixels.push_back(p);
        }
    return pixels;
}

// Keeps the top 5 bits: 200 becomes 25.
unsigned to5(std::uint8_t v) {
    return v >> 3;
}
// Scales 0..31 back to 0..255 with rounding: 25 gives round(205.65) = 206, so a stored red of 200
// reads back as 206.
std::uint8_t widen5(unsigned v5) {
    return static_cast<std::uint8_t>(std::lround(v5 * 255.0 / 31.0));
}

// A picture pixel as the file's format stores it, and as the converter must give it back (RGBA).
std::uint32_t storedValue(Format format, std::uint8_t bits, const Rgba& p) {
    // For every format but Mapped, `bits` is ignored and the pixel itself is encoded; grey formats
    // take red as the grey level.
    switch (format) {
    case Format::Grey8:
        return p.r;
    case Format::GreyAlpha16:
        return greyAlpha16(p.r, p.a);
    case Format::Rgb15:
        return argb1555(false, to5(p.r), to5(p.g), to5(p.b));
    case Format::Rgb16:
        // The single attribute bit is set only when alpha is at least 128, matching the threshold
        // decodedValue uses.
        return argb1555(p.a >= 128, to5(p.r), to5(p.g), to5(p.b));
    case Format::Bgr24:
        return bgr24(p.r, p.g, p.b);
    case Format::Bgra32:
        return bgra32(p.r, p.g, p.b, p.a);
    case Format::Mapped:
        break;
    }
    // Only mapped cases reach here; the colour-map entry width picks the entry's encoding, and any
    // width not listed, such as 32, is stored as BGRA.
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
    // A mapped case decodes as its entry format would: 8-bit entries as grey, 15 and 16 as 5-bit
    // colour, and 24 or 32 fall to the default, where the picture comes back unchanged.
    const Format colour = format == Format::Mapped ? (bits == 8    ? Format::Grey8
                                                      : bits == 15 ? Format::Rgb15
                                                      : bits == 16 ? Format::Rgb16
                                                                   : Format::Bgra32)
                                                   : format;
    switch (colour) {
    case Format::Grey8:
        // Mapped grey entries carry no alpha, so 255 is expected; a direct Grey8 case keeps p.a,
        // which its Grey expectation never reads.
        return {p.r, p.r, p.r, static_cast<std::uint8_t>(format == Format::Mapped ? 255 : p.a)};
    case Format::GreyAlpha16:
        return {p.r, p.r, p.r, p.a};
    case Format::Rgb15:
        // Each channel goes through the 5-bit loss and back, and alpha is always opaque.
        return {widen5(to5(p.r)), widen5(to5(p.g)), widen5(to5(p.b)), 255};
    case Format::Rgb16:
        return {widen5(to5(p.r)), widen5(to5(p.g)), widen5(to5(p.b)),
                static_cast<std::uint8_t>(p.a >= 128 ? 255 : 0)};
    default:
        // Formats with 8 bits per channel lose nothing, so the picture pixel is what must come
        // back.
        return p;
    }
}

} // namespace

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
    // An engaged optional adds an extension area even when its value is 0, so "says no alpha"
    // cases still carry one.
    if (c.attributesType)
        b.extension = TgaExtension{.attributesType = *c.attributesType};
    // Gives the TGA image type codes: 1 for colour-mapped, 3 for the two grey formats at the start
    // of the enum, 2 for true colour; run-length adds 8, so Bgr24 with rle gives 10.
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
        // Mapped pixels are indexes, 8 bits unless the case asks for 16.
        b.pixelBits = c.indexBits;
        break;
    }
    if (c.format == Format::Mapped) {
        b.mapFirst = c.mapFirst;
        b.mapEntryBits = c.mapEntryBits;
        // Builds the palette in order of first appearance: the first distinct entry gets mapFirst,
        // the next mapFirst+1, and so on (200, 201, … for Mapped24RleFirstIndex200); repeated
        // colours reuse their index.
        std::map<std::uint32_t, std::uint32_t> indexOf;
        for (const Rgba& p : pixels) {
            const std::uint32_t entry = storedValue(c.format, c.mapEntryBits, p);
            // The index is computed before the push, so it equals mapFirst plus the number of
            // entries already stored.
            if (indexOf.emplace(entry, c.mapFirst + b.mapEntries.size()).second)
                b.mapEntries.push_back(entry);
            b.pixels.push_back(indexOf[entry]);
        }
    } else {
        for (const Rgba& p : pixels)
            b.pixels.push_back(storedValue(c.format, 0, p));
        if (c.unusedColourMap) {
            b.mapEntryBits = 24;
            // Three arbitrary 24-bit entries that no pixel refers to, so the converter must read
            // past the map without using it.
            b.mapEntries = {0x102030, 0x405060, 0x708090};
        }
    }

    // The TGA is built first; the expected list is then filled in picture order, top row first,
    // whatever origin the file declares.
    Fixture fixture{b.build(), {}};
    for (const Rgba& p : pixels) {
        const Rgba d = decodedValue(c.format, c.mapEntryBits, p);
        // Palette expectations list RGB triples because the test compares samples with palettes
        // resolved; Grey keeps only red and GreyAlpha keeps grey and alpha.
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

namespace {
using F = Format;
using E = Expect;
using O = Origin;
} // namespace

// clang-format off
const std::vector<RoundTripCase>& everyVariant() {
    // A function-local static is built once on first call, so the reference handed out stays
    // valid; fields a case omits take the struct's defaults (6×4, bottom-left, 8-bit indexes, raw
    // packets up to 128).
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
    // The test instantiation reads this table once to generate every case's parameters.
    return cases;
}
// clang-format on

const std::vector<Method>& everyMethod() {
    // Each method pairs the name given on the command line with the TIFF compression tag the test
    // expects in the output.
    static const std::vector<Method> methods{{"none", COMPRESSION_NONE},
                                             {"lzw", COMPRESSION_LZW},
                                             {"deflate", COMPRESSION_ADOBE_DEFLATE},
                                             {"packbits", COMPRESSION_PACKBITS},
                                             {"zstd", COMPRESSION_ZSTD}};
    return methods;
}

} // namespace pellucine::test
