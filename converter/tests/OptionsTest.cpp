// The options that shape a result (resolution, alpha, profile), name it (suffix, extension, what an
// existing output makes of it), list inputs and failures (--from, --log), and the habits of other
// converters' command lines: each read back with libtiff, in this process.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// The file's bytes taken as text, one char per byte.
std::string textOf(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

void writeText(const std::string& path, const std::string& text) {
    writeFile(path, {text.begin(), text.end()});
}

// The lines a run wrote on standard error, each without "pellucine-convert: ".
std::vector<std::string> messagesOf(const std::string& err) {
    // Strips everything up to the first ": ", which is the program's name. Later ": " inside a
    // file name or reason stays in the message.
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(line.find(": ") + 2));
    return lines;
}

// One colour under alpha 0, 128 and 255, in a 32-bit TGA.
constexpr std::uint8_t kR = 200, kG = 100, kB = 50;

// Red 200, green 100, blue 50 at alpha 0, 128 and 255, the three points where each alpha rule
// gives a different result.
TgaBuilder alphaRow() {
    TgaBuilder b;
    b.pixelBits = 32;
    b.alphaBits = 8;
    b.width = 3;
    b.height = 1;
    b.pixels = {bgra32(kR, kG, kB, 0), bgra32(kR, kG, kB, 128), bgra32(kR, kG, kB, 255)};
    return b;
}

// The same pixels as an 8-bit colour-mapped image, its map's entries carrying the alpha.
TgaBuilder mappedAlphaRow() {
    // Image type 1 is colour-mapped. Each pixel is an index 0, 1 or 2 into three 32-bit map
    // entries, so the alpha is carried only by the map.
    TgaBuilder b;
    b.imageType = 1;
    b.pixelBits = 8;
    b.mapEntryBits = 32;
    b.width = 3;
    b.height = 1;
    b.mapEntries = {bgra32(kR, kG, kB, 0), bgra32(kR, kG, kB, 128), bgra32(kR, kG, kB, 255)};
    b.pixels = {0, 1, 2};
    return b;
}

// Image type 3 is grey. Each 16-bit pixel holds the grey level kR with an 8-bit alpha, so
// flattening works on one channel.
TgaBuilder greyAlphaRow() {
    TgaBuilder b;
    b.imageType = 3;
    b.pixelBits = 16;
    b.alphaBits = 8;
    b.width = 3;
    b.height = 1;
    b.pixels = {greyAlpha16(kR, 0), greyAlpha16(kR, 128), greyAlpha16(kR, 255)};
    return b;
}

// One --alpha choice on one image. The samples are what libtiff gives back after palette indices
// are resolved. samplesPerPixel and extraSamples are what the file declares.
struct AlphaCase {
    std::string name;
    TgaBuilder image;
    std::string alpha;
    // By hand from the rules: premultiplied (c * a + 127) / 255; composed (c * a + b * (255 - a) + 127) /
    // 255.
    std::vector<std::uint8_t> samples; // resolved through a palette
    // For a mapped image that is flattened this stays 1: the output keeps a palette even though
    // the resolved samples are RGB triples.
    std::uint16_t samplesPerPixel;
    std::vector<std::uint16_t> extraSamples;
};

std::ostream& operator<<(std::ostream& os, const AlphaCase& c) {
    return os << c.name;
}

class AlphaOption : public testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaOption, GivesThePixelsAndTheExtraSampleItsRuleGives) {
    const AlphaCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), c.image.build());
    const CliResult result =
        runConverter({"--alpha", c.alpha, "-o", dir.file("out.tiff"), dir.file("in.tga")});
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.resolvedSamples(), c.samples);
    EXPECT_EQ(tiff.samplesPerPixel, c.samplesPerPixel);
    EXPECT_EQ(tiff.extraSamples, c.extraSamples);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EachChoiceOnAlpha0And128And255, AlphaOption, testing::Values(
    AlphaCase{"Keep", alphaRow(), "keep",
              {kR, kG, kB, 0, kR, kG, kB, 128, kR, kG, kB, 255}, 4, {EXTRASAMPLE_UNASSALPHA}},
    AlphaCase{"Associated", alphaRow(), "associated",
              {0, 0, 0, 0, 100, 50, 25, 128, kR, kG, kB, 255}, 4, {EXTRASAMPLE_ASSOCALPHA}},
    AlphaCase{"Remove", alphaRow(), "remove",
              {kR, kG, kB, kR, kG, kB, kR, kG, kB}, 3, {}},
    AlphaCase{"FlattenOntoWhite", alphaRow(), "flatten",
              {255, 255, 255, 227, 177, 152, kR, kG, kB}, 3, {}},
    AlphaCase{"FlattenOntoAColour", alphaRow(), "flatten:#0080FF",
              {0, 128, 255, 100, 114, 152, kR, kG, kB}, 3, {}},
    AlphaCase{"FlattenAColourMap", mappedAlphaRow(), "flatten:#000000",
              {0, 0, 0, 100, 50, 25, kR, kG, kB}, 1, {}},
    AlphaCase{"AssociatedColourMap", mappedAlphaRow(), "associated",
              {0, 0, 0, 0, 100, 50, 25, 128, kR, kG, kB, 255}, 4, {EXTRASAMPLE_ASSOCALPHA}},
    AlphaCase{"FlattenGreyOntoGrey", greyAlphaRow(), "flatten:#808080",
              {128, 164, kR}, 1, {}},
    AlphaCase{"WithoutAlphaUnchanged", smallTrueColourImage(), "flatten:#000000",
              rgbSamples(smallTrueColourImage()), 3, {}}
), [](const testing::TestParamInfo<AlphaCase>& info) { return info.param.name; });
// clang-format on

struct ResolutionCase {
    std::string name;
    std::vector<std::string> options;
    std::uint16_t aspectWidth; // a pixel's width to its height; 0: no aspect given
    std::uint16_t aspectHeight;
    float x;
    float y;
};

std::ostream& operator<<(std::ostream& os, const ResolutionCase& c) {
    return os << c.name;
}

class Resolution : public testing::TestWithParam<ResolutionCase> {};

// The output's y resolution is the given one (72 by default). x is y times the pixel's height over
// its width. For example, aspect 2:1 at 300 gives x = 150, and 1:2 gives x = 600.
TEST_P(Resolution, StandsDownTheImageAndThePixelAspectShapesItAcross) {
    const ResolutionCase& c = GetParam();
    TempDir dir;
    TgaBuilder image = smallTrueColourImage();
    image.footer = true;
    // The pixel aspect sits in the TGA 2.0 extension area, which is found through the footer, so
    // both are set. An aspect of 0:0 stands for none given.
    image.extension = TgaExtension{.aspectNumerator = c.aspectWidth, .aspectDenominator = c.aspectHeight};
    writeFile(dir.file("in.tga"), image.build());
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", dir.file("out.tiff"), dir.file("in.tga")});
    const CliResult result = runConverter(args);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_FLOAT_EQ(tiff.xResolution, c.x);
    EXPECT_FLOAT_EQ(tiff.yResolution, c.y);
    EXPECT_EQ(tiff.resolutionUnit, RESUNIT_INCH);
}

INSTANTIATE_TEST_SUITE_P(
    PixelsPerInch, Resolution,
    testing::Values(ResolutionCase{"Default", {}, 0, 0, 72, 72},
                    ResolutionCase{"Given", {"--resolution", "300"}, 0, 0, 300, 300},
                    ResolutionCase{"GivenAsDpiWithAFraction", {"--dpi=299.5"}, 0, 0, 299.5f, 299.5f},
                    ResolutionCase{"WidePixels", {"--resolution", "300"}, 2, 1, 150, 300},
                    ResolutionCase{"TallPixels", {"--dpi", "300"}, 1, 2, 600, 300}),
    [](const testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

// The ICC profile a TIFF carries, or nothing.
std::vector<std::uint8_t> profileOf(const std::string& path) {
    // Returns empty when the file has no ICC profile tag. Otherwise it copies size bytes out of
    // the buffer libtiff owns, before the handle closes.
    const TiffHandle tiff = openTiff(path, "r");
    std::uint32_t size = 0;
    const std::uint8_t* data = nullptr;
    if (!TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &size, &data))
        return {};
    return {data, data + size};
}

// One batch converts a colour image and a grey one. Only the colour result may carry a profile,
// and lcms2 must open it, call it sRGB and report an RGB colour space.
TEST(Srgb, EmbedsAProfileLcms2ReadsAsSrgbInColourImagesOnly) {
    TempDir dir;
    writeFile(dir.file("colour.tga"), smallTrueColourImage().build());
    TgaBuilder grey = greyAlphaRow();
    writeFile(dir.file("grey.tga"), grey.build());
    const CliResult result =
        runConverter({"--srgb", "-d", dir.file("out"), dir.file("colour.tga"), dir.file("grey.tga")});
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;

    const std::vector<std::uint8_t> profile = profileOf(dir.file("out/colour.tiff"));
    ASSERT_FALSE(profile.empty());
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> opened(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())),
        &cmsCloseProfile);
    ASSERT_TRUE(opened) << "lcms2 does not open the profile";
    // Starts empty, so if lcms2 finds no description the search for "sRGB" fails and prints the
    // empty text.
    char description[256] = "";
    cmsGetProfileInfoASCII(opened.get(), cmsInfoDescription, "en", "US", description, sizeof description);
    EXPECT_NE(std::string(description).find("sRGB"), std::string::npos) << description;
    EXPECT_EQ(cmsGetColorSpace(opened.get()), cmsSigRgbData);

    EXPECT_TRUE(profileOf(dir.file("out/grey.tiff")).empty());
}

// What a batch leaves in its folder, by name.
std::vector<std::string> filesIn(const TempDir& dir, const std::string& folder) {
    // Sorted, because directory iteration gives no order and the tests compare whole lists.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path() / folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The same suffix and extension must name the output in the first run, be what the -u check finds
// up to date, and be what a clash is measured against.
TEST(OutputNames, SuffixAndExtensionMakeTheNameEveryRuleComparesAndUpdateLooksAt) {
    TempDir dir;
    fs::create_directory(dir.path() / "src");
    writeFile(dir.file("src/a.tga"), smallTrueColourImage().build());
    const std::vector<std::string> naming{"--suffix", "_print", "--extension", "TIF"};
    std::vector<std::string> args = naming;
    args.insert(args.end(), {"-d", dir.file("out"), dir.file("src")});
    ASSERT_EQ(runConverter(args).exitCode, ExitOk);
    EXPECT_EQ(filesIn(dir, "out"), std::vector<std::string>{"a_print.TIF"});
    EXPECT_EQ(readTiff(dir.file("out/a_print.TIF")).samples, rgbSamples(smallTrueColourImage()));

    // -uv bundles update with verbose. The second run finds a_print.TIF no older than its input,
    // writes nothing, and says so as its only message.
    args.insert(args.begin(), "-uv");
    const CliResult again = runConverter(args);
    EXPECT_EQ(again.exitCode, ExitOk);
    EXPECT_EQ(messagesOf(again.err),
              std::vector<std::string>{dir.file("src/a.tga") + ": " + dir.file("out/a_print.TIF") +
                                       " is up to date"});

    // A TGA under the name another input's result takes: each is the other's trouble. (A third input keeps
    // the two from being IN and OUT.)
    writeFile(dir.file("b.tga"), smallTrueColourImage().build());
    // b_print.TIF is a valid TGA placed where b.tga's result would go. Each of the two is then the
    // other's output or input, and the run must refuse instead of overwriting an input.
    writeFile(dir.file("b_print.TIF"), smallTrueColourImage().build());
    args = naming;
    args.insert(args.end(), {dir.file("b.tga"), dir.file("b_print.TIF"), dir.file("src/a.tga")});
    const CliResult clash = runConverter(args);
    EXPECT_EQ(clash.exitCode, ExitSomeFailed);
    EXPECT_NE(clash.err.find("not converted: its output " + dir.file("b_print.TIF") + " is the input"),
              std::string::npos)
        << clash.err;
}

// One --if-exists choice, the non-TIFF files planted in out beforehand, and which names must hold
// a real TIFF afterwards.
struct IfExistsCase {
    std::string choice;
    std::vector<std::string> there;     // files already in the folder, none of them a TIFF
    std::vector<std::string> converted; // the names that hold the result afterwards
    std::string line;                   // what -v says, after the input's name; {out}: the folder
};

std::ostream& operator<<(std::ostream& os, const IfExistsCase& c) {
    return os << c.choice;
}

class IfExistsChoice : public testing::TestWithParam<IfExistsCase> {};

// Every planted file that is not in converted must still read "left as it was". This shows that
// skip and rename leave existing files alone.
TEST_P(IfExistsChoice, LeavesTheFilesThereAsItsChoiceSays) {
    const IfExistsCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("a.tga"), smallTrueColourImage().build());
    fs::create_directory(dir.path() / "out");
    for (const std::string& name : c.there)
        writeText(dir.file("out/" + name), "left as it was");
    const CliResult result =
        runConverter({"-v", "--if-exists", c.choice, "-d", dir.file("out"), dir.file("a.tga")});
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(messagesOf(result.err),
              std::vector<std::string>{dir.file("a.tga") + ": " + inDir(c.line, dir)});
    for (const std::string& name : c.converted)
        EXPECT_EQ(readTiff(dir.file("out/" + name)).samples, rgbSamples(smallTrueColourImage())) << name;
    for (const std::string& name : c.there) {
        if (std::find(c.converted.begin(), c.converted.end(), name) == c.converted.end()) {
            EXPECT_EQ(textOf(dir.file("out/" + name)), "left as it was") << name;
        }
    }
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, IfExistsChoice,
    testing::Values(
        IfExistsCase{"replace", {"a.tiff"}, {"a.tiff"}, "converted to {dir}/out/a.tiff"},
        IfExistsCase{"skip", {"a.tiff"}, {}, "skipped: {dir}/out/a.tiff exists"},
        IfExistsCase{"rename", {"a.tiff", "a (2).tiff"}, {"a (3).tiff"}, "converted to {dir}/out/a (3).tiff"},
        IfExistsCase{"rename", {}, {"a.tiff"}, "converted to {dir}/out/a.tiff"}),
    [](const testing::TestParamInfo<IfExistsCase>& info) {
        // choice plus Free or Taken keeps the two rename rows' test names apart.
        return info.param.choice + (info.param.there.empty() ? "Free" : "Taken");
    });

// a.tiff already exists and b.tiff does not. With skip, the closing counts must report the skipped
// file apart from the converted one, as "1 skipped, 1 converted". ends_with allows other lines
// before it.
TEST(IfExistsCounts, SkippedApartOnATerminal) {
    TempDir dir;
    writeFile(dir.file("a.tga"), smallTrueColourImage().build());
    writeFile(dir.file("b.tga"), smallTrueColourImage().build());
    writeText(dir.file("a.tiff"), "left as it was");
    const CliResult result =
        runConverter({"--if-exists=skip", dir.file("a.tga"), dir.file("b.tga")}, {.err = true});
    EXPECT_EQ(result.exitCode, ExitOk);
    EXPECT_TRUE(result.err.ends_with("pellucine-convert: 1 skipped, 1 converted\n")) << result.err;
}

// The inputs of a list, in its own form.
std::string listOf(const std::vector<std::string>& names, bool nulEnded) {
    // Every name, including the last, is followed by a NUL in the -0 form or by CR LF otherwise.
    // So the converter must drop a CR before the newline.
    std::string list;
    for (const std::string& name : names)
        list += name + (nulEnded ? std::string(1, '\0') : std::string("\r\n"));
    return list;
}

// Each entry of a log: its input and its reason.
std::vector<std::pair<std::string, std::string>> entriesOf(const std::string& log, bool nulEnded) {
    std::vector<std::pair<std::string, std::string>> entries;
    const char fieldEnd = nulEnded ? '\0' : '\t';
    const char entryEnd = nulEnded ? '\0' : '\n';
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t tab = log.find(fieldEnd, at);
        const std::size_t end = log.find(entryEnd, tab + 1);
        EXPECT_NE(end, std::string::npos) << "an entry cut short";
        if (end == std::string::npos)
            break;
        entries.emplace_back(log.substr(at, tab - at), log.substr(tab + 1, end - tab - 1));
        at = end + 1;
    }
    return entries;
}

class LogAndList : public testing::TestWithParam<bool> {};

// The log names what failed, as standard error does; its inputs, the reasons cut off, make the list that
// converts them once they are mended, and that run's log is empty.
TEST_P(LogAndList, GoRoundTrip) {
    // The list holds the truncated file, an empty entry and a missing file, and good.tga is given
    // as an operand. The empty entry must produce neither an output nor a log entry.
    const bool nulEnded = GetParam();
    TempDir dir;
    std::vector<std::uint8_t> truncated = smallTrueColourImage().build();
    truncated.pop_back();
    writeFile(dir.file("good.tga"), smallTrueColourImage().build());
    writeFile(dir.file("cut short.tga"), truncated);
    writeText(dir.file("list"), listOf({dir.file("cut short.tga"), "", dir.file("missing.tga")}, nulEnded));
    std::vector<std::string> args{"--from", dir.file("list"), "--log", dir.file("failed.log"),
                                  "-d",     dir.file("out")};
    if (nulEnded)
        args.push_back("-0");
    std::vector<std::string> first = args;
    first.push_back(dir.file("good.tga"));
    const CliResult failing = runConverter(first);
    EXPECT_EQ(failing.exitCode, ExitSomeFailed);

    // The log in the order of the inputs' names, standard error in the order the files were done.
    std::vector<std::string> told = messagesOf(failing.err);
    // The last line is the summary count, which the log does not carry. Sorting standard error
    // puts it in the log's order of input names.
    told.pop_back(); // the summary
    std::sort(told.begin(), told.end());
    std::vector<std::string> logged, again;
    for (const auto& [input, reason] : entriesOf(textOf(dir.file("failed.log")), nulEnded)) {
        logged.push_back(input + ": " + reason);
        again.push_back(input);
        // Each logged input is rewritten as a valid TGA, mending both the truncated file and the
        // missing one before the second run.
        writeFile(input, smallTrueColourImage().build());
    }
    // The log must name exactly what standard error named, with the same reasons, and its inputs
    // must be only the two that failed.
    EXPECT_EQ(logged, told) << failing.err;
    EXPECT_EQ(again, (std::vector<std::string>{dir.file("cut short.tga"), dir.file("missing.tga")}));

    writeText(dir.file("list"), listOf(again, nulEnded));
    // args lacks good.tga, so this run converts only the listed two. The log is rewritten, and is
    // empty now that nothing fails. The folder ends with all three outputs, the first run's
    // good.tiff among them.
    const CliResult mended = runConverter(args);
    EXPECT_EQ(mended.exitCode, ExitOk) << mended.err;
    EXPECT_EQ(textOf(dir.file("failed.log")), "");
    EXPECT_EQ(filesIn(dir, "out"), (std::vector<std::string>{"cut short.tiff", "good.tiff", "missing.tiff"}));
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Forms, LogAndList, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NulEnded") : std::string("Lines");
                         });

// Whether the file's strips carry the horizontal predictor.
bool differenced(const std::string& path) {
    // With no predictor tag, TIFFGetField leaves predictor at PREDICTOR_NONE and the answer is
    // false.
    const TiffHandle tiff = openTiff(path, "r");
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetField(tiff.get(), TIFFTAG_PREDICTOR, &predictor);
    return predictor == PREDICTOR_HORIZONTAL;
}

// A smooth image, which the predictor shrinks, and a dark one with sparse bright pixels, which it swells:
// the predictor is taken for the first unless refused, and left out of the second unless asked for.
TgaBuilder smoothImage() {
    // Along a row each channel steps by a fixed amount (red by 4, blue by 1), so horizontal
    // differences are nearly constant and compress well.
    TgaBuilder b;
    b.width = 64;
    b.height = 32;
    for (std::uint16_t y = 0; y < b.height; ++y)
        for (std::uint16_t x = 0; x < b.width; ++x)
            b.pixels.push_back(bgr24(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 8),
                                     static_cast<std::uint8_t>(x + y)));
    return b;
}

// Only every seventh pixel keeps its noise and the rest are black. Differencing turns each lone
// bright pixel into two large values.
TgaBuilder sparseImage() {
    TgaBuilder b = noisyTrueColourImage(64, 32, 5);
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
        if (i % 7 != 0)
            b.pixels[i] = 0;
    return b;
}

// One command-line habit. By default a row expects no compression and no predictor, and the image
// is smoothImage.
struct HabitCase {
    std::string name;
    std::vector<std::string> args; // {dir}: the test folder, which holds in.tga
    std::string output;            // the TIFF written, in the test folder
    TgaBuilder image = smoothImage();
    std::uint16_t compression = COMPRESSION_NONE;
    bool predictor = false;
    std::string line = {}; // a line standard error holds, after "pellucine-convert: "
};

std::ostream& operator<<(std::ostream& os, const HabitCase& c) {
    return os << c.name;
}

class Habit : public testing::TestWithParam<HabitCase> {};

// Pixels, compression and the predictor are checked in the named output. The expected line may
// appear anywhere among the messages.
TEST_P(Habit, IsTaken) {
    const HabitCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), c.image.build());
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(inDir(arg, dir));
    const CliResult result = runConverter(args);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file(c.output));
    EXPECT_EQ(tiff.samples, rgbSamples(c.image));
    EXPECT_EQ(tiff.compression, c.compression);
    EXPECT_EQ(differenced(dir.file(c.output)), c.predictor);
    if (!c.line.empty()) {
        const std::vector<std::string> lines = messagesOf(result.err);
        EXPECT_NE(std::find(lines.begin(), lines.end(), inDir(c.line, dir)), lines.end()) << result.err;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(OfOtherConverters, Habit, testing::Values(
    HabitCase{"TwoOperandsAreInAndOut", {"{dir}/in.tga", "{dir}/out.TIF"}, "out.TIF"},
    HabitCase{"ZipIsDeflate", {"-c", "zip", "{dir}/in.tga", "{dir}/out.tiff"}, "out.tiff", smoothImage(), COMPRESSION_ADOBE_DEFLATE, true},
    HabitCase{"PredictorRefused", {"-c", "ZIP:1:p9", "{dir}/in.tga", "{dir}/out.tiff"}, "out.tiff", smoothImage(), COMPRESSION_ADOBE_DEFLATE},
    HabitCase{"PredictorLeftOut", {"-c", "lzw", "{dir}/in.tga", "{dir}/out.tiff"}, "out.tiff", sparseImage(), COMPRESSION_LZW},
    HabitCase{"PredictorAskedFor", {"-c", "lzw:2", "{dir}/in.tga", "{dir}/out.tiff"}, "out.tiff", sparseImage(), COMPRESSION_LZW, true},
    HabitCase{"LevelAfterTheMethod", {"--compression=zstd:p19:2", "{dir}/in.tga", "{dir}/out.tiff"}, "out.tiff", sparseImage(), COMPRESSION_ZSTD, true},
    HabitCase{"ValuesAttached", {"-czip", "-l9", "-j1", "-o{dir}/out.tiff", "{dir}/in.tga"}, "out.tiff", smoothImage(), COMPRESSION_ADOBE_DEFLATE, true},
    HabitCase{"Bundled", {"-uvj1", "{dir}/in.tga"}, "in.tiff", smoothImage(), COMPRESSION_NONE, false,
              "{dir}/in.tga: converted to {dir}/in.tiff"},
    HabitCase{"VerboseSingleForm", {"--verbose", "{dir}/in.tga", "{dir}/out.tif"}, "out.tif", smoothImage(), COMPRESSION_NONE, false,
              "{dir}/in.tga: converted to {dir}/out.tif"}
), [](const testing::TestParamInfo<HabitCase>& info) { return info.param.name; });
// clang-format on

TEST(Quiet, SaysOnlyWhatFailed) {
    // A copy missing its last byte gives the "truncated pixel data" failure.
    TempDir dir;
    writeFile(dir.file("a.tga"), smallTrueColourImage().build());
    std::vector<std::uint8_t> truncated = smallTrueColourImage().build();
    truncated.pop_back();
    writeFile(dir.file("bad.tga"), truncated);
    // a.tga twice makes a note, a terminal a progress line and the counts: none of them with -q.
    const CliResult result =
        runConverter({"-uq", dir.file("a.tga"), dir.file("a.tga"), dir.file("bad.tga")}, {.err = true});
    EXPECT_EQ(result.exitCode, ExitSomeFailed);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("bad.tga") + ": truncated pixel data\n" +
                              "pellucine-convert: 1 of 2 files failed\n");
}

// Neither input can be read, so nothing is converted, and neither out/below nor its parent out may
// be created.
TEST(EmptyBatch, MakesNoOutputFolder) {
    TempDir dir;
    writeText(dir.file("not a tga.tga"), "text");
    const CliResult result =
        runConverter({"-d", dir.file("out/below"), dir.file("missing.tga"), dir.file("not a tga.tga")});
    EXPECT_EQ(result.exitCode, ExitSomeFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

} // namespace
} // namespace pellucine::test
