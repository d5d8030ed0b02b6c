// The contract both the converter and the window read: its tables must agree with themselves, and with the
// codecs the converter calls.

#include "contract/Compression.h"
#include "contract/Outcomes.h"
#include "tiff/StripCodec.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace pellucine::test {
namespace {

// A failure's row word is its exit status in decimal, and each lookup leads back to the same kind.
TEST(Contract, EachFailureKindHasOneExitStatusAndOneRowWord) {
    std::set<int> statuses;
    for (const FailureKind& failure : failureKinds) {
        SCOPED_TRACE(static_cast<int>(failure.kind));
        EXPECT_TRUE(statuses.insert(failure.exitStatus).second);
        EXPECT_EQ(exitStatusOf(failure.kind), failure.exitStatus);
        EXPECT_EQ(rows::outcomeOf(failure.kind), failure.outcome);
        EXPECT_EQ(rows::wordOf(failure.outcome), std::to_string(failure.exitStatus));
        EXPECT_EQ(rows::outcomeOfExitStatus(failure.exitStatus), failure.outcome);
        EXPECT_EQ(rows::outcomeOf(rows::wordOf(failure.outcome)), failure.outcome);
    }
    EXPECT_EQ(rows::outcomeOfExitStatus(ExitOk), rows::Outcome::Converted);
    for (const int notAFile : {int{ExitSomeFailed}, int{ExitUsage}, 128 + 15})
        EXPECT_EQ(rows::outcomeOfExitStatus(notAFile), std::nullopt) << notAFile;
}

TEST(Contract, EveryOutcomeWordReadsBackAsItsOutcome) {
    std::set<std::string_view> words;
    for (const rows::OutcomeWord& entry : rows::outcomeWords) {
        EXPECT_TRUE(words.insert(entry.word).second) << entry.word;
        EXPECT_EQ(rows::outcomeOf(entry.word), entry.outcome) << entry.word;
    }
    EXPECT_EQ(rows::outcomeOf("8"), std::nullopt);
    EXPECT_EQ(rows::outcomeOf(""), std::nullopt);
}

TEST(Contract, CompressionWordsReadInAnyLetterCase) {
    for (const CompressionMethod& method : compressionMethods) {
        std::string upper(method.word);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(compressionFromName(method.word), method.compression);
        EXPECT_EQ(compressionFromName(upper), method.compression) << upper;
        EXPECT_EQ(compressionName(method.compression), method.word);
    }
    for (const char* notAMethod : {"", "zst", "deflates", "jpeg"})
        EXPECT_EQ(compressionFromName(notAMethod), std::nullopt) << notAMethod;
}

// The ranges are written as data; the codecs must take every level in them, and zstd no level beyond.
TEST(Contract, TheLevelRangesAreTheCodecsOwn) {
    EXPECT_EQ(levelRange(Compression::Zstd)->highest, ZSTD_maxCLevel());
    const std::vector<std::uint8_t> samples(64 * 8, 7);
    for (const CompressionMethod& method : compressionMethods) {
        if (!method.levels)
            continue;
        const LevelRange range = *method.levels;
        EXPECT_LE(range.lowest, range.standard);
        EXPECT_LE(range.standard, range.highest);
        for (const int level : {range.lowest, range.standard, range.highest}) {
            std::vector<std::uint8_t> out(encodedBound(method.compression, samples.size(), 64));
            EXPECT_GT(makeStripCodec(method.compression, level, 64)->encode(samples, out.data()), 0u)
                << method.word << " " << level;
        }
    }
}

} // namespace
} // namespace pellucine::test
