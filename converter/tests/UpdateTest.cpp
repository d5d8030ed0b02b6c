// -u over a small tree, in both forms: a run converts only the inputs whose outputs are missing, older, or
// no readable TIFF of their own, and leaves every other output as it was, the same file with the same times.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// The inputs under src/ and their outputs under out/.
const std::vector<std::string> kInputs{"a", "b", "sub/c"};

enum class Form { Batch, Single }; // the single form converts src/a.tga

struct UpdateCase {
    std::string name;
    Form form;
    bool ranBefore; // a first batch made every output
    std::function<void(const TempDir&)> change;
    std::vector<std::string> converted; // of kInputs
    std::string summary;                // the batch's last line on a terminal, after "pellucine-convert: "
};

std::ostream& operator<<(std::ostream& os, const UpdateCase& c) {
    return os << c.name;
}

std::string input(const TempDir& dir, const std::string& name) {
    return dir.file("src/" + name + ".tga");
}

std::string output(const TempDir& dir, const std::string& name) {
    return dir.file("out/" + name + ".tiff");
}

// The least two times can differ by: a nanosecond, or on Windows a tick of 100.
#ifdef _WIN32
constexpr long kLeastStep = 100;
#else
constexpr long kLeastStep = 1;
#endif

// An input modified `nanoseconds` after its output was.
void touchAfterOutput(const TempDir& dir, const std::string& name, long nanoseconds) {
    const FileTime written = modifiedTime(output(dir, name));
    const long long when = written.seconds * 1'000'000'000LL + written.nanoseconds + nanoseconds;
    setModifiedTime(input(dir, name), {when / 1'000'000'000, when % 1'000'000'000});
}

// Times kept to the second, as FAT keeps them: the output written at a whole second, and its input
// modified `secondsBefore` that.
void coarseTimes(const TempDir& dir, const std::string& name, std::int64_t secondsBefore) {
    const std::int64_t written = modifiedTime(output(dir, name)).seconds;
    setModifiedTime(output(dir, name), {written, 0});
    setModifiedTime(input(dir, name), {written - secondsBefore, 0});
}

// What can be left at an output that is newer than its input yet no result: each is converted again.
void cutOutput(const TempDir& dir, const std::string& name, std::uintmax_t size) {
    fs::resize_file(pathOf(output(dir, name)), size);
    touchAfterOutput(dir, name, -1'000'000'000);
}

void linkOutputToATextFile(const TempDir& dir, const std::string& name) {
    if (const std::string missing = symbolicLinksMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    writeFile(dir.file("notes.txt"), {'t', 'e', 'n', ' ', 'b', 'y', 't', 'e', 's', '\n'});
    fs::remove(pathOf(output(dir, name)));
    createSymlink(dir.file("notes.txt"), output(dir, name));
}

// Which file each output is and when it was written: "" when there is none.
std::map<std::string, std::string> outputStates(const TempDir& dir) {
    std::map<std::string, std::string> states;
    for (const std::string& name : kInputs) {
        const std::optional<FileStatus> status = statusOf(output(dir, name), Links::Follow);
        states[name] = !status ? ""
                               : std::to_string(status->identity.inode) + " " +
                                     std::to_string(status->modified.seconds) + "." +
                                     std::to_string(status->modified.nanoseconds);
    }
    return states;
}

std::vector<std::string> args(const TempDir& dir, Form form) {
    if (form == Form::Single)
        return {"-out", "tiff", "-u", "-o", output(dir, "a"), input(dir, "a")};
    return {"-out", "tiff", "-u", "-j", "2", "-d", dir.file("out"), dir.file("src")};
}

// The command line's front with standard error on a terminal, so that the batch tells what it left.
CliResult runOnATerminal(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliResult result;
    result.exitCode = run(args, out, err, {.err = true});
    result.out = out.str();
    result.err = err.str();
    return result;
}

class Update : public testing::TestWithParam<UpdateCase> {};

TEST_P(Update, ConvertsOnlyWhatIsMissingOrOlderAndLeavesTheRestUntouched) {
    const UpdateCase& c = GetParam();
    TempDir dir;
    std::map<std::string, TgaBuilder> images;
    for (const std::string& name : kInputs) {
        images[name] = noisyTrueColourImage(7, 5, static_cast<std::uint32_t>(images.size() + 1));
        fs::create_directories(pathOf(input(dir, name)).parent_path());
        writeFile(input(dir, name), images[name].build());
    }
    if (c.ranBefore) {
        ASSERT_EQ(runConverter(args(dir, Form::Batch)).exitCode, ExitOk);
    }
    if (c.change)
        c.change(dir);
    if (IsSkipped())
        return;
    const std::map<std::string, std::string> before = outputStates(dir);

    const CliResult result = runOnATerminal(args(dir, c.form));

    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(result.out, "");
    if (c.form == Form::Single) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_TRUE(result.err.ends_with("\rpellucine-convert: " + c.summary + "\n")) << result.err;
    }
    const std::map<std::string, std::string> after = outputStates(dir);
    std::vector<std::string> converted;
    for (const std::string& name : kInputs) {
        if (after.at(name) != before.at(name))
            converted.push_back(name);
        if (!after.at(name).empty()) {
            EXPECT_EQ(readTiff(output(dir, name)).samples, rgbSamples(images.at(name))) << name;
        }
    }
    EXPECT_EQ(converted, c.converted);
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, Update, testing::Values(
    UpdateCase{"FirstRunConvertsAll", Form::Batch, false, {}, {"a", "b", "sub/c"}, "0 up to date, 3 converted"},
    UpdateCase{"SecondRunConvertsNone", Form::Batch, true, {}, {}, "3 up to date, 0 converted"},
    UpdateCase{"TouchedInputConvertsOnlyIt", Form::Batch, true,
               [](const TempDir& dir) { touchAfterOutput(dir, "b", 1'000'000'000); }, {"b"},
               "2 up to date, 1 converted"},
    UpdateCase{"InputANanosecondNewerConvertsOnlyIt", Form::Batch, true,
               [](const TempDir& dir) { touchAfterOutput(dir, "sub/c", kLeastStep); }, {"sub/c"},
               "2 up to date, 1 converted"},
    UpdateCase{"DeletedOutputConvertsOnlyIt", Form::Batch, true,
               [](const TempDir& dir) { fs::remove(pathOf(output(dir, "a"))); }, {"a"}, "2 up to date, 1 converted"},
    UpdateCase{"OutputAsNewAsItsInputIsKept", Form::Batch, true,
               [](const TempDir& dir) { touchAfterOutput(dir, "a", 0); }, {}, "3 up to date, 0 converted"},
    UpdateCase{"CoarseTimesTwoSecondsApartConvert", Form::Batch, true,
               [](const TempDir& dir) { coarseTimes(dir, "b", 2); }, {"b"}, "2 up to date, 1 converted"},
    UpdateCase{"CoarseTimesMoreThanTwoSecondsApartAreKept", Form::Batch, true,
               [](const TempDir& dir) { coarseTimes(dir, "b", 3); }, {}, "3 up to date, 0 converted"},
    UpdateCase{"SingleFormConvertsWithinTheCoarseWindow", Form::Single, true,
               [](const TempDir& dir) { coarseTimes(dir, "a", 1); }, {"a"}, ""},
    UpdateCase{"SingleFormWritesADeletedOutput", Form::Single, true,
               [](const TempDir& dir) { fs::remove(pathOf(output(dir, "a"))); }, {"a"}, ""},
    UpdateCase{"SingleFormLeavesAnUpToDateOutput", Form::Single, true, {}, {}, ""},
    UpdateCase{"SingleFormConvertsATouchedInput", Form::Single, true,
               [](const TempDir& dir) { touchAfterOutput(dir, "a", 1'000'000'000); }, {"a"}, ""},
    UpdateCase{"EmptyOutputConverts", Form::Batch, true,
               [](const TempDir& dir) { cutOutput(dir, "b", 0); }, {"b"}, "2 up to date, 1 converted"},
    UpdateCase{"OutputCutShortConverts", Form::Batch, true,
               [](const TempDir& dir) { cutOutput(dir, "sub/c", 100); }, {"sub/c"}, "2 up to date, 1 converted"},
    UpdateCase{"OutputLinkedToATextFileConverts", Form::Batch, true,
               [](const TempDir& dir) { linkOutputToATextFile(dir, "b"); }, {"b"}, "2 up to date, 1 converted"},
    UpdateCase{"SingleFormConvertsAnEmptyOutput", Form::Single, true,
               [](const TempDir& dir) { cutOutput(dir, "a", 0); }, {"a"}, ""},
    UpdateCase{"SingleFormConvertsAnOutputCutShort", Form::Single, true,
               [](const TempDir& dir) { cutOutput(dir, "a", 100); }, {"a"}, ""},
    UpdateCase{"SingleFormConvertsAnOutputLinkedToATextFile", Form::Single, true,
               [](const TempDir& dir) { linkOutputToATextFile(dir, "a"); }, {"a"}, ""}
), [](const testing::TestParamInfo<UpdateCase>& info) { return info.param.name; });
// clang-format on

} // namespace
} // namespace pellucine::test
