// Files from fuzzing: every seed converts, and every input the fuzzer crashed on is now handled as
// recorded in data/crashers/expected.txt. One test walks both folders, so a new crasher needs no rebuild.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace pellucine::test {
namespace {

const std::filesystem::path kSeeds = std::filesystem::path(PELLUCINE_FUZZ_CORPUS);
const std::filesystem::path kCrashers = std::filesystem::path(PELLUCINE_TEST_DATA) / "crashers";

struct Replay {
    std::filesystem::path file;
    std::string outcome; // "converts", or the error after "pellucine-convert: IN: "
};

std::vector<Replay> replays() {
    std::vector<Replay> all;
    for (const auto& entry : std::filesystem::directory_iterator(kSeeds))
        all.push_back({entry.path(), "converts"});
    std::sort(all.begin(), all.end(), [](const Replay& a, const Replay& b) { return a.file < b.file; });
    std::ifstream manifest(kCrashers / "expected.txt");
    for (std::string line; std::getline(manifest, line);) {
        const auto tab = line.find('\t');
        if (!line.empty() && line[0] != '#' && tab != std::string::npos)
            all.push_back({kCrashers / line.substr(0, tab), line.substr(tab + 1)});
    }
    return all;
}

TEST(FuzzFiles, EverySeedConvertsAndEveryCrasherIsHandledAsRecorded) {
    const std::vector<Replay> all = replays();
    ASSERT_FALSE(all.empty()) << "no seeds in " << kSeeds;
    for (const Replay& replay : all) {
        SCOPED_TRACE(replay.file.string());
        ASSERT_TRUE(std::filesystem::is_regular_file(replay.file));
        TempDir dir;
        const CliResult result = convert(replay.file.string(), dir.file("out.tiff"));
        if (replay.outcome == "converts") {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NO_THROW(readTiff(dir.file("out.tiff")));
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_EQ(result.err,
                      "pellucine-convert: " + replay.file.string() + ": " + replay.outcome + "\n");
            EXPECT_TRUE(dir.entries().empty());
        }
    }
}

} // namespace
} // namespace pellucine::test
