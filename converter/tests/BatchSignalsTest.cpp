// A batch stopped by a signal while it runs, through the real executable: only complete results are left.

#include "TestSupport.h"
#include "TgaBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <map>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// Polls the output tree until at least one .tiff exists anywhere under it, so the signal is sent
// only once the batch has started finishing results.
bool waitForAResult(const fs::path& folder) {
    return waitUntil([&] {
        // Errors are ignored rather than thrown: the out folder may not exist yet, or may change
        // while it is read, and the scan then just ends and the predicate answers false.
        std::error_code ignored;
        for (auto entry = fs::recursive_directory_iterator(folder, ignored); entry != fs::end(entry);
             entry.increment(ignored))
            if (entry->path().extension() == ".tiff")
                return true;
        return false;
    });
}

class BatchSignals : public testing::TestWithParam<int> {};

TEST_P(BatchSignals, StopTheBatchLeavingOnlyCompleteResults) {
    TempDir dir;
    constexpr int kFiles = 200;
    std::map<std::string, TgaBuilder> images; // by result
    for (int i = 0; i < kFiles; ++i) {
        // Odd numbers go to a/ and even ones to b/, so for example i = 3 gives "a/f3", and results
        // land in two subfolders.
        const std::string name = std::string(i % 2 ? "a" : "b") + "/f" + std::to_string(i);
        // Keyed by the expected output path, so each file found under out/ can be matched to the
        // image it must hold.
        images[dir.file("out/" + name + ".tiff")] =
            noisyTrueColourImage(160, 160, static_cast<std::uint32_t>(i + 1));
        fs::create_directories(dir.path() / "src" / name.substr(0, 1));
        writeFile(dir.file("src/" + name + ".tga"), images[dir.file("out/" + name + ".tiff")].build());
    }
    // Deflate at its slowest level: a few milliseconds a file, so the signal comes part way.
    ChildProcess converter({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-c", "deflate", "-l", "12", "-j", "2",
                            "-d", dir.file("out"), dir.file("src")});
    ASSERT_TRUE(waitForAResult(dir.path() / "out")) << "no result appeared";
    ::kill(converter.pid(), GetParam());
    const ChildResult result = converter.wait();

    // A signal of 0 means the converter caught the signal and exited by itself, after its own
    // clean-up.
    EXPECT_EQ(result.signal, 0) << "ended by the signal, not by the converter";
    // The converter must report the signal as 128 plus its number, for example 143 for SIGTERM.
    EXPECT_EQ(result.exitCode, 128 + GetParam()) << result.err;
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
    int results = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "out")) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        ASSERT_TRUE(images.contains(entry.path().string())) << "not a result";
        EXPECT_EQ(readTiff(entry.path().string()).samples, rgbSamples(images.at(entry.path().string())));
        ++results;
    }
    EXPECT_GT(results, 0);
    // Both bounds together show the signal landed mid-batch: at least one result exists, but not
    // all 200.
    EXPECT_LT(results, kFiles) << "the batch had ended before the signal";
}

INSTANTIATE_TEST_SUITE_P(Ending, BatchSignals, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             // Names each instance by the signal's abbreviation, such as TERM or
                             // INT.
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
} // namespace pellucine::test
