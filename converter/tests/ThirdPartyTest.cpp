// TGA files other programs wrote, compared with an independent decoding of them (see data/thirdparty).

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <sstream>

namespace pellucine::test {
namespace {

struct Pam {
    unsigned width = 0, height = 0, depth = 0;
    std::vector<std::uint8_t> samples;
};

// A PAM (P7) file with MAXVAL 255.
Pam readPam(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string end = "ENDHDR\n";
    const auto headerEnd = text.find(end);
    // rfind at position 0 is a starts-with test.
    if (text.rfind("P7\n", 0) != 0 || headerEnd == std::string::npos)
        throw std::runtime_error(path + " is not a PAM file");
    std::istringstream header(text.substr(3, headerEnd - 3));
    Pam pam;
    std::string key, value;
    while (header >> key >> value) {
        if (key == "WIDTH")
            pam.width = std::stoul(value);
        else if (key == "HEIGHT")
            pam.height = std::stoul(value);
        else if (key == "DEPTH")
            pam.depth = std::stoul(value);
        else if (key == "MAXVAL" && value != "255")
            throw std::runtime_error(path + ": only MAXVAL 255 is read");
    }
    pam.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(headerEnd + end.size()), bytes.end());
    return pam;
}

struct ThirdPartyCase {
    std::string name;
    std::uint16_t photometric;
};

std::ostream& operator<<(std::ostream& os, const ThirdPartyCase& c) {
    return os << c.name;
}

class ThirdParty : public testing::TestWithParam<ThirdPartyCase> {};

TEST_P(ThirdParty, MatchesTheReferenceDecoding) {
    const std::string base = std::string(PELLUCINE_TEST_DATA) + "/thirdparty/" + GetParam().name;
    TempDir dir;
    const CliResult result = convert(base + ".tga", dir.file("out.tiff"));
    // An ASSERT ends the test here, so nothing is read from a file that was not written; the
    // converter's error output is shown.
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    const Pam reference = readPam(base + ".pam");
    EXPECT_EQ(tiff.photometric, GetParam().photometric);
    EXPECT_EQ(tiff.width, reference.width);
    EXPECT_EQ(tiff.height, reference.height);
    // A reference holding too many or too few bytes fails here, before the sample comparison.
    ASSERT_EQ(reference.samples.size(), std::size_t{reference.width} * reference.height * reference.depth);
    EXPECT_EQ(tiff.resolvedSamples(), reference.samples);
}

INSTANTIATE_TEST_SUITE_P(Writers, ThirdParty,
                         testing::Values(ThirdPartyCase{"im-rgb24", PHOTOMETRIC_RGB},
                                         ThirdPartyCase{"im-rgb24-topleft", PHOTOMETRIC_RGB},
                                         ThirdPartyCase{"im-rgba32", PHOTOMETRIC_RGB},
                                         ThirdPartyCase{"im-rgba32-rle", PHOTOMETRIC_RGB},
                                         ThirdPartyCase{"im-grey8", PHOTOMETRIC_MINISBLACK},
                                         ThirdPartyCase{"im-palette", PHOTOMETRIC_PALETTE},
                                         ThirdPartyCase{"im-palette-rle", PHOTOMETRIC_PALETTE},
                                         ThirdPartyCase{"pil-la-rle", PHOTOMETRIC_MINISBLACK},
                                         ThirdPartyCase{"pil-rgba-topleft", PHOTOMETRIC_RGB}),
                         [](const testing::TestParamInfo<ThirdPartyCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // hyphens are dropped: "im-rgb24" becomes "imrgb24".
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
} // namespace pellucine::test
