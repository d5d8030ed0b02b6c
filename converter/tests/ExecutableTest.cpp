// The command-line front as the real executable, started as the window starts it: standard input and
// output, a working folder of its own, and its exit status and message.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <tiffio.h>

namespace pellucine::test {
namespace {

// Runs the executable twice on standard input ("-") with output to standard output ("-o -"): once
// with the whole image, once with the same bytes less the last one. Neither run may leave a file
// in the working folder.
TEST(Executable, ReadsStandardInputAndWritesStandardOutput) {
    TempDir dir;
    std::vector<std::uint8_t> truncated = smallTrueColourImage().build();
    truncated.pop_back();
    for (const auto& tga : {smallTrueColourImage().build(), truncated}) {
        // The whole image is one byte longer than truncated, so any other size marks it.
        const bool whole = tga.size() != truncated.size();
        SCOPED_TRACE(whole ? "whole" : "truncated");
        const ChildResult result = runConverterExecutable(
            {"-c", "deflate", "-o", "-", "-"},
            {.workingFolder = utf8(dir.path()), .input = std::string(tga.begin(), tga.end())});
        EXPECT_TRUE(dir.entries().empty()) << "a file in the working folder";
        // A truncated input must give the truncated status and no output bytes. Its message names
        // "standard input" in place of a path.
        if (!whole) {
            EXPECT_EQ(result.exitCode, ExitTruncated);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, "pellucine-convert: standard input: truncated pixel data\n");
            continue;
        }
        ASSERT_EQ(result.exitCode, ExitOk) << result.err;
        // The TIFF bytes are put in a file only so readTiff can open them. They are removed so the
        // next pass finds the folder empty.
        writeFile(dir.file("out.tiff"), {result.out.begin(), result.out.end()});
        const TiffImage tiff = readTiff(dir.file("out.tiff"));
        EXPECT_EQ(tiff.compression, COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(tiff.samples, rgbSamples(smallTrueColourImage()));
        std::filesystem::remove(dir.file("out.tiff"));
    }
}

// Without "--", "-x.tga" would be taken as an option.
TEST(Cli, DoubleDashLetsAnInputStartWithADash) {
    TempDir dir;
    writeFile(dir.file("-x.tga"), smallTrueColourImage().build());
    const ChildResult result = runConverterExecutable({"-out", "tiff", "-o", "x.tiff", "--", "-x.tga"},
                                                      {.workingFolder = utf8(dir.path())});
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("x.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

TEST(Executable, ConvertsWithTheWindowsCommandLine) {
    TempDir dir;
    writeFile(dir.file("photo.tga"), smallTrueColourImage().build());
    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("photo.tiff"), dir.file("photo.tga")});
    EXPECT_EQ(result.exitCode, ExitOk);
    // Success is silent on both streams.
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(readTiff(dir.file("photo.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

// The input is one byte short. The message names the input path, and only the input remains, with
// no output or temporary file.
TEST(Executable, ReportsAFailureOnOneLineNamingTheInput) {
    TempDir dir;
    std::vector<std::uint8_t> truncated = smallTrueColourImage().build();
    truncated.pop_back();
    writeFile(dir.file("photo.tga"), truncated);
    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("photo.tiff"), dir.file("photo.tga")});
    EXPECT_EQ(result.exitCode, ExitTruncated);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("photo.tga") + ": truncated pixel data\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"photo.tga"});
}

} // namespace
} // namespace pellucine::test
