// What the TIFF carries besides pixels: TGA 2.0 text fields and pixel aspect ratio, strip layout, the
// choice of BigTIFF.

#include "tiff/TiffWriter.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>

namespace pellucine::test {
namespace {

// Each case holds the TGA's image ID and optional extension, and the tag values expected back. An
// empty string expects an empty tag. The document name defaults to empty and the X resolution to
// 72.
struct MetadataCase {
    std::string name;
    std::string imageId;
    std::optional<TgaExtension> extension;
    std::string artist, description, dateTime, software;
    std::string documentName = "";
    // Derived from the extension's aspect ratio as 72 × denominator / numerator. For example, 2:1
    // gives 36 and 1:3 gives 216. A zero numerator or denominator, 65535:1 and 1:9 all fall back
    // to 72.
    float xResolution = 72; // pixels per inch
};

// Lets gtest print a failing case by its name instead of its raw fields.
std::ostream& operator<<(std::ostream& os, const MetadataCase& c) {
    return os << c.name;
}

class Metadata : public testing::TestWithParam<MetadataCase> {};

// Builds a two-pixel TGA, converts it through the command line, reads the TIFF back and checks
// every carried tag. It also checks that the samples come through unchanged whatever the metadata.
TEST_P(Metadata, CarriesOverIntoTiffTags) {
    const MetadataCase& c = GetParam();
    TgaBuilder b;
    b.width = 2;
    b.height = 1;
    b.pixels = {bgr24(1, 2, 3), bgr24(4, 5, 6)};
    b.imageId = c.imageId;
    b.extension = c.extension;
    TempDir dir;
    writeFile(dir.file("in.tga"), b.build());
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"));
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.artist, c.artist);
    EXPECT_EQ(tiff.description, c.description);
    EXPECT_EQ(tiff.dateTime, c.dateTime);
    EXPECT_EQ(tiff.software, c.software);
    EXPECT_EQ(tiff.documentName, c.documentName);
    EXPECT_FLOAT_EQ(tiff.xResolution, c.xResolution);
    // Y resolution stays 72 in every case, since the aspect ratio scales only X.
    EXPECT_FLOAT_EQ(tiff.yResolution, 72.0f);
    EXPECT_EQ(tiff.resolutionUnit, RESUNIT_INCH);
    EXPECT_EQ(tiff.samples, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

// Sets every field, so the expected tags show the whole mapping. The description is the image ID
// followed by the non-empty comment lines, joined by newlines. The software tag is the name plus
// version 250 shown as 2.50 plus the letter.
TgaExtension fullExtension() {
    TgaExtension e;
    e.author = "Ann Author";
    e.comments = {"first line", "second line", "", ""};
    // Fields run month, day, year, hour, minute, second; they come back as "2021:03:14 15:09:26".
    e.dateTime = {3, 14, 2021, 15, 9, 26};
    e.software = "Painter";
    e.softwareVersion = 250;
    e.versionLetter = 'b';
    e.jobName = "Job 12";
    // Pixels 10:11, so X resolution is 72 × 11 / 10 = 79.2 pixels per inch.
    e.aspectNumerator = 10; // a tenth narrower than tall
    e.aspectDenominator = 11;
    return e;
}

TgaExtension oddExtension() {
    TgaExtension e;
    e.author = "Tab\tin name"; // not printable ASCII: dropped
    // Expected description "after a blank\n\nlast": the leading empty line is dropped, the inner
    // one kept and the trailing ones dropped.
    e.comments = {"", "after a blank", "", "last"};
    e.dateTime = {13, 1, 2021, 0, 0, 0}; // month 13: no date
    e.software = "Tool";                 // version 0: the name alone
    e.jobName = "line\nbreak";           // not printable: dropped
    e.aspectNumerator = 3;               // no denominator: square
    return e;
}

// Only the date varies, always at noon, so the leap-day cases exercise the calendar check alone.
TgaExtension dated(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
    TgaExtension e;
    e.dateTime = {month, day, year, 12, 0, 0};
    return e;
}

// UTF-8 stays as it is; other bytes printable in Latin-1 are taken for it and carried as UTF-8.
TgaExtension nonAscii() {
    TgaExtension e;
    e.author = "Zoë Ærøskøbing";
    e.comments = {"caf\xe9 cr\xe8me", "", "", ""}; // Latin-1
    e.jobName = "\xe6\x97\xa5\xe6\x9c\xac";        // UTF-8 for two CJK characters
    e.software = "T\x80ol";                        // 0x80 is a control in Latin-1: junk
    return e;
}

// Numerator is the pixel's width and denominator its height, matching how the expected X
// resolution is derived.
TgaExtension aspect(std::uint16_t width, std::uint16_t height) {
    TgaExtension e;
    e.aspectNumerator = width;
    e.aspectDenominator = height;
    return e;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, Metadata, testing::Values(
    MetadataCase{"None", "", std::nullopt, "", "", "", ""},
    MetadataCase{"ImageIdAlone", "Scan 7", std::nullopt, "", "Scan 7", "", ""},
    MetadataCase{"BinaryImageIdIsLeftOut", std::string("\x01\x02\xff", 3), std::nullopt, "", "", "", ""},
    MetadataCase{"EveryField", "Scan 7", fullExtension(), "Ann Author", "Scan 7\nfirst line\nsecond line",
                 "2021:03:14 15:09:26", "Painter 2.50b", "Job 12", 72.0f * 11 / 10},
    MetadataCase{"OddFields", "", oddExtension(), "", "after a blank\n\nlast", "", "Tool"},
    MetadataCase{"LeapDay", "", dated(2, 29, 2024), "", "", "2024:02:29 12:00:00", ""},
    MetadataCase{"LeapDayOfACenturyDivisibleBy400", "", dated(2, 29, 2000), "", "", "2000:02:29 12:00:00", ""},
    MetadataCase{"NoLeapDayInAnOrdinaryYear", "", dated(2, 29, 2023), "", "", "", ""},
    MetadataCase{"NoLeapDayInACentury", "", dated(2, 29, 1900), "", "", "", ""},
    MetadataCase{"February31", "", dated(2, 31, 2024), "", "", "", ""},
    MetadataCase{"April31", "", dated(4, 31, 2021), "", "", "", ""},
    MetadataCase{"December31", "", dated(12, 31, 2021), "", "", "2021:12:31 12:00:00", ""},
    MetadataCase{"NonAsciiAsUtf8", "Bild \xc3\xbc", nonAscii(), "Zoë Ærøskøbing", "Bild ü\ncafé crème", "", "",
                 "日本"},
    MetadataCase{"PixelsTwiceAsWideAsTall", "", aspect(2, 1), "", "", "", "", "", 36},
    MetadataCase{"PixelsThreeTimesAsTallAsWide", "", aspect(1, 3), "", "", "", "", "", 216},
    MetadataCase{"SquarePixelsInOtherNumbers", "", aspect(7, 7), "", "", "", "", "", 72},
    MetadataCase{"AspectWithZeroWidth", "", aspect(0, 5), "", "", "", "", "", 72},
    MetadataCase{"AspectBeyondAnyDisplay", "", aspect(65535, 1), "", "", "", "", "", 72},
    MetadataCase{"AspectBeyondAnyDisplayTheOtherWay", "", aspect(1, 9), "", "", "", "", "", 72}
), [](const testing::TestParamInfo<MetadataCase>& info) { return info.param.name; });
// clang-format on

TEST(Strips, HoldAboutOneMebibyte) {
    // Rows are 700 × 3 = 2100 bytes. With 1 MiB = 1048576, 499 rows give 1047900 bytes, and a
    // 500th row would pass the limit. The 800 rows therefore split 499 + 301, which makes two
    // strips.
    TgaBuilder b;
    b.width = 700;
    b.height = 800;
    b.pixels.assign(std::size_t{700} * 800, bgr24(9, 8, 7));
    TempDir dir;
    writeFile(dir.file("in.tga"), b.build());
    ASSERT_EQ(convert(dir.file("in.tga"), dir.file("out.tiff")).exitCode, 0);

    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    // Rows per strip times bytes per row is the size of every strip but the last.
    const std::size_t stripBytes = std::size_t{tiff.rowsPerStrip} * 700 * 3;
    EXPECT_LE(stripBytes, std::size_t{1} << 20);
    // Checks the strip is as full as the limit allows: one more row must overflow it.
    EXPECT_GT(stripBytes + 700 * 3, std::size_t{1} << 20);
    EXPECT_EQ(tiff.strips, 2u);
}

// Uncompressed size is width × height × bytes per pixel, and classic TIFF offsets are 32-bit.
// 32000² × 4 = 4.096e9 fits, while 32768² × 4 = 2³² does not.
TEST(BigTiff, OnlyWhenClassicTiffCouldOverflow) {
    const auto image = [](std::uint32_t width, std::uint32_t height, PixelLayout layout) {
        RasterInfo info;
        info.width = width;
        info.height = height;
        info.layout = layout;
        return info;
    };
    EXPECT_FALSE(needsBigTiff(image(32000, 32000, PixelLayout::Rgba), Compression::None)); // 4.096e9 bytes
    EXPECT_TRUE(needsBigTiff(image(32768, 32768, PixelLayout::Rgba), Compression::None));  // exactly 4 GiB
    // 65535² = 4294836225 bytes, 131071 short of 4 GiB, still needs BigTIFF, so the limit leaves
    // room below 2³².
    EXPECT_TRUE(needsBigTiff(image(65535, 65535, PixelLayout::Grey), Compression::None));  // 4 GiB - 128 KiB
    EXPECT_TRUE(needsBigTiff(image(32000, 32000, PixelLayout::Rgba), Compression::Lzw)); // could grow by half
    EXPECT_FALSE(needsBigTiff(image(20000, 20000, PixelLayout::Rgba), Compression::Deflate)); // 1.6e9 bytes
    // The other codecs' worst cases stay within a few per mille of the pixels (PackBits: 1 byte in 128).
    EXPECT_FALSE(needsBigTiff(image(32000, 32000, PixelLayout::Rgba), Compression::Deflate));
    EXPECT_FALSE(needsBigTiff(image(32000, 32000, PixelLayout::Rgba), Compression::Zstd));
    EXPECT_FALSE(needsBigTiff(image(32000, 32000, PixelLayout::Rgba), Compression::PackBits));
    // 32700² × 4 = 4277160000 fits alone, but PackBits' extra byte per 128 adds about 33.4e6 and
    // passes 2³².
    EXPECT_TRUE(
        needsBigTiff(image(32700, 32700, PixelLayout::Rgba), Compression::PackBits)); // 4.28e9 + 1/128
}

} // namespace
} // namespace pellucine::test
