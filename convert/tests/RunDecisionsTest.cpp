#include "convert/RunDecisions.h"
#include "convert/ProcessRunner.h"
#include "platform/StepFailure.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace conversion;

namespace {

TEST(CommandLine, QuotesTheConverterAndBothPathsWithNothingTrailing) {
    const QString line = commandLinePath("/tmp/pellucine-1000/pellucine-convert") + " " +
                         argumentText("/out dir/a.tiff", "/in dir/a.tga");
    EXPECT_EQ(line, QString(R"("/tmp/pellucine-1000/pellucine-convert" -out tiff -o "/out dir/a.tiff" )"
                            R"("/in dir/a.tga")"));
}

TEST(ProgressValue, IsTheShareOfRowsStartedCountingTheCurrentOne) {
    EXPECT_DOUBLE_EQ(progressValue(1, 4), 25.0);
    EXPECT_DOUBLE_EQ(progressValue(4, 4), 100.0);
    EXPECT_NEAR(progressValue(1, 3), 33.333, 0.001);
    EXPECT_THROW(progressValue(1, 0), StepFailure);
}

struct ReasonCase {
    const char* name;
    int result;
    bool outputWritten;
    const char* errorOutput;
    const char* expected; // nullptr: the row converted
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

class FailureReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasonTest, TellsWhatWentWrongWithARow) {
    const ReasonCase& c = GetParam();
    const std::optional<QString> reason =
        failureReason("/in/a.tga", c.result, c.outputWritten, c.errorOutput);
    if (!c.expected)
        EXPECT_FALSE(reason.has_value()) << reason.value_or(QString()).toStdString();
    else
        EXPECT_EQ(reason.value_or(QStringLiteral("<converted>")), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureReasonTest,
    testing::Values(ReasonCase{"converted", 0, true, "", nullptr},
                    ReasonCase{"converted with chatter", 0, true, "note: something\n", nullptr},
                    ReasonCase{"refused with a reason", 2, false, "\n  said something odd \nmore\n",
                               "said something odd"},
                    ReasonCase{"refused naming itself and the input", 2, false,
                               "pellucine-convert: /in/a.tga: truncated pixel data\n",
                               "truncated pixel data"},
                    ReasonCase{"refused silently", 2, false, "", "the converter ended with exit code 2"},
                    ReasonCase{"exit 0 without output", 0, false, "", "the converter wrote no output file"},
                    ReasonCase{"missing converter", StartFailureBase + ENOENT, false, "stale",
                               "the converter could not be started (No such file or directory)"}),
    [](const testing::TestParamInfo<ReasonCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(' ', '_');
        return name.toStdString();
    });

std::vector<RowFailure> failuresNamed(int count) {
    std::vector<RowFailure> failures;
    for (int i = 1; i <= count; ++i)
        failures.push_back(
            {QStringLiteral("/in/%1.tga").arg(i), i % 2 ? QStringLiteral("bad header") : QString()});
    return failures;
}

TEST(ClosingMessage, IsJustDoneWhenEveryFileConverted) {
    EXPECT_EQ(closingMessage({3, {}, {}}), QString("Done."));
}

TEST(ClosingMessage, CountsAndNamesTheFailedFilesWithTheirReasons) {
    EXPECT_EQ(closingMessage({5, failuresNamed(2), {}}),
              QString("Done.\n\n2 of 5 files could not be converted:\n/in/1.tga: bad header\n/in/2.tga"));
    EXPECT_EQ(closingMessage({1, failuresNamed(1), {}}),
              QString("Done.\n\n1 of 1 file could not be converted:\n/in/1.tga: bad header"));
}

TEST(ClosingMessage, NamesTheFirstTenAndCountsTheRest) {
    const QString message = closingMessage({40, failuresNamed(13), {}});
    EXPECT_TRUE(
        message.startsWith("Done.\n\n13 of 40 files could not be converted:\n/in/1.tga: bad header\n"));
    EXPECT_TRUE(message.contains("\n/in/10.tga\n"));
    EXPECT_FALSE(message.contains("/in/11.tga"));
    EXPECT_TRUE(message.endsWith("\nand 3 more"));
}

TEST(ClosingMessage, SaysSoWhenTheConverterCouldNotBeStaged) {
    EXPECT_EQ(closingMessage({4, {}, "Permission denied: /tmp/x"}),
              QString("Done.\n\nThe converter could not be prepared, so no file was converted: "
                      "Permission denied: /tmp/x"));
}

} // namespace
