// Bad input: each refused with its own message and exit code, leaving no output behind.

#include "Cli.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace pellucine::test {
namespace {

TgaBuilder trueColour(std::uint16_t width = 3, std::uint16_t height = 2) {
    TgaBuilder b;
    b.width = width;
    b.height = height;
    b.pixels.assign(std::size_t{width} * height, bgr24(1, 2, 3));
    return b;
}

TgaBuilder mapped(std::uint8_t indexBits = 8) {
    TgaBuilder b = trueColour();
    b.imageType = 1;
    b.pixelBits = indexBits;
    b.mapFirst = 4;
    b.mapEntryBits = 24;
    b.mapEntries = {bgr24(9, 9, 9), bgr24(8, 8, 8)};
    b.pixels = {4, 5, 4, 5, 4, 5};
    return b;
}

std::vector<std::uint8_t> bytes(const TgaBuilder& b) {
    return b.build();
}

template <typename Change> std::vector<std::uint8_t> changed(TgaBuilder b, Change change) {
    change(b);
    return b.build();
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> file, std::size_t at, std::uint8_t value) {
    file.at(at) = value;
    return file;
}

std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

struct RefusalCase {
    std::string name;
    std::function<std::vector<std::uint8_t>()> input;
    int exitCode;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesOneClearLineAndNoOutput) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    const std::string in = dir.file("bad.tga");
    writeFile(in, c.input());

    const CliResult result = convert(in, dir.file("out.tiff"));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, "pellucine-convert: " + in + ": " + c.message + "\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bad.tga"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BadInputs, Refusal, testing::Values(
    RefusalCase{"EmptyFile", [] { return std::vector<std::uint8_t>{}; }, ExitTruncated, "truncated header"},
    RefusalCase{"ShortHeader", [] { return cut(bytes(trueColour()), 18 + 3 * 6 - 17); }, ExitTruncated,
                "truncated header"},
    RefusalCase{"NoImageData", [] { return withByte(bytes(trueColour()), 2, 0); }, ExitUnsupported,
                "unsupported image type 0"},
    RefusalCase{"UnknownImageType", [] { return withByte(bytes(trueColour()), 2, 32); }, ExitUnsupported,
                "unsupported image type 32"},
    RefusalCase{"UnknownColourMapType", [] { return withByte(bytes(trueColour()), 1, 2); }, ExitUnsupported,
                "unsupported colour map type 2"},
    RefusalCase{"ZeroWidth", [] { return changed(trueColour(), [](TgaBuilder& b) { b.width = 0; b.pixels.clear(); }); },
                ExitMalformed, "zero image width or height"},
    RefusalCase{"ZeroHeight", [] { return changed(trueColour(), [](TgaBuilder& b) { b.height = 0; b.pixels.clear(); }); },
                ExitMalformed, "zero image width or height"},
    RefusalCase{"TrueColourDepth12", [] { return withByte(bytes(trueColour()), 16, 12); }, ExitUnsupported,
                "unsupported pixel depth 12 for a true-colour image"},
    RefusalCase{"TrueColourDepth8", [] { return withByte(bytes(trueColour()), 16, 8); }, ExitUnsupported,
                "unsupported pixel depth 8 for a true-colour image"},
    RefusalCase{"GreyDepth24", [] { return withByte(bytes(trueColour()), 2, 3); }, ExitUnsupported,
                "unsupported pixel depth 24 for a grey image"},
    RefusalCase{"MappedDepth24", [] { return withByte(bytes(mapped()), 16, 24); }, ExitUnsupported,
                "unsupported pixel depth 24 for a colour-mapped image"},
    RefusalCase{"MapEntrySize20", [] { return withByte(bytes(mapped()), 7, 20); }, ExitUnsupported,
                "unsupported colour map entry size 20"},
    RefusalCase{"MappedWithoutMap", [] { return withByte(bytes(mapped()), 1, 0); }, ExitMalformed,
                "colour-mapped image without a colour map"},
    RefusalCase{"MappedWithEmptyMap", [] { return withByte(withByte(bytes(mapped()), 5, 0), 6, 0); }, ExitMalformed,
                "colour-mapped image without a colour map"},
    RefusalCase{"InterleavedScanlines", [] { return withByte(bytes(trueColour()), 17, 0x40); }, ExitUnsupported,
                "unsupported interleaved scanlines"},
    RefusalCase{"ImageIdPastTheEnd", [] { return withByte(cut(bytes(trueColour()), 18), 0, 10); }, ExitTruncated,
                "truncated image ID"},
    RefusalCase{"ColourMapCut", [] { return cut(bytes(mapped()), 6 + 2); }, ExitTruncated, "truncated colour map"},
    RefusalCase{"PixelsOneByteShort", [] { return cut(bytes(trueColour()), 1); }, ExitTruncated, "truncated pixel data"},
    RefusalCase{"PixelsShortBeforeFooter",
                [] { return withByte(changed(trueColour(), [](TgaBuilder& b) { b.footer = true; }), 14, 3); },
                ExitTruncated, "truncated pixel data"},
    RefusalCase{"HeaderClaimsHugeImage", [] { return withByte(withByte(bytes(trueColour()), 13, 0xFF), 15, 0xFF); },
                ExitTruncated, "truncated pixel data"},
    RefusalCase{"RunLengthStreamEndsEarly",
                [] { return cut(changed(trueColour(), [](TgaBuilder& b) { b.imageType = 10; b.pixels[5] = 7; }), 4); },
                ExitTruncated, "truncated pixel data"},
    RefusalCase{"RunLengthHeaderClaimsHugeImage",
                [] { return withByte(withByte(changed(trueColour(), [](TgaBuilder& b) { b.imageType = 10; }), 13, 0xFF),
                                     15, 0xFF); },
                ExitTruncated, "truncated pixel data"},
    RefusalCase{"IndexPastTheMap", [] { return changed(mapped(), [](TgaBuilder& b) { b.pixels[0] = 6; }); },
                ExitMalformed, "colour index 6 outside the colour map"},
    RefusalCase{"IndexBelowTheFirstEntry", [] { return changed(mapped(), [](TgaBuilder& b) { b.pixels[5] = 3; }); },
                ExitMalformed, "colour index 3 outside the colour map"},
    RefusalCase{"SixteenBitIndexPastTheMap",
                [] { return changed(mapped(16), [](TgaBuilder& b) { b.pixels[2] = 60000; }); },
                ExitMalformed, "colour index 60000 outside the colour map"},
    RefusalCase{"RunLengthIndexPastTheMap",
                [] { return changed(mapped(), [](TgaBuilder& b) { b.imageType = 9; b.pixels = {4, 4, 4, 200, 200, 5}; }); },
                ExitMalformed, "colour index 200 outside the colour map"}
), [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
// clang-format on

} // namespace
} // namespace pellucine::test
