// A folder that ignores the case of names: a FAT image mounted with fusefat, or on Windows any folder.
// Photo.tga and photo.tga into one such folder give one file; the second result must be refused, never
// silently put in its place, and re-converting there works although FAT keeps no modes.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"
#include "contract/RowProtocol.h"
#include "files/PathNames.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Every Windows folder ignores the case of names: a plain one stands for FAT.
class FatFolder {
public:
    explicit FatFolder(const TempDir& dir) : m_path(dir.file("fat")) { fs::create_directory(pathOf(m_path)); }
    const std::string& path() const { return m_path; }
    const std::string& problem() const { return m_problem; } // empty

private:
    std::string m_path;
    std::string m_problem;
};

// Whether a FAT folder can be had here, and if not, why.
std::string fatMissing() {
    return {};
}
#else
// A FAT file system in an image file under `dir`, mounted at dir/fat until the object goes.
class FatFolder {
public:
    explicit FatFolder(const TempDir& dir) : m_mountPoint(dir.file("fat")) {
        fs::create_directory(m_mountPoint);
        const std::string image = dir.file("fat.img");
        writeFile(image, {});
        fs::resize_file(image, 8 << 20);
        const ChildResult made = ChildProcess({PELLUCINE_MKFS_FAT, image}).wait();
        if (made.exitCode != 0)
            throw std::runtime_error("mkfs.fat failed: " + made.err);
        const ChildResult mounted =
            ChildProcess({PELLUCINE_FUSEFAT, "-o", "rw+", image, m_mountPoint}).wait();
        if (mounted.exitCode != 0)
            m_problem = "fusefat could not mount: " + mounted.err;
    }
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;
    ~FatFolder() {
        if (m_problem.empty())
            ChildProcess({PELLUCINE_FUSERMOUNT, "-u", m_mountPoint}).wait();
    }
    const std::string& path() const { return m_mountPoint; }
    const std::string& problem() const { return m_problem; } // empty when mounted

private:
    std::string m_mountPoint;
    std::string m_problem;
};

std::string fatMissing() {
    if (!fs::exists("/dev/fuse"))
        return "FUSE is not available here (no /dev/fuse): the FAT folder can't be mounted";
    return {};
}
#endif

enum class Form { Batch, Rows };

struct FoldingCase {
    std::string name;
    Form form;
    int runs;            // the same run, once or twice
    std::string threads; // -j
};

struct Outcome {
    int exitCode = -1;
    std::string refusal; // the one row or file refused, and why: "INPUT: reason"
    std::string rest;    // anything else said
};

// Photo's or photo's input: side by side in src/, but on Windows, where no folder holds both, each in a
// folder of its own, both given to the batch.
std::string inputOf(const TempDir& dir, const std::string& stem) {
#ifdef _WIN32
    return dir.file(std::string(stem == "Photo" ? "src/upper/" : "src/lower/") + stem + ".tga");
#else
    return dir.file("src/" + stem + ".tga");
#endif
}

void writeInputs(const TempDir& dir, const std::map<std::string, TgaBuilder>& images) {
    for (const auto& [stem, image] : images) {
        fs::create_directories(pathOf(inputOf(dir, stem)).parent_path());
        writeFile(inputOf(dir, stem), image.build());
    }
}

// The batch form into out/ on the FAT folder: its lines on standard error.
Outcome batchInto(const std::string& fat, const TempDir& dir, const std::string& threads) {
    std::vector<std::string> args{"-out", "tiff", "-j", threads, "-d", fat + "/out"};
#ifdef _WIN32
    args.insert(args.end(), {inputOf(dir, "Photo"), inputOf(dir, "photo")});
#else
    args.push_back(dir.file("src"));
#endif
    const CliResult result = runConverter(args);
    const std::string prefix = "pellucine-convert: ";
    const auto lineEnd = result.err.find('\n');
    if (!result.err.starts_with(prefix) || lineEnd == std::string::npos)
        return {result.exitCode, {}, result.err};
    return {result.exitCode, result.err.substr(prefix.size(), lineEnd - prefix.size()),
            result.err.substr(lineEnd + 1)};
}

// The row mode, a row for each input, Photo's then photo's, to these outputs under the FAT folder (into
// out/ by default): its refused row's record.
Outcome rowsInto(const std::string& fat, const TempDir& dir, const std::string& threads,
                 const std::array<std::string, 2>& outputs = {"out/Photo.tiff", "out/photo.tiff"}) {
    fs::create_directories(pathOf(fat + "/" + folderOf(outputs[0])));
    std::string wire;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!rows::appendRow(wire, {inputOf(dir, i == 0 ? "Photo" : "photo"), fat + "/" + outputs[i], {}}))
            throw std::runtime_error("a row the wire can't carry");
    const ChildResult result =
        runConverterExecutable({"--rows", "-out", "tiff", "-j", threads}, {.input = wire});
    Outcome outcome{result.exitCode, {}, result.err};
    rows::RecordReader reader;
    reader.feed(result.out);
    while (std::optional<rows::Record> record = reader.next())
        if (record->outcome == rows::Outcome::Refused)
            outcome.refusal += inputOf(dir, record->row == 1 ? "Photo" : "photo") + ": " + record->reason;
    return outcome;
}

std::ostream& operator<<(std::ostream& os, const FoldingCase& c) {
    return os << c.name;
}

class CaseFolding : public testing::TestWithParam<FoldingCase> {};

TEST_P(CaseFolding, SecondResultIsRefusedNeverPutInTheFirstOnesPlace) {
    if (const std::string missing = fatMissing(); !missing.empty())
        GTEST_SKIP() << missing;
#ifndef _WIN32
    ASSERT_TRUE(fs::exists(PELLUCINE_FUSEFAT)) << "fusefat is missing";
    ASSERT_TRUE(fs::exists(PELLUCINE_MKFS_FAT)) << "mkfs.fat (dosfstools) is missing";
#endif
    const FoldingCase& c = GetParam();
    TempDir dir;
    const FatFolder fat(dir);
    ASSERT_EQ(fat.problem(), "");
    const std::map<std::string, TgaBuilder> images{{"Photo", noisyTrueColourImage(6, 4, 1)},
                                                   {"photo", noisyTrueColourImage(6, 4, 2)}};
    writeInputs(dir, images);

    Outcome outcome;
    for (int run = 0; run < c.runs; ++run)
        outcome = c.form == Form::Batch ? batchInto(fat.path(), dir, c.threads)
                                        : rowsInto(fat.path(), dir, c.threads);

    EXPECT_EQ(outcome.exitCode, ExitSomeFailed);
    const std::vector<std::string> written = tiffFilesUnder(fat.path());
    ASSERT_EQ(written.size(), 1u) << "the folder holds one of the two names";
    const std::string winner = utf8(pathOf(written.front()).stem());
    const std::string loser = winner == "Photo" ? "photo" : "Photo";
    EXPECT_EQ(outcome.refusal, inputOf(dir, loser) + ": not converted: " + fat.path() + "/out/" + loser +
                                   ".tiff would replace " + winner + ".tiff, written from " +
                                   inputOf(dir, winner) + ": this folder ignores the case of names");
    EXPECT_EQ(outcome.rest, c.form == Form::Batch ? "pellucine-convert: 1 of 2 files failed\n" : "");
    EXPECT_EQ(readTiff(fat.path() + "/" + written.front()).samples, rgbSamples(images.at(winner)));
    EXPECT_FALSE(anyTemporaryFile(fat.path()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, CaseFolding, testing::Values(
    FoldingCase{"BatchOneAtATime", Form::Batch, 1, "1"},
    FoldingCase{"BatchSideBySide", Form::Batch, 1, "2"},
    FoldingCase{"BatchAgainOverItsResult", Form::Batch, 2, "1"},
    FoldingCase{"RowsOneAtATime", Form::Rows, 1, "1"},
    FoldingCase{"RowsSideBySide", Form::Rows, 1, "2"},
    FoldingCase{"RowsAgainOverTheirResult", Form::Rows, 2, "1"}
), [](const testing::TestParamInfo<FoldingCase>& info) { return info.param.name; });
// clang-format on

// One folder reached under two spellings, which FUSE may give two inode numbers: the second row is refused
// before it is converted, whichever row finishes first.
TEST(CaseFoldingRows, OneFolderUnderTwoSpellingsTakesOneResult) {
    if (const std::string missing = fatMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const FatFolder fat(dir);
    ASSERT_EQ(fat.problem(), "");
    writeInputs(dir, {{"Photo", noisyTrueColourImage(6, 4, 1)}, {"photo", noisyTrueColourImage(6, 4, 2)}});
#ifdef _WIN32
    // The two spellings lead to one folder by its identity: the same output, plainly.
    const std::string why;
#else
    const std::string why = ", in a folder that ignores the case of names";
#endif

    for (const std::string threads : {"1", "2"}) {
        SCOPED_TRACE("-j " + threads);
        const Outcome outcome = rowsInto(fat.path(), dir, threads, {"A/x.tiff", "a/x.tiff"});
        EXPECT_EQ(outcome.exitCode, ExitSomeFailed);
        EXPECT_EQ(outcome.refusal, inputOf(dir, "photo") + ": not converted: " + inputOf(dir, "Photo") +
                                       " has the same output " + fat.path() + "/a/x.tiff" + why);
        EXPECT_EQ(tiffFilesUnder(fat.path()), std::vector<std::string>{"A/x.tiff"});
        EXPECT_EQ(readTiff(fat.path() + "/A/x.tiff").samples, rgbSamples(noisyTrueColourImage(6, 4, 1)));
    }
}

} // namespace
} // namespace pellucine::test
