#include "convert/RowSession.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <string>

using namespace std::chrono_literals;
// Records compared and shown whole, where the lookup of the test's expectations finds them.
namespace pellucine::rows {
bool operator==(const Record& a, const Record& b) {
    return a.row == b.row && a.outcome == b.outcome && a.reason == b.reason;
}

void PrintTo(const Record& record, std::ostream* out) {
    *out << record.row << ' ' << pellucine::rows::wordOf(record.outcome) << " '" << record.reason << "'";
}
} // namespace pellucine::rows

using pellucine::rows::Outcome;
using pellucine::rows::Record;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray wireOf(const std::string& bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// As many rows as it takes to fill a pipe many times over, with names a shell could mistake.
QByteArray manyRows(int count) {
    std::string wire;
    for (int row = 1; row <= count; ++row) {
        const std::string stem = "/t/it's a \"folder\"/$(x) " + std::string(150, 'n') + std::to_string(row);
        EXPECT_TRUE(pellucine::rows::appendRow(wire, {stem + ".tga", stem + ".tiff", {}}));
    }
    return wireOf(wire);
}

QByteArray recordsWire(const std::vector<Record>& records) {
    std::string wire;
    for (const Record& record : records)
        pellucine::rows::appendRecord(wire, record);
    return wireOf(wire);
}

class RowSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ignoreBrokenPipes(); }

    // A stand-in converter started as the run starts one; its first argument names a file of the
    // test's, its second another.
    std::unique_ptr<RowConverter> start(const QByteArray& body, const QStringList& arguments = {}) {
        RowConverter::Start started =
            RowConverter::start({folder.script("stand-in", body), arguments}, folder.path("errors"));
        EXPECT_TRUE(started.converter) << "error " << started.error;
        return std::move(started.converter);
    }

    TempFolder folder;
    StopRequest stop;
    std::vector<std::vector<Record>> batches;
    RowSession::Handlers collect{[this](const std::vector<Record>& records) { batches.push_back(records); },
                                 {}};

    std::vector<Record> records() const {
        std::vector<Record> all;
        for (const std::vector<Record>& batch : batches)
            all.insert(all.end(), batch.begin(), batch.end());
        return all;
    }
};

// The stand-in reads its input to the end before it answers: it answers only once the session has
// written every row and closed its input.
TEST_F(RowSessionTest, SendsEveryRowClosesTheInputAndHandsOnEveryRecordInOrder) {
    const QByteArray rows = manyRows(3000);
    ASSERT_GT(rows.size(), 8 * 65536);
    const std::vector<Record> expected{{1, Outcome::Started, ""},
                                       {2, Outcome::Started, ""},
                                       {2, Outcome::Malformed, "a bad header"},
                                       {1, Outcome::Converted, ""},
                                       {3000, Outcome::UpToDate, ""}};
    // Then a record that names no row: the reader says so with row 0.
    const QString answers = folder.write("answers", recordsWire(expected) + QByteArray("x\0started\0\0", 11));
    const std::unique_ptr<RowConverter> converter =
        start("cat > \"$1\"\ncat \"$2\"", {folder.path("received"), answers});
    ASSERT_TRUE(converter);
    const RowSession::End end = RowSession(*converter, stop).run(rows, collect);
    EXPECT_TRUE(readAll(folder.path("received")) == rows);
    std::vector<Record> got = records();
    ASSERT_EQ(got.size(), expected.size() + 1);
    EXPECT_EQ(got.back().row, 0u);
    got.pop_back();
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(end.stopped);
    EXPECT_FALSE(end.killed);
    EXPECT_FALSE(end.status.lost);
    EXPECT_EQ(end.status.code, 0);
}

// A converter that reads nothing (a usage error, a crash at start) ends the session all the same,
// with what it said and its status.
TEST_F(RowSessionTest, AConverterThatReadsNoRowsStillEnds) {
    const QString answers = folder.write("answers", recordsWire({{1, Outcome::Refused, "no"}}));
    const std::unique_ptr<RowConverter> converter = start("exec 0<&-\ncat \"$1\"\nexit 2", {answers});
    ASSERT_TRUE(converter);
    const RowSession::End end = RowSession(*converter, stop).run(manyRows(3000), collect);
    EXPECT_EQ(records(), (std::vector<Record>{{1, Outcome::Refused, "no"}}));
    EXPECT_EQ(end.status.code, 2);
}

// Records that come one by one are handed on in batches, at most one a pacing, and none is lost.
TEST_F(RowSessionTest, TakesRecordsUpAtMostOncePerPacing) {
    constexpr int Count = 60;
    for (int row = 1; row <= Count; ++row)
        folder.write(QStringLiteral("answers/%1").arg(row, 3, 10, QLatin1Char('0')),
                     recordsWire({{static_cast<size_t>(row), Outcome::Converted, ""}}));
    const std::unique_ptr<RowConverter> converter = start(
        "cat > /dev/null\nfor f in \"$1\"/*; do cat \"$f\"; sleep 0.005; done", {folder.path("answers")});
    ASSERT_TRUE(converter);
    QElapsedTimer elapsed;
    elapsed.start();
    // No tick wakes the session meanwhile: only the pacing decides when records are taken up.
    RowSession(*converter, stop, {.tick = 1h}).run({}, collect);
    const qint64 took = elapsed.elapsed();
    const std::vector<Record> got = records();
    ASSERT_EQ(got.size(), size_t{Count});
    for (int row = 1; row <= Count; ++row)
        EXPECT_EQ(got[static_cast<size_t>(row - 1)].row, static_cast<size_t>(row));
    // A coarse timer may fire up to a twentieth early; the first batch and the end come unpaced.
    EXPECT_LE(static_cast<qint64>(batches.size()), took * 20 / (19 * RecordPacing.count()) + 2)
        << batches.size() << " batches in " << took << " ms";
}

TEST_F(RowSessionTest, TicksWhileTheConverterWorks) {
    const QString done = folder.path("done");
    const std::unique_ptr<RowConverter> converter =
        start("cat > /dev/null\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done", {done});
    ASSERT_TRUE(converter);
    int ticks = 0;
    const RowSession::Handlers handlers{{}, [&] {
                                            if (++ticks == 20)
                                                folder.write("done", "");
                                        }};
    const RowSession::End end = RowSession(*converter, stop, {.tick = 1ms}).run({}, handlers);
    EXPECT_GE(ticks, 20);
    EXPECT_EQ(end.status.code, 0);
}

struct StopCase {
    const char* name;
    const char* trap; // how the stand-in takes the request to end
    bool killed;
    int code;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class StopTest : public RowSessionTest, public testing::WithParamInterface<StopCase> {};

// The stop comes with the first record, once the stand-in's way with the request is in place. One that
// outlasts the request is killed after the whole grace, and not before.
TEST_P(StopTest, AsksTheConverterToEndAndKillsItAfterTheGrace) {
    const StopCase& c = GetParam();
    const QString answers = folder.write("answers", recordsWire({{1, Outcome::Started, ""}}));
    const std::unique_ptr<RowConverter> converter =
        start(QByteArray(c.trap) + "\ncat > /dev/null\ncat \"$1\"\nwhile :; do sleep 0.05; done", {answers});
    ASSERT_TRUE(converter);
    QElapsedTimer sinceStop;
    const RowSession::Handlers handlers{[&](const std::vector<Record>&) {
                                            sinceStop.start();
                                            stop.request();
                                        },
                                        {}};
    const RowSession::End end = RowSession(*converter, stop).run(manyRows(1), handlers);
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(end.killed, c.killed);
    EXPECT_EQ(end.status.code, c.code);
    if (c.killed) {
        EXPECT_GE(sinceStop.elapsed(), StopGrace.count());
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, StopTest,
    testing::Values(StopCase{"ends_when_asked", "", false, 128 + SIGTERM},
                    StopCase{"finishes_when_asked", "trap 'exit 0' TERM", false, 0},
                    StopCase{"ignores_the_request", "trap '' TERM", true, 128 + SIGKILL}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(RowSessionTest, AStopAskedForBeforeTheRowsEndsTheConverterAtOnce) {
    const std::unique_ptr<RowConverter> converter = start("while :; do sleep 0.05; done");
    ASSERT_TRUE(converter);
    stop.request();
    const RowSession::End end = RowSession(*converter, stop).run(manyRows(1), collect);
    EXPECT_TRUE(end.stopped);
    EXPECT_FALSE(end.killed);
    EXPECT_EQ(end.status.code, 128 + SIGTERM);
}

} // namespace
