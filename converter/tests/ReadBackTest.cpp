// Every output of the round-trip table once more, through the readers users have: libtiff's RGBA
// interface, Pillow and ImageMagick, each started as a process of its own; and each --alpha choice through
// Pillow.

#include "RoundTripVariants.h"
#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>

namespace pellucine::test {
namespace {

// Writes each file's pixels as 8-bit RGBA beside it (FILE.pillow), or why Pillow can't (FILE.pillow-error).
constexpr const char* kPillowReadBack = R"(import sys
from PIL import Image
for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            pixels = image.convert("RGBA").tobytes()
        with open(path + ".pillow", "wb") as out:
            out.write(pixels)
    except Exception as error:
        with open(path + ".pillow-error", "w") as out:
            out.write(repr(error))
)";

// A TIFF's pixels as libtiff's scanline reader gives them, widened to RGBA.
struct Pixels {
    std::vector<Rgba> rgba;
    bool premultiplied = false;
};

Pixels pixelsOf(const TiffImage& tiff) {
    const std::vector<std::uint8_t> samples = tiff.resolvedSamples();
    const std::size_t channels = tiff.photometric == PHOTOMETRIC_PALETTE ? 3 : tiff.samplesPerPixel;
    Pixels pixels;
    pixels.premultiplied = tiff.extraSamples == std::vector<std::uint16_t>{EXTRASAMPLE_ASSOCALPHA};
    for (std::size_t i = 0; i + channels <= samples.size(); i += channels) {
        const std::uint8_t* s = samples.data() + i;
        const bool colour = channels >= 3;
        const bool alpha = channels == 2 || channels == 4;
        pixels.rgba.push_back(
            {s[0], colour ? s[1] : s[0], colour ? s[2] : s[0], alpha ? s[channels - 1] : std::uint8_t{255}});
    }
    return pixels;
}

std::vector<Rgba> rgbaFromBytes(const std::vector<std::uint8_t>& bytes) {
    std::vector<Rgba> pixels;
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return pixels;
}

// Through TIFFReadRGBAImage, top row first.
std::vector<Rgba> libtiffRgba(const std::string& path, std::string& error) {
    const TiffHandle tif(TIFFOpen(path.c_str(), "r"));
    char message[1024] = "";
    if (!tif || !TIFFRGBAImageOK(tif.get(), message)) {
        error = message;
        return {};
    }
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        error = "TIFFReadRGBAImageOriented failed";
        return {};
    }
    std::vector<Rgba> pixels;
    for (const std::uint32_t p : raster)
        pixels.push_back({static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                          static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))});
    return pixels;
}

bool within1(unsigned a, unsigned b) {
    return a + 1 >= b && b + 1 >= a;
}

// Readers differ in how they give alpha back: straight (Pillow, ImageMagick, libtiff for grey) or
// premultiplied (libtiff for colour). A pixel shown one way is compared with the stored one converted so,
// to within the one step that rounding takes; a colour under zero alpha is no colour once premultiplied.
bool showsPixel(const Rgba& stored, bool storedPremultiplied, const Rgba& shown, bool shownPremultiplied) {
    if (shown.a != stored.a)
        return false;
    const auto expected = [&](std::uint8_t value) -> unsigned {
        if (storedPremultiplied == shownPremultiplied)
            return value;
        if (shownPremultiplied)
            return (value * stored.a + 127u) / 255u;
        return std::min(255u, (value * 255u + stored.a / 2u) / stored.a);
    };
    if (storedPremultiplied && !shownPremultiplied && stored.a == 0)
        return true;
    return within1(shown.r, expected(stored.r)) && within1(shown.g, expected(stored.g)) &&
           within1(shown.b, expected(stored.b));
}

testing::AssertionResult shows(const Pixels& stored, const std::vector<Rgba>& shown,
                               const std::string& error) {
    if (shown.size() != stored.rgba.size())
        return testing::AssertionFailure() << shown.size() << " pixels instead of " << stored.rgba.size()
                                           << (error.empty() ? "" : ": " + error);
    for (const bool premultiplied : {false, true}) {
        std::size_t i = 0;
        while (i < shown.size() && showsPixel(stored.rgba[i], stored.premultiplied, shown[i], premultiplied))
            ++i;
        if (i == shown.size())
            return testing::AssertionSuccess();
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Rgba& a = stored.rgba[i];
        const Rgba& b = shown[i];
        if (!showsPixel(a, stored.premultiplied, b, false) && !showsPixel(a, stored.premultiplied, b, true))
            return testing::AssertionFailure()
                   << "pixel " << i << " is " << +b.r << "," << +b.g << "," << +b.b << "," << +b.a
                   << " for stored " << +a.r << "," << +a.g << "," << +a.b << "," << +a.a;
    }
    return testing::AssertionFailure() << "straight alpha in some pixels, premultiplied in others";
}

std::vector<Rgba> readerOutput(const std::string& path, const std::string& errorPath, std::string& error) {
    if (std::filesystem::exists(errorPath)) {
        const std::vector<std::uint8_t> text = readFile(errorPath);
        error.assign(text.begin(), text.end());
    }
    return std::filesystem::exists(path) ? rgbaFromBytes(readFile(path)) : std::vector<Rgba>{};
}

// ImageMagick 6 refuses a TIFF smaller than about its width in bytes ("insufficient image data"), its own
// as much as ours: a wide image that compresses well. Such a file reaches it as a copy with zero bytes
// appended, which no TIFF reader reads. Returns the file ImageMagick is to read.
std::string forImageMagick(const std::string& tiff, std::uint32_t width,
                           const std::filesystem::path& padded) {
    const std::size_t enough = width + std::size_t{128};
    std::vector<std::uint8_t> bytes = readFile(tiff);
    if (bytes.size() >= enough)
        return tiff;
    bytes.resize(enough);
    const std::string copy = (padded / std::filesystem::path(tiff).filename()).string();
    writeFile(copy, bytes);
    return copy;
}

struct ReadBackFile {
    std::string tiff;
    std::string imageMagickPixels; // beside the file ImageMagick reads
};

TEST(ReadBack, EveryOutputShowsTheSamePixelsInLibtiffsRgbaInterfacePillowAndImageMagick) {
    PELLUCINE_REQUIRE_READER(PELLUCINE_PYTHON3, "python3 with Pillow (python3-pil)");
    PELLUCINE_REQUIRE_READER(PELLUCINE_IMAGEMAGICK, "ImageMagick (imagemagick)");
    TempDir dir;
    const std::filesystem::path padded = dir.path() / "padded";
    std::filesystem::create_directory(padded);
    std::vector<ReadBackFile> files;
    std::vector<std::string> pillow{PELLUCINE_PYTHON3, "-c", kPillowReadBack};
    std::vector<std::string> imageMagick{PELLUCINE_IMAGEMAGICK};
    for (const RoundTripCase& c : everyVariant()) {
        writeFile(dir.file(c.name + ".tga"), makeFixture(c).tga);
        for (const Method& method : everyMethod()) {
            const std::string tiff = dir.file(c.name + "_" + method.name + ".tiff");
            const CliResult result = convert(dir.file(c.name + ".tga"), tiff, method.name);
            ASSERT_EQ(result.exitCode, ExitOk) << tiff << ": " << result.err;
            const std::string read = forImageMagick(tiff, c.width, padded);
            files.push_back({tiff, read.substr(0, read.size() - 5) + ".im"});
            pillow.push_back(tiff);
            imageMagick.push_back(read);
        }
    }
    imageMagick.insert(imageMagick.end(), {"-depth", "8", "-set", "filename:out", "%d/%t", "+adjoin",
                                           "rgba:%[filename:out].im"});
    for (const auto& command : {pillow, imageMagick}) {
        const ChildResult result = ChildProcess(command).wait();
        EXPECT_TRUE(result.exitCode == 0 && !result.timedOut) << command[0] << " failed: " << result.err;
    }

    for (const ReadBackFile& file : files) {
        SCOPED_TRACE(file.tiff);
        const Pixels stored = pixelsOf(readTiff(file.tiff));
        std::string libtiffError, pillowError, imageMagickError;
        EXPECT_TRUE(shows(stored, libtiffRgba(file.tiff, libtiffError), libtiffError))
            << "libtiff's RGBA interface";
        EXPECT_TRUE(shows(stored,
                          readerOutput(file.tiff + ".pillow", file.tiff + ".pillow-error", pillowError),
                          pillowError))
            << "Pillow";
        EXPECT_TRUE(
            shows(stored, readerOutput(file.imageMagickPixels, {}, imageMagickError), imageMagickError))
            << "ImageMagick";
    }
}

// Each --alpha choice as Pillow reads it: what libtiff's scanlines hold, straight or premultiplied.
TEST(ReadBack, PillowShowsEachAlphaChoiceAsStored) {
    PELLUCINE_REQUIRE_READER(PELLUCINE_PYTHON3, "python3 with Pillow (python3-pil)");
    TempDir dir;
    TgaBuilder image;
    image.pixelBits = 32;
    image.alphaBits = 8;
    image.width = 3;
    image.height = 2;
    for (const std::uint8_t alpha : {0, 128, 255})
        image.pixels.insert(image.pixels.end(), {bgra32(200, 100, 50, alpha), bgra32(17, 250, 96, alpha)});
    writeFile(dir.file("in.tga"), image.build());
    std::vector<std::string> pillow{PELLUCINE_PYTHON3, "-c", kPillowReadBack};
    for (const char* alpha : {"keep", "associated", "remove", "flatten", "flatten:#0080ff"}) {
        const std::string tiff = dir.file(std::to_string(pillow.size()) + ".tiff");
        const CliResult result = runConverter({"--alpha", alpha, "-o", tiff, dir.file("in.tga")});
        ASSERT_EQ(result.exitCode, ExitOk) << alpha << ": " << result.err;
        pillow.push_back(tiff);
    }
    const ChildResult read = ChildProcess(pillow).wait();
    ASSERT_TRUE(read.exitCode == 0 && !read.timedOut) << read.err;
    for (auto tiff = pillow.begin() + 3; tiff != pillow.end(); ++tiff) {
        SCOPED_TRACE(*tiff);
        std::string error;
        EXPECT_TRUE(shows(pixelsOf(readTiff(*tiff)),
                          readerOutput(*tiff + ".pillow", *tiff + ".pillow-error", error), error));
    }
}

} // namespace
} // namespace pellucine::test
