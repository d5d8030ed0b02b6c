// The command-line front: arguments, exit codes, and what happens to files around a conversion.

#include "Cli.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pellucine::test {
namespace {

// A 5x3 true-colour image with its expected RGB samples.
TgaBuilder smallImage() {
    TgaBuilder b;
    b.width = 5;
    b.height = 3;
    for (std::uint8_t i = 0; i < 15; ++i)
        b.pixels.push_back(bgr24(i, static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i)));
    return b;
}

std::vector<std::uint8_t> smallImageSamples() {
    std::vector<std::uint8_t> samples;
    for (std::uint8_t i = 0; i < 15; ++i)
        samples.insert(samples.end(),
                       {i, static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i)});
    return samples;
}

// Uncompressed colour-mapped data whose last scanline holds an index outside the map: the failure
// comes only after the output file has been started.
std::vector<std::uint8_t> failsWhileWriting() {
    TgaBuilder b;
    b.imageType = 1;
    b.pixelBits = 8;
    b.mapEntryBits = 24;
    b.mapEntries = {bgr24(1, 1, 1)};
    b.width = 1200;
    b.height = 1000;
    b.origin = Origin::TopLeft;
    b.pixels.assign(std::size_t{b.width} * b.height, 0);
    b.pixels.back() = 1;
    return b.build();
}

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
    UsageCase{"NoOutput", {"-out", "tiff", "in.tga"}, "no output file (-o OUT)"},
    UsageCase{"OutputWithoutValue", {"in.tga", "-o"}, "-o needs a value"},
    UsageCase{"UnknownOption", {"-q", "-o", "out.tiff", "in.tga"}, "unknown option -q"},
    UsageCase{"OtherFormat", {"-out", "png", "-o", "out.png", "in.tga"}, "unsupported output format png"},
    UsageCase{"UnknownCompression", {"-c", "jpeg", "-o", "out.tiff", "in.tga"}, "unknown compression jpeg"},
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
    UsageCase{"TwoInputs", {"-o", "out.tiff", "a.tga", "b.tga"}, "more than one input file"}
), [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });
// clang-format on

TEST(Cli, HelpGoesToStandardOutput) {
    const CliResult result = runConverter({"--help"});
    EXPECT_EQ(result.exitCode, ExitOk);
    EXPECT_NE(result.out.find("-c METHOD"), std::string::npos);
    EXPECT_EQ(result.err, "");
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
    writeFile(dir.file("in.tga"), smallImage().build());
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"), GetParam().name);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    const TiffImage tiff = readTiff(dir.file("out.tiff"));
    EXPECT_EQ(tiff.compression, GetParam().tag);
    EXPECT_EQ(tiff.samples, smallImageSamples());
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, CompressionChoice,
                         testing::Values(CompressionCase{"none", COMPRESSION_NONE},
                                         CompressionCase{"lzw", COMPRESSION_LZW},
                                         CompressionCase{"deflate", COMPRESSION_ADOBE_DEFLATE},
                                         CompressionCase{"packbits", COMPRESSION_PACKBITS},
                                         CompressionCase{"zstd", COMPRESSION_ZSTD}),
                         [](const testing::TestParamInfo<CompressionCase>& info) { return info.param.name; });

TEST(Files, MissingInputIsRefused) {
    TempDir dir;
    const CliResult result = convert(dir.file("absent.tga"), dir.file("out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("absent.tga") +
                              ": cannot open input: No such file or directory\n");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Files, FolderAsInputIsRefused) {
    TempDir dir;
    const CliResult result = convert(dir.path().string(), dir.file("out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.path().string() + ": input is a folder, not a file\n");
}

TEST(Files, DeviceAsInputIsRefused) {
    TempDir dir;
    const CliResult result = convert("/dev/null", dir.file("out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: /dev/null: input is not a regular file\n");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Files, MissingOutputFolderIsRefused) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallImage().build());
    const CliResult result = convert(dir.file("in.tga"), dir.file("absent/out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("in.tga") + ": output folder " +
                              dir.file("absent") + " does not exist\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tga"});
}

TEST(Files, UnwritableOutputFolderIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    TempDir dir;
    writeFile(dir.file("in.tga"), smallImage().build());
    std::filesystem::create_directory(dir.file("locked"));
    std::filesystem::permissions(dir.file("locked"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const CliResult result = convert(dir.file("in.tga"), dir.file("locked/out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("in.tga") +
                              ": cannot create a file in output folder " + dir.file("locked") +
                              ": Permission denied\n");
}

TEST(Files, OutputThatIsAFolderIsRefusedWithoutLeftovers) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallImage().build());
    std::filesystem::create_directory(dir.file("out.tiff"));
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"));
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_NE(result.err.find(": cannot replace " + dir.file("out.tiff") + ": Is a directory\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

struct ExistingOutputCase {
    std::string name;
    std::vector<std::uint8_t> (*input)();
};

std::ostream& operator<<(std::ostream& os, const ExistingOutputCase& c) {
    return os << c.name;
}

class ExistingOutput : public testing::TestWithParam<ExistingOutputCase> {};

TEST_P(ExistingOutput, SurvivesAFailedConversionUntouched) {
    TempDir dir;
    writeFile(dir.file("in.tga"), GetParam().input());
    const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
    writeFile(dir.file("out.tiff"), previous);

    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"));
    EXPECT_NE(result.exitCode, ExitOk);
    EXPECT_EQ(readFile(dir.file("out.tiff")), previous);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExistingOutput,
    testing::Values(ExistingOutputCase{"BeforeWriting", [] { return std::vector<std::uint8_t>(40, 0xEE); }},
                    ExistingOutputCase{"WhileWriting", failsWhileWriting}),
    [](const testing::TestParamInfo<ExistingOutputCase>& info) { return info.param.name; });

TEST(Files, ExistingOutputIsReplacedWithOrdinaryPermissions) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallImage().build());
    writeFile(dir.file("out.tiff"), {'o', 'l', 'd'});
    const mode_t previousMask = ::umask(027);
    const CliResult result = convert(dir.file("in.tga"), dir.file("out.tiff"));
    ::umask(previousMask);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, smallImageSamples());
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out.tiff").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

TEST(Files, InputAndOutputMayBeTheSameFile) {
    TempDir dir;
    writeFile(dir.file("same"), smallImage().build());
    const CliResult result = convert(dir.file("same"), dir.file("same"));
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("same")).samples, smallImageSamples());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"same"});
}

TEST(Files, RelativeOutputLandsInTheWorkingFolder) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallImage().build());
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const CliResult result = convert("in.tga", "out.tiff");
    std::filesystem::current_path(previous);
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, smallImageSamples());
}

// The real executable, started as the window starts it.
CliResult spawnConverter(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{PELLUCINE_CONVERT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CliResult result;
    if (spawned != 0)
        return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto text = [&](const char* name) {
        const std::vector<std::uint8_t> bytes = readFile(dir.file(name));
        std::filesystem::remove(dir.file(name));
        return std::string(bytes.begin(), bytes.end());
    };
    result.out = text("stdout");
    result.err = text("stderr");
    return result;
}

TEST(Executable, ConvertsWithTheWindowsCommandLine) {
    TempDir dir;
    writeFile(dir.file("photo.tga"), smallImage().build());
    const CliResult result =
        spawnConverter(dir, {"-out", "tiff", "-o", dir.file("photo.tiff"), dir.file("photo.tga")});
    EXPECT_EQ(result.exitCode, ExitOk);
    EXPECT_EQ(result.out + result.err, "");
    EXPECT_EQ(readTiff(dir.file("photo.tiff")).samples, smallImageSamples());
}

TEST(Executable, ReportsAFailureOnOneLineNamingTheInput) {
    TempDir dir;
    std::vector<std::uint8_t> truncated = smallImage().build();
    truncated.pop_back();
    writeFile(dir.file("photo.tga"), truncated);
    const CliResult result =
        spawnConverter(dir, {"-out", "tiff", "-o", dir.file("photo.tiff"), dir.file("photo.tga")});
    EXPECT_EQ(result.exitCode, ExitTruncated);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("photo.tga") + ": truncated pixel data\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"photo.tga"});
}

} // namespace
} // namespace pellucine::test
