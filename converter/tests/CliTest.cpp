// The command-line front: arguments, exit codes, and the executable as the window starts it.

#include "Cli.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <unistd.h>

namespace pellucine::test {
namespace {

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string problem;
};

std::ostream& operator<<(std::ostream& os, const UsageCase& c) {
    return os << c.name;
}

class Usage : public testing::TestWithParam<UsageCase> {};

TEST_P(Usage, NamesTheProblemAndPrintsTheUsage) {
    const CliResult result = runConverter(GetParam().args);
    EXPECT_EQ(result.exitCode, ExitUsage);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.err.rfind(
                  "pellucine-convert: " + GetParam().problem + "\nusage: pellucine-convert -out tiff", 0),
              0u)
        << result.err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BadCommandLines, Usage, testing::Values(
    UsageCase{"Nothing", {}, "no input file"},
    UsageCase{"EmptyOutput", {"-out", "tiff", "-o", "", "in.tga"}, "no output file (-o OUT)"},
    UsageCase{"NoFormat", {"-o", "out.tiff", "in.tga"}, "no output format (-out tiff)"},
    UsageCase{"OutputWithoutValue", {"in.tga", "-o"}, "-o needs a value"},
    UsageCase{"TwoOutputs", {"-out", "tiff", "-o", "a.tiff", "-o", "b.tiff", "in.tga"}, "-o given twice"},
    UsageCase{"TwoFormats", {"-out", "tiff", "-out", "tiff", "-o", "out.tiff", "in.tga"}, "-out given twice"},
    UsageCase{"UpdateTwice", {"-out", "tiff", "-u", "-o", "out.tiff", "-u", "in.tga"}, "-u given twice"},
    UsageCase{"UnknownOption", {"-q", "-o", "out.tiff", "in.tga"}, "unknown option -q"},
    UsageCase{"InputLikeAnOption", {"-out", "tiff", "-o", "out.tiff", "-x.tga"}, "unknown option -x.tga"},
    UsageCase{"OptionAfterDoubleDashIsAnInput", {"-out", "tiff", "-o", "out.tiff", "--", "in.tga", "-x.tga"},
              "more than one input file"},
    UsageCase{"OtherFormat", {"-out", "png", "-o", "out.png", "in.tga"}, "unsupported output format png"},
    UsageCase{"UnknownCompression", {"-c", "jpeg", "-o", "out.tiff", "in.tga"}, "unknown compression jpeg"},
    UsageCase{"TwoInputs", {"-out", "tiff", "-o", "out.tiff", "a.tga", "b.tga"}, "more than one input file"},
    UsageCase{"LevelNotANumber", {"-c", "deflate", "-l", "9x", "-o", "out.tiff", "in.tga"}, "-l needs a whole number, not 9x"},
    UsageCase{"LevelBelowDeflates", {"-c", "deflate", "-l", "0", "-o", "out.tiff", "in.tga"}, "-c deflate takes a level from 1 to 12"},
    UsageCase{"LevelAboveDeflates", {"-l", "13", "-c", "deflate", "-o", "out.tiff", "in.tga"}, "-c deflate takes a level from 1 to 12"},
    UsageCase{"LevelAboveZstds", {"-c", "zstd", "-l", "23", "-o", "out.tiff", "in.tga"}, "-c zstd takes a level from 1 to 22"},
    UsageCase{"LevelForLzw", {"-c", "lzw", "-l", "5", "-o", "out.tiff", "in.tga"}, "-c lzw has no levels"},
    UsageCase{"LevelWithoutCompression", {"-l", "5", "-o", "out.tiff", "in.tga"}, "-c none has no levels"},
    UsageCase{"NoThreads", {"-j", "0", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"NegativeThreads", {"-j", "-2", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"TooManyThreads", {"-j", "1025", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"ThreadsNotANumber", {"-j", " 2", "-o", "out.tiff", "in.tga"}, "-j needs a number of threads from 1 to 1024"},
    UsageCase{"OutputFileAndFolder", {"-out", "tiff", "-o", "x.tiff", "-d", "out", "in.tga"}, "-o and -d cannot be used together"},
    UsageCase{"FolderWithoutInputs", {"-out", "tiff", "-d", "out"}, "no input file"},
    UsageCase{"FolderWithoutValue", {"-out", "tiff", "in.tga", "-d"}, "-d needs a value"},
    UsageCase{"EmptyFolder", {"-out", "tiff", "-d", "", "in.tga"}, "no output folder (-d OUTDIR)"},
    UsageCase{"TwoFolders", {"-out", "tiff", "-d", "a", "-d", "b", "in.tga"}, "-d given twice"},
    UsageCase{"BatchWithoutFormat", {"-d", "out", "a.tga", "b.tga"}, "no output format (-out tiff)"},
    UsageCase{"BatchWithNoThreads", {"-out", "tiff", "-j", "0", "a.tga", "b.tga"}, "-j needs a number of threads from 1 to 64 without -o"},
    UsageCase{"RowsWithAnInput", {"--rows", "in.tga"}, "--rows takes no input file: the rows come on standard input"},
    UsageCase{"RowsWithAnOutput", {"--rows", "-o", "x.tiff"}, "-o cannot be used with --rows"},
    UsageCase{"RowsWithTooManyThreads", {"--rows", "-j", "65"}, "-j needs a number of threads from 1 to 64 without -o"},
    UsageCase{"FoldersCreatedWithoutRows", {"-out", "tiff", "-p", "-o", "x.tiff", "in.tga"}, "-p is for --rows only"},
    UsageCase{"BatchThreadsBeyondItsTemporaryFiles", {"-out", "tiff", "-j", "65", "-d", "out", "in.tga"},
              "-j needs a number of threads from 1 to 64 without -o"}
), [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });
// clang-format on

TEST(Cli, HelpAndVersionGoToStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        const CliResult result = runConverter({"-out", "tiff", help, "in.tga"});
        EXPECT_EQ(result.exitCode, ExitOk);
        EXPECT_EQ(result.out.rfind("usage: pellucine-convert -out tiff", 0), 0u) << result.out;
        EXPECT_NE(result.out.find("-c METHOD"), std::string::npos);
        EXPECT_EQ(result.err, "");
    }
    const CliResult version = runConverter({"--version"});
    EXPECT_EQ(version.exitCode, ExitOk);
    EXPECT_EQ(version.out, "pellucine-convert " PELLUCINE_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

TEST(Cli, DoubleDashLetsAnInputStartWithADash) {
    TempDir dir;
    writeFile(dir.file("-x.tga"), smallTrueColourImage().build());
    const std::string folder = dir.path().string();
    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", "x.tiff", "--", "-x.tga"}, [&folder] {
            if (::chdir(folder.c_str()) != 0)
                ::_exit(125);
        });
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("x.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

struct CompressionCase {
    std::string name;
    std::uint16_t tag;
};

std::ostream& operator<<(std::ostream& os, const CompressionCase& c) {
    return os << c.name;
}

class CompressionChoice : public testing::TestWithParam<CompressionCase> {};

TEST_P(CompressionChoice, IsWrittenAndReadsBackTheSame) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"), GetParam().name);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.compression, GetParam().tag);
    EXPECT_EQ(tiff.samples, rgbSamples(smallTrueColourImage()));
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, CompressionChoice,
                         testing::Values(CompressionCase{"none", COMPRESSION_NONE},
                                         CompressionCase{"lzw", COMPRESSION_LZW},
                                         CompressionCase{"deflate", COMPRESSION_ADOBE_DEFLATE},
                                         CompressionCase{"packbits", COMPRESSION_PACKBITS},
                                         CompressionCase{"zstd", COMPRESSION_ZSTD}),
                         [](const testing::TestParamInfo<CompressionCase>& info) { return info.param.name; });

TEST(Executable, ConvertsWithTheWindowsCommandLine) {
    TempDir dir;
    writeFile(dir.file("photo.tga"), smallTrueColourImage().build());
    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("photo.tiff"), dir.file("photo.tga")});
    EXPECT_EQ(result.exitCode, ExitOk);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(readTiff(dir.file("photo.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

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
