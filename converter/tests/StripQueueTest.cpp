// The strip queue on its own: strips in order whatever the threads, the first strip encoded before any
// other, and failures reported at the strip they belong to.

#include "tiff/StripQueue.h"
#include "files/ConvertError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace pellucine {
namespace {

// Twenty rows keep every row number below 256, so each one fits in the one-byte samples that
// NumberedRows writes and SummaryEncoder reads back.
constexpr std::uint32_t kRows = 20;
constexpr std::uint32_t kRowsPerStrip = 3; // six strips of three rows and one of two

// Rows of four grey samples, each holding its row number; decoding row `failAt` throws.
class NumberedRows final : public RowSource {
public:
    NumberedRows(bool bottomUp, std::optional<std::uint32_t> failAt)
        : m_bottomUp(bottomUp), m_failAt(failAt) {
        m_info.width = 4;
        m_info.height = kRows;
        m_info.layout = PixelLayout::Grey;
    }
    const RasterInfo& info() const override { return m_info; }
    bool prefersBottomUp() const override { return m_bottomUp; }
    // Fills `count` rows of `width` bytes from dst, with row `first` at offset 0. For example,
    // first 9 and count 3 writes rows 9, 10 and 11 at offsets 0, 4 and 8. Rows before `failAt` in
    // the same call are written before the throw, and an empty optional never equals a row, so
    // that case never throws.
    void readRows(std::uint32_t first, std::uint32_t count, std::uint8_t* dst) override {
        for (std::uint32_t y = first; y < first + count; ++y) {
            if (m_failAt == y)
                throw ConvertError(ErrorKind::Malformed, "row " + std::to_string(y));
            std::fill_n(dst + std::size_t{y - first} * m_info.width, m_info.width,
                        static_cast<std::uint8_t>(y));
        }
    }

private:
    RasterInfo m_info;
    bool m_bottomUp;
    std::optional<std::uint32_t> m_failAt;
};

// What the encoders did, in the order they did it, across all threads.
struct EncodingLog {
    // Encoders run on the queue's threads, so every append goes through this lock, and events stay
    // one list in a single order.
    std::mutex mutex;
    std::vector<std::string> events;
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
};

// Encodes a strip as its first row number, its size and whether it was the first; fails on the strip
// starting at row `failAt`.
class SummaryEncoder final : public StripEncoder {
public:
    SummaryEncoder(EncodingLog& log, std::optional<std::uint8_t> failAt) : m_log(log), m_failAt(failAt) {}
    // Each row is filled with its own number, so samples[0] is the strip's first row and names the
    // strip: "6" for the strip of rows 6 to 8.
    void encode(std::span<const std::uint8_t> samples, bool first, EncodedStrip& out) override {
        const std::string strip = std::to_string(samples[0]);
        m_log.add("start " + strip);
        if (m_failAt == samples[0])
            throw ConvertError(ErrorKind::Io, "strip " + strip);
        // Three bytes are always written, but partSizes counts the third byte (the first flag)
        // only for the strip encoded as first. The tests expect handed-out strips of exactly that
        // many bytes, such as {0, 12, 1} and then {3, 12}.
        out.bytes.assign({samples[0], static_cast<std::uint8_t>(samples.size()), first});
        out.partSizes = {first ? 3u : 2u};
        m_log.add("end " + strip);
    }

private:
    EncodingLog& m_log;
    std::optional<std::uint8_t> m_failAt;
};

struct QueueCase {
    unsigned threads;
    bool bottomUp;
};

// Builds each instance's name from its parameters, such as "3ThreadsBottomUp", so a failing case
// shows which one failed.
std::string caseName(const testing::TestParamInfo<QueueCase>& info) {
    return std::to_string(info.param.threads) + "Threads" + (info.param.bottomUp ? "BottomUp" : "TopDown");
}

class Queue : public testing::TestWithParam<QueueCase> {};

// With no encoder factory, the queue hands out the decoded rows themselves.
TEST_P(Queue, HandsOutRawStripsInOrder) {
    NumberedRows source(GetParam().bottomUp, std::nullopt);
    StripQueue queue(source, kRowsPerStrip, GetParam().threads);
    ASSERT_EQ(queue.strips(), 7u);
    for (std::uint32_t turn = 0; turn < 7; ++turn) {
        const StripQueue::Strip strip = queue.next();
        // Bottom-up, the queue starts from the last strip: turn 0 gets index 6 and turn 6 gets
        // index 0.
        EXPECT_EQ(strip.index, GetParam().bottomUp ? 6 - turn : turn);
        std::vector<std::uint8_t> expected;
        // The min stops the last strip at row 20: index 6 covers only rows 18 and 19, so 8 bytes
        // instead of 12.
        for (std::uint32_t y = strip.index * kRowsPerStrip;
             y < std::min(kRows, (strip.index + 1) * kRowsPerStrip); ++y)
            expected.insert(expected.end(), 4, static_cast<std::uint8_t>(y));
        EXPECT_EQ(std::vector<std::uint8_t>(strip.bytes.begin(), strip.bytes.end()), expected);
    }
}

TEST_P(Queue, EncodesTheFirstStripBeforeAnyOtherAndHandsOutStripsInOrder) {
    NumberedRows source(GetParam().bottomUp, std::nullopt);
    EncodingLog log;
    StripQueue queue(source, kRowsPerStrip, GetParam().threads,
                     [&] { return std::make_unique<SummaryEncoder>(log, std::nullopt); });
    for (std::uint32_t turn = 0; turn < 7; ++turn) {
        const StripQueue::Strip strip = queue.next();
        EXPECT_EQ(strip.index, GetParam().bottomUp ? 6 - turn : turn);
        const auto firstRow = static_cast<std::uint8_t>(strip.index * kRowsPerStrip);
        // 12 samples for three rows of four; 8 for the two-row last strip.
        const std::uint8_t bytes = strip.index == 6 ? 8 : 12;
        std::vector<std::uint8_t> expected{firstRow, bytes};
        // The first flag goes to whichever strip is handed out first, which bottom-up is index 6,
        // not index 0.
        if (turn == 0)
            expected.push_back(1);
        EXPECT_EQ(std::vector<std::uint8_t>(strip.bytes.begin(), strip.bytes.end()), expected);
    }
    // Whatever the thread count, the log must open with the start and end of the first handed-out
    // strip before any other strip starts, which shows that strip was encoded alone.
    const std::string first = GetParam().bottomUp ? "18" : "0";
    ASSERT_GE(log.events.size(), 2u);
    EXPECT_EQ(log.events[0], "start " + first);
    EXPECT_EQ(log.events[1], "end " + first);
}

TEST_P(Queue, ReportsADecodingFailureAtItsStrip) {
    NumberedRows source(GetParam().bottomUp, 10); // in strip 3, the fourth either way
    EncodingLog log;
    StripQueue queue(source, kRowsPerStrip, GetParam().threads,
                     [&] { return std::make_unique<SummaryEncoder>(log, std::nullopt); });
    // The three strips before the failing one must come out without throwing, even if other
    // threads have already reached row 10.
    for (int turn = 0; turn < 3; ++turn)
        queue.next();
    // The catch checks the message and then rethrows, so EXPECT_THROW still sees a ConvertError.
    EXPECT_THROW(
        try { queue.next(); } catch (const ConvertError& error) {
            EXPECT_STREQ(error.what(), "row 10");
            throw;
        },
        ConvertError);
}

TEST_P(Queue, ReportsAnEncodingFailureAtItsStrip) {
    NumberedRows source(GetParam().bottomUp, std::nullopt);
    EncodingLog log;
    // Row 12 starts strip 4 (12 / 3), the third of 6, 5, 4 bottom-up; row 6 starts strip 2, the
    // third of 0, 1, 2 top-down.
    const std::uint8_t failing = GetParam().bottomUp ? 12 : 6; // the third strip handed out
    StripQueue queue(source, kRowsPerStrip, GetParam().threads,
                     [&] { return std::make_unique<SummaryEncoder>(log, failing); });
    queue.next();
    queue.next();
    EXPECT_THROW(
        try { queue.next(); } catch (const ConvertError& error) {
            EXPECT_EQ(error.what(), "strip " + std::to_string(failing));
            throw;
        },
        ConvertError);
}

// Thread counts run from one to more than the seven strips, and two of the cases go bottom-up.
INSTANTIATE_TEST_SUITE_P(Threads, Queue,
                         testing::Values(QueueCase{1, false}, QueueCase{2, false}, QueueCase{3, true},
                                         QueueCase{4, false}, QueueCase{7, true}, QueueCase{16, false}),
                         caseName);

} // namespace
} // namespace pellucine
