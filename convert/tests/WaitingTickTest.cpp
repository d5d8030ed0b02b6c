#include "convert/ProcessRunner.h"
#include "platform/StepFailure.h"
#include "shell/ProgressSink.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RecordingBar final : public ProgressSink {
public:
    QString progressText() const override { return m_text; }
    void setProgressText(const QString& text) override {
        m_text = text;
        texts.push_back(text);
    }
    double progressValue() const override { return m_value; }
    void setProgressValue(double value) override {
        m_value = value;
        values.push_back(value);
    }

    std::vector<QString> texts;
    std::vector<double> values;

private:
    QString m_text = QStringLiteral("Progress Bar");
    double m_value = 0;
};

// The ticks of one long wait, from the first up to the one whose count is lastCount.
void tickUntilCount(const WaitProgress& progress, int lastCount) {
    for (int tick = 1; tick <= 50 + lastCount; ++tick)
        showWaitingTick(progress, tick);
}

TEST(WaitingTick, CountsTenthsOfASecondBeyondTheFirstFiveOnTheBarText) {
    for (const QString& progressText : {QStringLiteral("Processing: a.tga"), QString()}) {
        RecordingBar bar;
        tickUntilCount({bar, progressText, 0, 100}, 3);
        const QString lead = progressText.isEmpty() ? QString() : progressText + ", ";
        ASSERT_EQ(bar.texts.size(), 4u) << "nothing shows in the first five seconds";
        for (int count = 0; count <= 3; ++count)
            EXPECT_EQ(bar.texts[static_cast<size_t>(count)],
                      lead + "Please wait.. " + QString::number(count));
    }
}

TEST(WaitingTick, ReportsAZeroTotalAtTheFirstCreepOnly) {
    RecordingBar bar;
    const WaitProgress progress{bar, "p", 0, 0};
    for (int tick = 1; tick < 50; ++tick)
        EXPECT_NO_THROW(showWaitingTick(progress, tick));
    EXPECT_THROW(showWaitingTick(progress, 50), StepFailure);
}

struct CreepCase {
    const char* name;
    int total;
    int startValue;
    int lastCount; // the waiting count the wait reaches
    std::vector<double> values;
    double ceiling; // the bar never goes beyond it, however long the wait
};

void PrintTo(const CreepCase& c, std::ostream* out) {
    *out << c.name;
}

class CreepTest : public testing::TestWithParam<CreepCase> {};

TEST_P(CreepTest, MovesTheBarEveryHundredAndFiftyTicksUpToItsLimit) {
    const CreepCase& c = GetParam();
    RecordingBar bar;
    tickUntilCount({bar, "p", c.startValue, c.total}, c.lastCount);
    EXPECT_EQ(bar.values, c.values);
    for (double value : bar.values)
        EXPECT_LE(value, c.ceiling);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, CreepTest,
    testing::Values(
        // step 100 / 4 / 10 = 2.5 rounds to 2; limit 25 + 25 - 2 = 48
        CreepCase{"four_files", 4, 25, 310, {25, 27, 29}, 48},
        // step 0.5 rounds to 0: the value stays
        CreepCase{"twenty_files", 20, 5, 310, {5, 5, 5}, 5},
        // step 5, limit 95, reached at the ninth creep and held
        CreepCase{"held_at_the_limit", 2, 50, 1510, {50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 95}, 95},
        // the last file starts at the top; the limit lies beyond what a bar can show
        CreepCase{"held_at_full", 1, 100, 160, {100, 100}, 100}),
    [](const testing::TestParamInfo<CreepCase>& info) { return std::string(info.param.name); });

TEST(RoundHalfEven, TakesTiesToTheEvenNumber) {
    EXPECT_EQ(roundHalfEven(2.5), 2);
    EXPECT_EQ(roundHalfEven(3.5), 4);
    EXPECT_EQ(roundHalfEven(2.6), 3);
    EXPECT_EQ(roundHalfEven(-0.5), 0);
}

} // namespace
