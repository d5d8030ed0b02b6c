// A folder that ignores the case of names: a FAT image mounted with fusefat. Photo.tga and photo.tga into
// one such folder give one file; the second result must be refused, never silently put in its place, and
// re-converting there works although FAT keeps no modes.

#include "Cli.h"
#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>

#include <map>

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

struct FoldingCase {
    std::string name;
    int runs;            // the same batch, once or twice
    std::string threads; // -j
};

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
    const std::vector<std::string> args{"-out",         "tiff", "-j", c.threads, "-d", fat.path() + "/out",
                                        dir.file("src")};

    CliResult result;
    for (int run = 0; run < c.runs; ++run)
        result = runConverter(args);

    EXPECT_EQ(result.exitCode, ExitSomeFailed);
    const std::vector<std::string> written = tiffFilesUnder(fat.path());
    ASSERT_EQ(written.size(), 1u) << "the folder holds one of the two names";
    const std::string winner = fs::path(written.front()).stem().string();
    const std::string loser = winner == "Photo" ? "photo" : "Photo";
    EXPECT_EQ(result.err,
              "pellucine-convert: " + dir.file("src/" + loser + ".tga") + ": not converted: " + fat.path() +
                  "/out/" + loser + ".tiff would replace " + winner + ".tiff, written from " +
                  dir.file("src/" + winner + ".tga") +
                  ": this folder ignores the case of names\npellucine-convert: 1 of 2 files failed\n");
    EXPECT_EQ(readTiff(fat.path() + "/" + written.front()).samples, rgbSamples(images.at(winner)));
    EXPECT_FALSE(anyTemporaryFile(fat.path()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, CaseFolding, testing::Values(
    FoldingCase{"FirstRunOneAtATime", 1, "1"},
    FoldingCase{"FirstRunSideBySide", 1, "2"},
    FoldingCase{"RunAgainOverTheResult", 2, "1"}
), [](const testing::TestParamInfo<FoldingCase>& info) { return info.param.name; });
// clang-format on

} // namespace
} // namespace pellucine::test
