// Bad input: each refused with its own message and exit code, leaving no output behind.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <functional>

namespace pellucine::test {
namespace {

// Builds a true-colour TGA of width by height with every pixel alike. The cases below count on its
// default layout, an 18-byte header and then six 3-byte pixels: ShortHeader cuts 18 + 3*6 - 17 =
// 19 bytes of 36 and leaves 17, one byte short of a header.
TgaBuilder trueColour(std::uint16_t width = 3, std::uint16_t height = 2) {
    TgaBuilder b;
    b.width = width;
    b.height = height;
    b.pixels.assign(std::size_t{width} * height, bgr24(1, 2, 3));
    return b;
}

// Turns trueColour into a colour-mapped image (type 1) with two 24-bit map entries that start at
// index 4, so only indices 4 and 5 are in the map. The pixels alternate between them, and an index
// of 3 or 6 falls outside. A 16-bit index lets a case store 60000.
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

// Builds the file unchanged, so that a case reads the same way as one built with changed().
std::vector<std::uint8_t> bytes(const TgaBuilder& b) {
    return b.build();
}

// Takes the builder by value, so each case edits its own copy. The change goes through the
// builder's fields before build(), so the header is written from the edited values. withByte, by
// contrast, patches one byte of a file already built.
template <typename Change> std::vector<std::uint8_t> changed(TgaBuilder b, Change change) {
    change(b);
    return b.build();
}

// Sets one byte of a built file. at() throws std::out_of_range when the offset lies past the end,
// so a case with a wrong offset fails instead of writing outside the vector.
std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> file, std::size_t at, std::uint8_t value) {
    file.at(at) = value;
    return file;
}

// Drops the last drop bytes. For example, cut(bytes(trueColour()), 1) leaves the pixel data one
// byte short.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> file, std::size_t drop) {
    file.resize(file.size() - drop);
    return file;
}

// input is a function, so each file is built inside the test body when the case runs. exitCode and
// message are what the converter must report for that file.
struct RefusalCase {
    std::string name;
    std::function<std::vector<std::uint8_t>()> input;
    int exitCode;
    std::string message;
};

// gtest prints a parameter through operator<<, so a failing case shows up under its name.
std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Writes the case's bytes as bad.tga and converts them. The test expects the case's exit code and
// exactly one stderr line of the form "pellucine-convert: PATH: MESSAGE". The directory must then
// hold only bad.tga, so neither out.tiff nor any other file the conversion made may survive the
// refusal.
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
                "not a TGA"},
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

// The first bytes of another format's file, then enough of the rest to fill more than a TGA header.
std::vector<std::uint8_t> fileStarting(std::string_view start, std::size_t size = 64) {
    // Copies the signature as given. A string_view keeps its embedded zero bytes, which a C string
    // would end at. When start is already size bytes or longer, nothing is added.
    std::vector<std::uint8_t> file(start.begin(), start.end());
    // Each filler byte is its position times 7, kept to a byte (position 20 gives 140), so the
    // fill is the same on every run. At size 12 the PNG case stays under the 18-byte TGA header:
    // it is still named as a PNG, but it exits as truncated.
    for (std::size_t i = file.size(); i < size; ++i)
        file.push_back(static_cast<std::uint8_t>(i * 7));
    return file;
}

using namespace std::string_view_literals;

// A file of another format named .tga is named for what it is, with the exit status its refusal as a TGA
// has; first bytes that only resemble a signature keep the TGA reason.
// clang-format off
INSTANTIATE_TEST_SUITE_P(OtherFormats, Refusal, testing::Values(
    RefusalCase{"Png", [] { return fileStarting("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv); }, ExitUnsupported,
                "a PNG image, not a TGA"},
    RefusalCase{"PngShorterThanATgaHeader", [] { return fileStarting("\x89PNG\r\n\x1A\n"sv, 12); }, ExitTruncated,
                "a PNG image, not a TGA"},
    RefusalCase{"Jpeg", [] { return fileStarting("\xFF\xD8\xFF\xE0\0\x10JFIF\0"sv); }, ExitUnsupported,
                "a JPEG image, not a TGA"},
    RefusalCase{"Gif87a", [] { return fileStarting("GIF87a"sv); }, ExitUnsupported, "a GIF image, not a TGA"},
    RefusalCase{"Gif89a", [] { return fileStarting("GIF89a"sv); }, ExitUnsupported, "a GIF image, not a TGA"},
    RefusalCase{"Bmp", [] { return fileStarting("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv); },
                ExitUnsupported, "a BMP image, not a TGA"},
    RefusalCase{"TiffLittleEndian", [] { return fileStarting("II*\0\x08\0\0\0"sv); }, ExitUnsupported,
                "a TIFF image, not a TGA"},
    RefusalCase{"TiffBigEndian", [] { return fileStarting("MM\0*\0\0\0\x08"sv); }, ExitUnsupported,
                "a TIFF image, not a TGA"},
    RefusalCase{"BigTiff", [] { return fileStarting("II+\0\x08\0\0\0"sv); }, ExitUnsupported,
                "a TIFF image, not a TGA"},
    RefusalCase{"Dds", [] { return fileStarting("DDS \x7C\0\0\0\x07\x10\0\0"sv, 128); }, ExitUnsupported,
                "a DDS texture, not a TGA"},
    RefusalCase{"Ktx", [] { return fileStarting("\xABKTX 11\xBB\r\n\x1A\n\x01\x02\x03\x04"sv); }, ExitUnsupported,
                "a KTX texture, not a TGA"},
    RefusalCase{"Psd", [] { return fileStarting("8BPS\0\x01\0\0\0\0\0\0\0\x03"sv); }, ExitUnsupported,
                "a PSD image, not a TGA"},
    RefusalCase{"WebP", [] { return fileStarting("RIFF\x38\0\0\0WEBPVP8 "sv); }, ExitUnsupported,
                "a WebP image, not a TGA"},
    RefusalCase{"OpenExr", [] { return fileStarting("v/1\x01\x02\0\0\0channels"sv); }, ExitUnsupported,
                "an OpenEXR image, not a TGA"},
    RefusalCase{"RadianceHdr", [] { return fileStarting("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"sv); },
                ExitUnsupported, "a Radiance HDR image, not a TGA"},
    RefusalCase{"Zip", [] { return fileStarting("PK\x03\x04\x14\0\0\0\x08\0"sv); }, ExitUnsupported,
                "a ZIP archive, not a TGA"},
    RefusalCase{"Gzip", [] { return fileStarting("\x1F\x8B\x08\0\0\0\0\0\0\x03"sv); }, ExitUnsupported,
                "a gzip file, not a TGA"},
    // Like a signature in part only: another RIFF file, a text beginning "BM", a truncated PNG signature.
    RefusalCase{"RiffThatIsNoWebP", [] { return fileStarting("RIFF\x24\0\0\0WAVEfmt "sv); }, ExitUnsupported,
                "not a TGA"},
    RefusalCase{"TextStartingWithBM", [] { return fileStarting("BMX is a bicycle sport.\n"sv); }, ExitUnsupported,
                "not a TGA"},
    RefusalCase{"HalfAPngSignature", [] { return fileStarting("\x89PNG\0\0\0\0"sv); }, ExitUnsupported,
                "not a TGA"}
), [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });
// clang-format on

struct LookalikeCase {
    // The gtest name suffix for the case.
    std::string name;
    std::uint8_t idLength; // the first byte of a file
};

// Prints the case by its name in failure output, as RefusalCase does.
std::ostream& operator<<(std::ostream& os, const LookalikeCase& c) {
    return os << c.name;
}

// Parameterised on one first byte per case.
class Lookalike : public testing::TestWithParam<LookalikeCase> {};

// A TGA's first byte is the length of its image ID, and may be any byte a signature starts with; its
// second, the colour map type, is 0 or 1, which no signature has. So such a TGA converts as ever.
TEST_P(Lookalike, ConvertsAsTheTgaItIs) {
    // Starts from the 3-by-2 true-colour image, then fills the image ID with idLength bytes of
    // 'x'. The header's first byte then equals idLength while the second stays a valid colour map
    // type.
    TgaBuilder b = trueColour();
    b.imageId.assign(GetParam().idLength, 'x');
    // Six different pixels, so that an image ID skipped by the wrong length shifts the samples and
    // the comparison fails.
    b.pixels = {bgr24(1, 2, 3),    bgr24(4, 5, 6),    bgr24(7, 8, 9),
                bgr24(10, 11, 12), bgr24(13, 14, 15), bgr24(16, 17, 18)};
    TempDir dir;
    writeFile(dir.file("in.tga"), b.build());
    // Checks that the builder really put idLength first. Without this, a case could pass without
    // ever starting like the signature it is named for.
    ASSERT_EQ(readFile(dir.file("in.tga")).front(), GetParam().idLength);

    // The conversion must succeed, and its samples must match rgbSamples(b) exactly. The file must
    // not be refused on its first byte, and it must not be read with the wrong ID length either.
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"));
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, rgbSamples(b));
}

// Each first byte is the first byte of a signature in the OtherFormats cases above. Those cases
// include BMP ('B'), PNG (0x89), JPEG (0xFF), gzip (0x1F), little-endian TIFF ('I') and RIFF/WebP
// ('R').
INSTANTIATE_TEST_SUITE_P(FirstBytes, Lookalike,
                         testing::Values(LookalikeCase{"LikeABmp", 'B'}, LookalikeCase{"LikeAPng", 0x89},
                                         LookalikeCase{"LikeAJpeg", 0xFF}, LookalikeCase{"LikeAGzip", 0x1F},
                                         LookalikeCase{"LikeATiff", 'I'}, LookalikeCase{"LikeAWebP", 'R'}),
                         [](const testing::TestParamInfo<LookalikeCase>& info) { return info.param.name; });

} // namespace
} // namespace pellucine::test
