// Outputs judged by an archive's TIFF validator (checkit_tiff, Debian's checkit-tiff) against its baseline
// TIFF 6.0 profile. The profile knows no RGBA, Deflate or ZSTD: those stay with the read-back tests.

#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

namespace pellucine::test {
namespace {

enum class Kind { Rgb, Grey, Palette };

struct ValidatorCase {
    std::string name;
    Kind kind;
    std::uint16_t photometric;
};

std::ostream& operator<<(std::ostream& os, const ValidatorCase& c) {
    return os << c.name;
}

struct Method {
    std::string name;
    std::uint16_t tag;
};

std::ostream& operator<<(std::ostream& os, const Method& m) {
    return os << m.name;
}

// Smooth ramps, so that LZW takes the predictor, and every text field the converter carries over, each on
// one line: the profile takes printable characters only, and a description gathered from several comment
// lines holds line breaks.
TgaBuilder picture(Kind kind) {
    TgaBuilder b;
    b.width = 40;
    b.height = 30;
    b.imageId = "A ramp";
    b.extension = TgaExtension{.author = "Ann Author",
                               .dateTime = {3, 14, 2021, 15, 9, 26},
                               .jobName = "Job 12",
                               .software = "Painter",
                               .softwareVersion = 250,
                               .aspectNumerator = 10,
                               .aspectDenominator = 11};
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const auto ramp = static_cast<std::uint8_t>(x * 6 + y);
            b.pixels.push_back(kind == Kind::Rgb    ? bgr24(ramp, static_cast<std::uint8_t>(y * 8), 77)
                               : kind == Kind::Grey ? ramp
                                                    : x % 4);
        }
    if (kind == Kind::Grey) {
        b.imageType = 3;
        b.pixelBits = 8;
    } else if (kind == Kind::Palette) {
        b.imageType = 1;
        b.pixelBits = 8;
        b.mapEntryBits = 24;
        b.mapEntries = {bgr24(250, 0, 0), bgr24(0, 250, 0), bgr24(0, 0, 250), bgr24(9, 9, 9)};
    }
    return b;
}

// A copy of the shipped profile with the two things TIFF 6.0 allows and it leaves out: the predictor,
// and a palette image's SamplesPerPixel written out as 1.
std::string writeProfile(const TempDir& dir) {
    const std::vector<std::uint8_t> shipped = readFile(PELLUCINE_CHECKIT_PROFILE);
    std::string profile(shipped.begin(), shipped.end());
    profile += "\n317; optional; range(1, 2)\n277; optdepends(262.3); only(1)\n";
    const std::string path = dir.file("profile.cfg");
    writeFile(path, std::vector<std::uint8_t>(profile.begin(), profile.end()));
    return path;
}

class Validator : public testing::TestWithParam<std::tuple<ValidatorCase, Method>> {};

TEST_P(Validator, FindsTheOutputABaselineTiff) {
    PELLUCINE_REQUIRE_READER(PELLUCINE_CHECKIT_TIFF, "checkit_tiff (checkit-tiff)");
    PELLUCINE_REQUIRE_READER(PELLUCINE_CHECKIT_PROFILE, "checkit-tiff's profile");
    const auto& [c, method] = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), picture(c.kind).build());
    const CliResult converted = convert(dir.file("in.tga"), dir.file("out.tiff"), method.name);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    ASSERT_EQ(tiff.photometric, c.photometric);
    ASSERT_EQ(tiff.compression, method.tag);

    const ChildResult checked =
        ChildProcess({PELLUCINE_CHECKIT_TIFF, writeProfile(dir), dir.file("out.tiff")}).wait();
    const std::string report = checked.out + checked.err;
    // It says "(EE)" before each fault, and exits with 1 when it found any.
    EXPECT_EQ(checked.exitCode, 0) << report;
    EXPECT_EQ(report.find("(EE)"), std::string::npos) << report;
    EXPECT_NE(report.find("Yes, the given tif is valid"), std::string::npos) << report;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BaselineKinds, Validator,
    testing::Combine(testing::Values(ValidatorCase{"Rgb", Kind::Rgb, PHOTOMETRIC_RGB},
                                     ValidatorCase{"Grey", Kind::Grey, PHOTOMETRIC_MINISBLACK},
                                     ValidatorCase{"Palette", Kind::Palette, PHOTOMETRIC_PALETTE}),
                     testing::Values(Method{"none", COMPRESSION_NONE}, Method{"lzw", COMPRESSION_LZW},
                                     Method{"packbits", COMPRESSION_PACKBITS})),
    [](const testing::TestParamInfo<std::tuple<ValidatorCase, Method>>& info) {
        return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });
// clang-format on

} // namespace
} // namespace pellucine::test
