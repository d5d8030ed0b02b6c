// Compressed files as a whole: the predictor chosen per image and tagged to match, the same bytes whatever
// the thread count, levels that reach the codec, and failures while strips are in flight.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace pellucine::test {
namespace {

// Each channel changes smoothly: the predictor leaves small, repeating differences.
TgaBuilder smoothPicture() {
    // A 256 by 64 picture. Along a row, the first channel rises by 1 per pixel, the second stays
    // at 3y, and the third (x/2 + y) rises by 0 or 1. No channel passes 255, so nothing wraps.
    TgaBuilder b;
    b.width = 256;
    b.height = 64;
    for (unsigned y = 0; y < b.height; ++y)
        for (unsigned x = 0; x < b.width; ++x)
            b.pixels.push_back(bgr24(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3),
                                     static_cast<std::uint8_t>(x / 2 + y)));
    return b;
}

// Each pixel one of two colours at random: differences add a third and fourth value, so the predictor
// makes the data harder to compress.
TgaBuilder twoColourPicture() {
    // The fixed seed makes every run draw the same 16384 pixels, so the predictor choice is tested
    // on one known picture.
    TgaBuilder b;
    b.width = 256;
    b.height = 64;
    std::mt19937 random(7);
    for (unsigned i = 0; i < 256u * 64; ++i)
        b.pixels.push_back(random() % 2 ? bgr24(200, 100, 50) : bgr24(0, 0, 0));
    return b;
}

// Indexes rise along each row, as smoothly as smoothPicture's colours; differences of them mean nothing.
TgaBuilder paletteGradient() {
    // Image type 1 means colour-mapped pixels: 8-bit indexes into a map of 24-bit entries. The map
    // has 256 entries, so each index 0 to 255 that x takes is inside it.
    TgaBuilder b;
    b.imageType = 1;
    b.pixelBits = 8;
    b.mapEntryBits = 24;
    for (unsigned i = 0; i < 256; ++i)
        b.mapEntries.push_back(bgr24(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9));
    b.width = 256;
    b.height = 64;
    for (unsigned y = 0; y < b.height; ++y)
        for (unsigned x = 0; x < b.width; ++x)
            b.pixels.push_back(x);
    return b;
}

// RGBA 1024 pixels wide makes strips of 256 rows: 1586 rows are six full strips and a short seventh.
// Smooth bands alternate with noise so that no two strips encode alike.
TgaBuilder sevenStrips(bool runLength) {
    // Type 10 stores the same pixels run-length encoded and type 2 stores them plain, so both
    // readers must feed identical strips. Bands are 100 rows by 300 columns in a checkerboard. For
    // example, x = 650, y = 120 gives 1 + 2 = 3, which is odd, so that pixel is noisy. The fourth
    // value varies from 249 to 255 with y.
    TgaBuilder b;
    b.imageType = runLength ? 10 : 2;
    b.pixelBits = 32;
    b.alphaBits = 8;
    b.width = 1024;
    b.height = 256 * 6 + 50;
    std::mt19937 random(99);
    for (unsigned y = 0; y < b.height; ++y)
        for (unsigned x = 0; x < b.width; ++x) {
            const bool noisy = (y / 100 + x / 300) % 2 == 1;
            const auto v = static_cast<std::uint8_t>(noisy ? random() : x / 4 + y);
            b.pixels.push_back(
                bgra32(v, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), 255 - y % 7));
        }
    return b;
}

// The first three rows of smoothPicture. The resize drops the rest, which gives an image smaller
// than any thread count in the tests.
TgaBuilder oneStrip() {
    TgaBuilder b = smoothPicture();
    b.height = 3;
    b.pixels.resize(std::size_t{b.width} * b.height);
    return b;
}

// The Predictor tag as libtiff reads it; 1 (none) when the file has none. Only the codecs that define a
// predictor know the tag at all.
std::uint16_t predictorTag(const std::string& path) {
    const TiffHandle tif = openTiff(path, "r");
    std::uint16_t predictor = PREDICTOR_NONE;
    if (TIFFFindField(tif.get(), TIFFTAG_PREDICTOR, TIFF_ANY))
        TIFFGetField(tif.get(), TIFFTAG_PREDICTOR, &predictor);
    return predictor;
}

// Every run starts with "-out tiff", then the given options, then -o OUT and the input last. The
// options are only appended, never checked here.
CliResult convertWith(const std::string& in, const std::string& out, std::vector<std::string> options) {
    std::vector<std::string> args{"-out", "tiff"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", out, in});
    return runConverter(args);
}

// The four methods that actually compress. "none" is left out because the plain reference
// conversions already cover it.
const std::vector<std::string> kMethods{"lzw", "deflate", "packbits", "zstd"};

// `predicted` says whether the file must carry the horizontal-differencing Predictor tag.
// `picture` builds the input anew for each run.
struct PredictorCase {
    std::string name;
    std::string method;
    TgaBuilder (*picture)();
    bool predicted;
    bool planes = false; // stored plane by plane
};

std::ostream& operator<<(std::ostream& os, const PredictorCase& c) {
    return os << c.name;
}

class PredictorChoice : public testing::TestWithParam<PredictorCase> {};

// plain.tiff is a conversion with default options. The compressed file must decode through libtiff
// to the same samples, so any predictor or plane-by-plane layout the method chose is undone
// correctly.
TEST_P(PredictorChoice, IsTaggedAndUndoneByLibtiffInTheLayoutOfTheMethod) {
    const PredictorCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), c.picture().build());
    ASSERT_EQ(convert(dir.file("in.tga"), dir.file("plain.tiff")).exitCode, ExitOk);
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"), c.method);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;

    // The smooth picture is predicted for LZW, deflate and zstd but not for PackBits. The
    // two-colour and palette pictures are never predicted.
    EXPECT_EQ(predictorTag(dir.file("out.tiff")), c.predicted ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    const TiffImage out = readTiff(dir.file("out.tiff"));
    // Only SmoothZstd and TwoColoursZstd expect plane-by-plane storage; every other case,
    // PaletteGradientZstd included, expects interleaved samples.
    EXPECT_EQ(out.planarConfig, c.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    EXPECT_EQ(out.samples, readTiff(dir.file("plain.tiff")).samples);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pictures, PredictorChoice, testing::Values(
    PredictorCase{"SmoothLzw", "lzw", smoothPicture, true},
    PredictorCase{"SmoothDeflate", "deflate", smoothPicture, true},
    PredictorCase{"SmoothZstd", "zstd", smoothPicture, true, true},
    PredictorCase{"SmoothPackBits", "packbits", smoothPicture, false},
    PredictorCase{"TwoColoursLzw", "lzw", twoColourPicture, false},
    PredictorCase{"TwoColoursDeflate", "deflate", twoColourPicture, false},
    PredictorCase{"TwoColoursZstd", "zstd", twoColourPicture, false, true},
    PredictorCase{"PaletteGradientLzw", "lzw", paletteGradient, false},
    PredictorCase{"PaletteGradientDeflate", "deflate", paletteGradient, false},
    PredictorCase{"PaletteGradientZstd", "zstd", paletteGradient, false}
), [](const testing::TestParamInfo<PredictorCase>& info) { return info.param.name; });
// clang-format on

struct ThreadsCase {
    // `picture` is a std::function because two cases wrap sevenStrips and its argument in lambdas,
    // while oneStrip is passed as it stands.
    std::string name;
    std::function<TgaBuilder()> picture;
};

std::ostream& operator<<(std::ostream& os, const ThreadsCase& c) {
    return os << c.name;
}

class Threads : public testing::TestWithParam<ThreadsCase> {};

// The reference is made with one thread and the default method. For each method, the one-thread
// and three-thread files must be identical byte for byte, not just decode alike. Each iteration
// overwrites one.tiff and three.tiff.
TEST_P(Threads, OneAndThreeWriteTheSameBytes) {
    TempDir dir;
    writeFile(dir.file("in.tga"), GetParam().picture().build());
    ASSERT_EQ(convertWith(dir.file("in.tga"), dir.file("plain.tiff"), {"-j", "1"}).exitCode, ExitOk);
    const std::vector<std::uint8_t> pixels = readTiff(dir.file("plain.tiff")).samples;
    for (const std::string& method : kMethods) {
        SCOPED_TRACE(method);
        const CliResult one =
            convertWith(dir.file("in.tga"), dir.file("one.tiff"), {"-c", method, "-j", "1"});
        const CliResult three =
            convertWith(dir.file("in.tga"), dir.file("three.tiff"), {"-c", method, "-j", "3"});
        ASSERT_EQ(one.exitCode, ExitOk) << one.err;
        ASSERT_EQ(three.exitCode, ExitOk) << three.err;
        EXPECT_EQ(readFile(dir.file("one.tiff")), readFile(dir.file("three.tiff")));
        EXPECT_EQ(readTiff(dir.file("three.tiff")).samples, pixels);
    }
}

// Seven strips give three threads more strips than threads, including a short last one. One strip
// leaves two of the three threads with nothing to do.
INSTANTIATE_TEST_SUITE_P(StripCounts, Threads,
                         testing::Values(ThreadsCase{"SevenStrips", [] { return sevenStrips(false); }},
                                         ThreadsCase{"SevenRunLengthStripsBottomUp",
                                                     [] { return sevenStrips(true); }},
                                         ThreadsCase{"OneStrip", oneStrip}),
                         [](const testing::TestParamInfo<ThreadsCase>& info) { return info.param.name; });

// Cutting the picture to 64 rows keeps its first 65536 pixels. With y below 100, only columns 300
// to 599 and 900 to 1023 are noise.
TEST(Levels, BothEndsOfEachRangeReachTheCodec) {
    TempDir dir;
    TgaBuilder picture = sevenStrips(false);
    picture.height = 64;
    picture.pixels.resize(std::size_t{picture.width} * picture.height);
    writeFile(dir.file("in.tga"), picture.build());
    ASSERT_EQ(convert(dir.file("in.tga"), dir.file("plain.tiff")).exitCode, ExitOk);
    const std::vector<std::uint8_t> pixels = readTiff(dir.file("plain.tiff")).samples;
    for (const auto& [method, lowest, highest] :
         {std::tuple{"deflate", "1", "12"}, std::tuple{"zstd", "1", "22"}}) {
        SCOPED_TRACE(method);
        const CliResult fast =
            convertWith(dir.file("in.tga"), dir.file("fast.tiff"), {"-c", method, "-l", lowest});
        const CliResult small =
            convertWith(dir.file("in.tga"), dir.file("small.tiff"), {"-c", method, "-l", highest});
        ASSERT_EQ(fast.exitCode, ExitOk) << fast.err;
        ASSERT_EQ(small.exitCode, ExitOk) << small.err;
        EXPECT_EQ(readTiff(dir.file("fast.tiff")).samples, pixels);
        EXPECT_EQ(readTiff(dir.file("small.tiff")).samples, pixels);
        // Both ends decode to the same pixels, so the only way the level can show is size. The
        // highest level must give a strictly smaller file than the lowest.
        EXPECT_LT(readFile(dir.file("small.tiff")).size(), readFile(dir.file("fast.tiff")).size());
    }
}

// A colour index outside the map in row 1500 of 3000: the second of four strips fails to decode while the
// strips around it are being encoded.
std::vector<std::uint8_t> failsInTheSecondStrip() {
    // The map has two entries, so 0 and 1 are the only valid indexes. Every third pixel is 1 and
    // the rest are 0.
    TgaBuilder b;
    b.imageType = 1;
    b.pixelBits = 8;
    b.mapEntryBits = 24;
    b.mapEntries = {bgr24(1, 2, 3), bgr24(4, 5, 6)};
    b.origin = Origin::TopLeft;
    b.width = 1200;
    b.height = 3000;
    b.pixels.resize(std::size_t{b.width} * b.height);
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        b.pixels[i] = i % 3 == 0;
    // With a top-left origin, the pixels are stored from the top row down. Index 2, the first
    // value past the map, lands at column 7 of row 1500.
    b.pixels[std::size_t{1500} * b.width + 7] = 2;
    return b.build();
}

class FailureInFlight : public testing::TestWithParam<std::string> {};

// out.tiff already holds three bytes. After each failed run it must still hold exactly them, and
// the folder must hold no other file. Both thread counts start from the same "old" file, since the
// first run may not change it.
TEST_P(FailureInFlight, LeavesTheExistingOutputAlone) {
    TempDir dir;
    writeFile(dir.file("in.tga"), failsInTheSecondStrip());
    const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
    writeFile(dir.file("out.tiff"), previous);
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        const CliResult result =
            convertWith(dir.file("in.tga"), dir.file("out.tiff"), {"-c", GetParam(), "-j", threads});
        // The message names the input and the bad index. Its exact text must be the same with one
        // or three threads.
        EXPECT_EQ(result.exitCode, ExitMalformed);
        EXPECT_EQ(result.err,
                  "pellucine-convert: " + dir.file("in.tga") + ": colour index 2 outside the colour map\n");
        EXPECT_EQ(readFile(dir.file("out.tiff")), previous);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
    }
}

// "none" is included: the failure comes from reading the input, so it must be handled the same way
// even when no compressor runs.
INSTANTIATE_TEST_SUITE_P(EveryMethod, FailureInFlight,
                         testing::Values("none", "lzw", "deflate", "packbits", "zstd"));

} // namespace
} // namespace pellucine::test
