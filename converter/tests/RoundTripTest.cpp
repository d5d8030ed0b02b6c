// Every TGA variant, built in code, converted with every compression method and read back with libtiff:
// layout and every sample.

#include "RoundTripVariants.h"
#include "TestSupport.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <tuple>

namespace pellucine::test {
namespace {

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

INSTANTIATE_TEST_SUITE_P(EveryVariant, RoundTrip,
                         testing::Combine(testing::ValuesIn(everyVariant()),
                                          testing::ValuesIn(everyMethod())),
                         [](const testing::TestParamInfo<std::tuple<RoundTripCase, Method>>& info) {
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

} // namespace
} // namespace pellucine::test
