// The reader on its own: limits, and rows asked for in any order.

#include "tga/TgaImage.h"
#include "TgaBuilder.h"
#include "files/ByteSource.h"
#include "files/ConvertError.h"

#include <gtest/gtest.h>

#include <numeric>

namespace pellucine::test {
namespace {

// 100 x 50 is 5000 pixels: a limit of 4999 is refused, and 5000 is accepted, so a count equal to
// the limit passes.
TEST(ReadLimits, RefuseImagesAboveTheLimitAsTooLarge) {
    TgaBuilder b;
    b.width = 100;
    b.height = 50;
    b.pixels.assign(5000, bgr24(1, 2, 3));
    const std::vector<std::uint8_t> file = b.build();
    MemorySource source(file);
    try {
        TgaImage::parse(source, ReadLimits{.maxPixels = 4999});
        FAIL() << "an image above the limit was accepted";
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::TooLarge);
        EXPECT_STREQ(error.what(), "image of 100 x 50 pixels exceeds the limit of 4999");
    }
    EXPECT_EQ(TgaImage::parse(source, ReadLimits{.maxPixels = 5000}).info().width, 100u);
}

struct RowOrderCase {
    std::string name;
    std::uint8_t imageType;
    Origin origin;
};

std::ostream& operator<<(std::ostream& os, const RowOrderCase& c) {
    return os << c.name;
}

class RowOrder : public testing::TestWithParam<RowOrderCase> {};

// Run-length data is cheapest read front to back; any other order must give the same rows.
TEST_P(RowOrder, GivesTheSameRowsWhateverTheOrderAskedFor) {
    TgaBuilder b;
    b.imageType = GetParam().imageType;
    b.origin = GetParam().origin;
    constexpr std::uint32_t width = 150, height = 9;
    b.width = width;
    b.height = height;
    b.maxRawPacket = 5; // packets of both kinds across scanlines
    // Four of every eleven pixels are one grey, making runs of 4, and 150 is no multiple of 11, so
    // the runs fall across row ends. The other pixels differ from their neighbours and form
    // literal stretches of 7, which maxRawPacket 5 splits as 5 + 2.
    for (std::uint32_t i = 0; i < width * height; ++i)
        b.pixels.push_back(i % 11 < 4 ? bgr24(9, 9, 9) : bgr24(static_cast<std::uint8_t>(i), 1, 2));
    const std::vector<std::uint8_t> file = b.build();
    MemorySource source(file);

    // Each order parses the file anew, so no order starts where another left off; row y lands at y
    // x 450 bytes, so all three orders fill the same layout.
    const auto rowsInOrder = [&](const std::vector<std::uint32_t>& order) {
        TgaImage image = TgaImage::parse(source);
        std::vector<std::uint8_t> rows(width * 3 * height);
        for (std::uint32_t y : order)
            image.readRows(y, 1, rows.data() + y * width * 3);
        return rows;
    };
    std::vector<std::uint32_t> topDown(height);
    std::iota(topDown.begin(), topDown.end(), 0u);
    const std::vector<std::uint32_t> bottomUp(topDown.rbegin(), topDown.rend());
    // Jumps both forward and back between far-apart rows.
    const std::vector<std::uint32_t> scattered{4, 0, 8, 1, 7, 2, 6, 3, 5};

    // Each pixel's value split into R, G, B, top row first: what the reader must give whatever the
    // order.
    std::vector<std::uint8_t> expected;
    for (std::uint32_t pixel : b.pixels)
        expected.insert(expected.end(),
                        {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                         static_cast<std::uint8_t>(pixel)});
    EXPECT_EQ(rowsInOrder(topDown), expected);
    EXPECT_EQ(rowsInOrder(bottomUp), expected);
    EXPECT_EQ(rowsInOrder(scattered), expected);
}

// Run-length data read from bottom and top origins, and uncompressed data with a right-hand
// origin.
INSTANTIATE_TEST_SUITE_P(Layouts, RowOrder,
                         testing::Values(RowOrderCase{"RunLengthBottomUp", 10, Origin::BottomLeft},
                                         RowOrderCase{"RunLengthTopDown", 10, Origin::TopRight},
                                         RowOrderCase{"UncompressedBottomUp", 2, Origin::BottomRight}),
                         [](const testing::TestParamInfo<RowOrderCase>& info) { return info.param.name; });

} // namespace
} // namespace pellucine::test
