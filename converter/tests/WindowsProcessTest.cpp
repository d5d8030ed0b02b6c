// The converter on Windows, through the real executable: names of any script through wmain, device names,
// paths past MAX_PATH, what a replaced file keeps, and a converter ended outright. Where wine lacks what
// Windows does, the case is skipped under wine, saying what.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"
#include "files/WindowsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

const std::string kLatinAndCjk = "Stra\u00dfe-\u65e5\u672c";
const std::string kEmoji = "\U0001F4F7";
const std::string kLoneSurrogate = "x\xed\xa0\x80"; // U+D800 as WTF-8 carries it

struct UnicodeCase {
    const char* name;
    std::string stem;
};

std::ostream& operator<<(std::ostream& os, const UnicodeCase& c) {
    return os << c.name;
}

class UnicodeNames : public testing::TestWithParam<UnicodeCase> {};

// A name reaches the converter in UTF-16 through wmain, is found in a folder's listing, and comes back in
// its results' names and its messages as UTF-8, in both forms.
TEST_P(UnicodeNames, AreConvertedAndNamedAsTheyAre) {
    const std::string& stem = GetParam().stem;
    if (underWine() && stem == kLoneSurrogate)
        GTEST_SKIP() << "wine keeps names in UTF-8 on its disk, which holds no lone surrogate";
    TempDir dir;
    fs::create_directory(dir.path() / "src");
    const TgaBuilder image = noisyTrueColourImage(6, 4, 5);
    writeFile(dir.file("src/" + stem + ".tga"), image.build());
    writeFile(dir.file("src/bad " + stem + ".tga"), std::vector<std::uint8_t>(40, 0xEE));

    const ChildResult batch =
        runConverterExecutable({"-out", "tiff", "-j", "1", "-d", dir.file("out"), dir.file("src")});
    EXPECT_EQ(batch.exitCode, ExitSomeFailed) << batch.err;
    EXPECT_EQ(batch.err, "pellucine-convert: " + dir.file("src/bad " + stem + ".tga") +
                             ": not a TGA\npellucine-convert: 1 of 2 files failed\n");
    const ChildResult single = runConverterExecutable(
        {"-out", "tiff", "-o", dir.file(stem + ".tiff"), dir.file("src/" + stem + ".tga")});
    EXPECT_EQ(single.exitCode, ExitOk) << single.err;

    std::vector<std::string> results{"out/" + stem + ".tiff", stem + ".tiff"};
    std::sort(results.begin(), results.end());
    ASSERT_EQ(tiffFilesUnder(dir.path()), results);
    EXPECT_EQ(readTiff(dir.file("out/" + stem + ".tiff")).samples, rgbSamples(image));
    EXPECT_EQ(readTiff(dir.file(stem + ".tiff")).samples, rgbSamples(image));
}

INSTANTIATE_TEST_SUITE_P(Windows, UnicodeNames,
                         testing::Values(UnicodeCase{"LatinAndCjk", kLatinAndCjk},
                                         UnicodeCase{"Emoji", kEmoji},
                                         UnicodeCase{"LoneSurrogate", kLoneSurrogate}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DeviceCase {
    const char* name;
    std::string device;
    bool asInput; // else as the output
    std::string reason;
};

std::ostream& operator<<(std::ostream& os, const DeviceCase& c) {
    return os << c.name;
}

class DeviceNames : public testing::TestWithParam<DeviceCase> {};

// A device is refused as an input or an output at once: opened, it could wait for a peer forever or take
// the result, and a temporary file beside it would be left in the working folder.
TEST_P(DeviceNames, AreRefusedWithoutWaiting) {
    const DeviceCase& c = GetParam();
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    const std::string in = c.asInput ? c.device : dir.file("in.tga");
    const std::string out = c.asInput ? dir.file("out.tiff") : c.device;

    const ChildResult result = ChildProcess({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-o", out, in},
                                            {.workingFolder = utf8(dir.path())})
                                   .wait(std::chrono::seconds(30));

    ASSERT_FALSE(result.timedOut) << "the converter waited on the device";
    EXPECT_EQ(result.exitCode, ExitIo);
    EXPECT_EQ(result.err, "pellucine-convert: " + in + ": " + c.reason + "\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.tga"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, DeviceNames, testing::Values(
    DeviceCase{"NulIn", "NUL", true, "input is a device, not a file"},
    DeviceCase{"ConIn", "CON", true, "input is a device, not a file"},
    DeviceCase{"Com1In", "COM1", true, "input is a device, not a file"},
    DeviceCase{"PipeIn", "\\\\.\\pipe\\pellucine-test", true, "input is a device, not a file"},
    DeviceCase{"NulOut", "NUL", false, "output is a device, not a file"},
    DeviceCase{"ConOut", "con.tiff", false, "output is a device, not a file"},
    DeviceCase{"Com1Out", "COM1", false, "output is a device, not a file"},
    DeviceCase{"PipeOut", "\\\\.\\pipe\\pellucine-test", false, "output is a device, not a file"}
), [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The names in a folder, but "." and "..", sorted: std::filesystem's listing stops at MAX_PATH.
std::vector<std::string> namesIn(const std::string& folder) {
    WIN32_FIND_DATAW found{};
    const std::unique_ptr<void, decltype(&::FindClose)> find(
        ::FindFirstFileW((pathOf(folder) / L"*").c_str(), &found), &::FindClose);
    std::vector<std::string> names;
    if (find.get() == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = narrowed(found.cFileName);
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(find.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// Inputs and outputs deeper than MAX_PATH's 260 characters, in both forms.
TEST(Windows, PathsPastMaxPathAreConverted) {
    TempDir dir;
    std::string deep = "deep";
    while (dir.file(deep).size() < 300)
        deep += "/a-folder-of-twenty-c";
    fs::create_directories(pathOf(dir.file(deep + "/src")));
    writeFile(dir.file(deep + "/src/in.tga"), smallTrueColourImage().build());

    const ChildResult single = runConverterExecutable(
        {"-out", "tiff", "-o", dir.file(deep + "/single.tiff"), dir.file(deep + "/src/in.tga")});
    EXPECT_EQ(single.exitCode, ExitOk) << single.err;
    const ChildResult batch =
        runConverterExecutable({"-out", "tiff", "-d", dir.file(deep + "/out"), dir.file(deep + "/src")});
    EXPECT_EQ(batch.exitCode, ExitOk) << batch.err;

    EXPECT_EQ(namesIn(dir.file(deep)), (std::vector<std::string>{"out", "single.tiff", "src"}));
    EXPECT_EQ(namesIn(dir.file(deep + "/out")), std::vector<std::string>{"in.tiff"});
    EXPECT_EQ(readTiff(dir.file(deep + "/single.tiff")).samples, rgbSamples(smallTrueColourImage()));
    EXPECT_EQ(readTiff(dir.file(deep + "/out/in.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

// Started with no console and no standard streams, as a window may start it, the converter writes its
// results all the same, and a failure's line goes nowhere, not into a file it opened.
TEST(Windows, StartedWithoutStandardStreamsConverts) {
    TempDir dir;
    fs::create_directory(dir.path() / "src");
    const TgaBuilder image = noisyTrueColourImage(600, 400, 3);
    writeFile(dir.file("src/a.tga"), image.build());
    writeFile(dir.file("src/b.tga"), std::vector<std::uint8_t>(40, 0xEE));

    const ChildResult result = ChildProcess({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-j", "2", "-d",
                                             dir.file("out"), dir.file("src")},
                                            {.detached = true})
                                   .wait();

    EXPECT_EQ(result.exitCode, ExitSomeFailed);
    EXPECT_EQ(tiffFilesUnder(dir.path()), std::vector<std::string>{"out/a.tiff"});
    EXPECT_EQ(readTiff(dir.file("out/a.tiff")).samples, rgbSamples(image));
}

struct KeptCase {
    const char* name;
    std::function<void(const std::string& out)> set;
    std::function<void(const std::string& out)> expectKept;
    std::string wineLacks; // why wine can't have the case
};

std::ostream& operator<<(std::ostream& os, const KeptCase& c) {
    return os << c.name;
}

class ReplacedOutput : public testing::TestWithParam<KeptCase> {};

// ReplaceFileW gives the result the replaced file's attributes, access list and streams.
TEST_P(ReplacedOutput, KeepsWhatTheReplacedFileHad) {
    if (underWine())
        GTEST_SKIP() << GetParam().wineLacks;
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    writeFile(dir.file("out.tiff"), {'o', 'l', 'd'});
    GetParam().set(dir.file("out.tiff"));

    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("out.tiff"), dir.file("in.tga")});

    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, rgbSamples(smallTrueColourImage()));
    GetParam().expectKept(dir.file("out.tiff"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesW(pathOf(path).c_str());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, ReplacedOutput, testing::Values(
    KeptCase{"Hidden",
             [](const std::string& out) { ASSERT_TRUE(::SetFileAttributesW(pathOf(out).c_str(), FILE_ATTRIBUTE_HIDDEN)); },
             [](const std::string& out) { EXPECT_TRUE(attributesOf(out) & FILE_ATTRIBUTE_HIDDEN); },
             "wine's ReplaceFileW keeps none of the replaced file's attributes"},
    KeptCase{"AlternateDataStream",
             [](const std::string& out) { writeFile(out + ":origin", {'s', 'c', 'a', 'n'}); },
             [](const std::string& out) { EXPECT_EQ(readFile(out + ":origin"), (std::vector<std::uint8_t>{'s', 'c', 'a', 'n'})); },
             "wine has no alternate data streams"}
), [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// TerminateProcess runs no handler of the converter's: a temporary file, marked for deletion while it is
// written, goes with it, and the output it would have replaced stays.
TEST(Windows, EndedOutrightMidWriteLeavesNoTemporaryFile) {
    TempDir dir;
    writeFile(dir.file("in.tga"), noisyTrueColourImage(2000, 2000, 7).build()); // a second or so to write
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    writeFile(dir.file("out.tiff"), old);
    ChildProcess converter({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-c", "deflate", "-o",
                            dir.file("out.tiff"), dir.file("in.tga")});
    ASSERT_TRUE(waitUntil([&] { return anyTemporaryFile(dir.path()); })) << "no temporary file appeared";
    const Handle process(::OpenProcess(PROCESS_TERMINATE, FALSE, converter.pid()));
    ASSERT_TRUE(process && ::TerminateProcess(process.get(), 9));
    const ChildResult result = converter.wait();

    EXPECT_EQ(result.exitCode, 9);
    EXPECT_TRUE(waitUntil([&] { return !anyTemporaryFile(dir.path()); })) << "a temporary file was left";
    EXPECT_EQ(readFile(dir.file("out.tiff")), old);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

} // namespace
} // namespace pellucine::test
