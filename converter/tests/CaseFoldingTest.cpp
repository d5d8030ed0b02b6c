// A folder that ignores the case of names: a FAT image mounted with fusefat. Photo.tga and photo.tga into
// one such folder give one file; the second result must be refused, never silently put in its place, and
// re-converting there works although FAT keeps no modes.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"
#include "contract/RowProtocol.h"
#include "files/PathNames.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sys/mman.h>
#include <unistd.h>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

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

// The batch form into out/ on the FAT folder: its lines on standard error.
Outcome batchInto(const std::string& fat, const TempDir& dir, const std::string& threads) {
    const CliResult result =
        runConverter({"-out", "tiff", "-j", threads, "-d", fat + "/out", dir.file("src")});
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
    fs::create_directories(fat + "/" + folderOf(outputs[0]));
    std::string wire;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!rows::appendRow(
                wire, {dir.file(i == 0 ? "src/Photo.tga" : "src/photo.tga"), fat + "/" + outputs[i], {}}))
            throw std::runtime_error("a row the wire can't carry");
    const int input = ::memfd_create("rows", MFD_CLOEXEC);
    if (input < 0 || ::write(input, wire.data(), wire.size()) != static_cast<ssize_t>(wire.size()))
        throw std::runtime_error("cannot write the rows");
    ::lseek(input, 0, SEEK_SET);
    const ChildResult result = runConverterExecutable({"--rows", "-out", "tiff", "-j", threads}, [input] {
        if (::dup2(input, STDIN_FILENO) < 0)
            ::_exit(125);
    });
    ::close(input);
    Outcome outcome{result.exitCode, {}, result.err};
    rows::RecordReader reader;
    reader.feed(result.out);
    while (std::optional<rows::Record> record = reader.next())
        if (record->outcome == rows::Outcome::Refused)
            outcome.refusal +=
                dir.file(record->row == 1 ? "src/Photo.tga" : "src/photo.tga") + ": " + record->reason;
    return outcome;
}

std::ostream& operator<<(std::ostream& os, const FoldingCase& c) {
    return os << c.name;
}

class CaseFolding : public testing::TestWithParam<FoldingCase> {};

TEST_P(CaseFolding, SecondResultIsRefusedNeverPutInTheFirstOnesPlace) {
    if (!fs::exists("/dev/fuse"))
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse): the FAT folder can't be mounted";
    ASSERT_TRUE(fs::exists(PELLUCINE_FUSEFAT)) << "fusefat is missing";
    ASSERT_TRUE(fs::exists(PELLUCINE_MKFS_FAT)) << "mkfs.fat (dosfstools) is missing";
    const FoldingCase& c = GetParam();
    TempDir dir;
    const FatFolder fat(dir);
    ASSERT_EQ(fat.problem(), "");
    const std::map<std::string, TgaBuilder> images{{"Photo", noisyTrueColourImage(6, 4, 1)},
                                                   {"photo", noisyTrueColourImage(6, 4, 2)}};
    fs::create_directory(dir.file("src"));
    for (const auto& [stem, image] : images)
        writeFile(dir.file("src/" + stem + ".tga"), image.build());

    Outcome outcome;
    for (int run = 0; run < c.runs; ++run)
        outcome = c.form == Form::Batch ? batchInto(fat.path(), dir, c.threads)
                                        : rowsInto(fat.path(), dir, c.threads);

    EXPECT_EQ(outcome.exitCode, ExitSomeFailed);
    const std::vector<std::string> written = tiffFilesUnder(fat.path());
    ASSERT_EQ(written.size(), 1u) << "the folder holds one of the two names";
    const std::string winner = fs::path(written.front()).stem().string();
    const std::string loser = winner == "Photo" ? "photo" : "Photo";
    EXPECT_EQ(outcome.refusal, dir.file("src/" + loser + ".tga") + ": not converted: " + fat.path() +
                                   "/out/" + loser + ".tiff would replace " + winner +
                                   ".tiff, written from " + dir.file("src/" + winner + ".tga") +
                                   ": this folder ignores the case of names");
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
    if (!fs::exists("/dev/fuse"))
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse): the FAT folder can't be mounted";
    TempDir dir;
    const FatFolder fat(dir);
    ASSERT_EQ(fat.problem(), "");
    fs::create_directory(dir.file("src"));
    writeFile(dir.file("src/Photo.tga"), noisyTrueColourImage(6, 4, 1).build());
    writeFile(dir.file("src/photo.tga"), noisyTrueColourImage(6, 4, 2).build());

    for (const std::string threads : {"1", "2"}) {
        SCOPED_TRACE("-j " + threads);
        const Outcome outcome = rowsInto(fat.path(), dir, threads, {"A/x.tiff", "a/x.tiff"});
        EXPECT_EQ(outcome.exitCode, ExitSomeFailed);
        EXPECT_EQ(outcome.refusal, dir.file("src/photo.tga") + ": not converted: " +
                                       dir.file("src/Photo.tga") + " has the same output " + fat.path() +
                                       "/a/x.tiff, in a folder that ignores the case of names");
        EXPECT_EQ(tiffFilesUnder(fat.path()), std::vector<std::string>{"A/x.tiff"});
        EXPECT_EQ(readTiff(fat.path() + "/A/x.tiff").samples, rgbSamples(noisyTrueColourImage(6, 4, 1)));
    }
}

} // namespace
} // namespace pellucine::test
