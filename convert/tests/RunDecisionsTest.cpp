#include "convert/RunDecisions.h"
#include "convert/ProcessRunner.h"
#include "platform/StepFailure.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace conversion;

namespace {

TEST(ConverterArguments, AreTheFormatTheOutputAndAfterTheOptionsTheInput) {
    EXPECT_EQ(converterArguments(R"(/out/a" "b.tiff)", "-in/x.tga"),
              (QStringList{"-out", "tiff", "-o", R"(/out/a" "b.tiff)", "--", "-in/x.tga"}));
}

TEST(ProcessingText, NamesTheFileAndHowFarTheRunHasGot) {
    EXPECT_EQ(processingText("/in/a.tga", 3, 500), QString("Processing: a.tga (3 of 500)"));
    EXPECT_EQ(processingText("/in/100%p (1 of 2).tga", 1, 1),
              QString("Processing: 100%p (1 of 2).tga (1 of 1)"));
}

TEST(ProgressValue, IsTheShareOfRowsStartedCountingTheCurrentOne) {
    EXPECT_DOUBLE_EQ(progressValue(1, 4), 25.0);
    EXPECT_DOUBLE_EQ(progressValue(4, 4), 100.0);
    EXPECT_NEAR(progressValue(1, 3), 33.333, 0.001);
    EXPECT_THROW(progressValue(1, 0), StepFailure);
}

struct ReasonCase {
    const char* name;
    WaitOutcome result;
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
        failureReason("/in/a: b\n.tga", c.result, c.outputWritten, c.errorOutput);
    if (!c.expected)
        EXPECT_FALSE(reason.has_value()) << reason.value_or(QString()).toStdString();
    else
        EXPECT_EQ(reason.value_or(QStringLiteral("<converted>")), QString(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailureReasonTest,
    testing::Values(
        ReasonCase{"converted", WaitOutcome::exited(0), true, "", nullptr},
        ReasonCase{"converted with chatter", WaitOutcome::exited(0), true, "note: something\n", nullptr},
        ReasonCase{"refused with a reason of its own", WaitOutcome::exited(3), false,
                   "\n  said something odd \nmore\n", "said something odd"},
        // The input's name holds a newline and a ": ": taken off whole, it leaves the reason alone.
        ReasonCase{"refused naming itself and the input", WaitOutcome::exited(5), false,
                   "pellucine-convert: /in/a: b\n.tga: truncated pixel data\n", "truncated pixel data"},
        ReasonCase{"refused silently", WaitOutcome::exited(4), false, "", "unsupported input"},
        ReasonCase{"refused silently with another code", WaitOutcome::exited(42), false, "",
                   "the converter ended with exit code 42"},
        ReasonCase{"ended by a signal", WaitOutcome::exited(128 + 9), false, "",
                   "the converter was ended by signal 9"},
        ReasonCase{"exit 0 without output", WaitOutcome::exited(0), false, "",
                   "the converter wrote no output file"},
        ReasonCase{"stopped", WaitOutcome::stopped(), false, "", nullptr},
        // Its output may be there and its error output empty: without the status it is no success.
        ReasonCase{"status lost", WaitOutcome::statusLost(ECHILD), true, "",
                   "the converter's exit status was lost (No child processes)"},
        ReasonCase{"missing converter", WaitOutcome::notStarted(ENOENT), false, "stale",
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

RunOutcome outcome(int files, int converted, std::vector<RowFailure> failures, bool stopped = false) {
    RunOutcome outcome;
    outcome.files = files;
    outcome.converted = converted;
    outcome.stopped = stopped;
    outcome.failures = std::move(failures);
    return outcome;
}

TEST(ClosingMessage, IsJustDoneWhenEveryFileConverted) {
    EXPECT_EQ(closingMessage(outcome(3, 3, {})), QString("Done."));
}

TEST(ClosingMessage, CountsAndNamesTheFailedFilesWithTheirReasons) {
    EXPECT_EQ(closingMessage(outcome(5, 3, failuresNamed(2))),
              QString("Done.\n\n2 of 5 files could not be converted:\n/in/1.tga: bad header\n/in/2.tga"));
    EXPECT_EQ(closingMessage(outcome(1, 0, failuresNamed(1))),
              QString("Done.\n\n1 of 1 file could not be converted:\n/in/1.tga: bad header"));
}

TEST(ClosingMessage, AfterAStopCountsWhatWasConvertedThenTheFailures) {
    EXPECT_EQ(closingMessage(outcome(500, 3, {}, true)),
              QString("Stopped.\n\n3 of 500 files were converted."));
    EXPECT_EQ(closingMessage(outcome(10, 2, failuresNamed(1), true)),
              QString("Stopped.\n\n2 of 10 files were converted.\n\n1 of 10 files could not be converted:\n"
                      "/in/1.tga: bad header"));
}

TEST(ClosingMessage, NamesTheFirstTenAndCountsTheRest) {
    const QString message = closingMessage(outcome(40, 27, failuresNamed(13)));
    EXPECT_TRUE(
        message.startsWith("Done.\n\n13 of 40 files could not be converted:\n/in/1.tga: bad header\n"));
    EXPECT_TRUE(message.contains("\n/in/10.tga\n"));
    EXPECT_FALSE(message.contains("/in/11.tga"));
    EXPECT_TRUE(message.endsWith("\nand 3 more"));
}

TEST(ClosingMessage, SaysWhyTheRunCouldNotGoOn) {
    RunOutcome notStaged = outcome(4, 0, {});
    notStaged.interruption = "the converter could not be prepared (Permission denied: /tmp/x).";
    EXPECT_EQ(
        closingMessage(notStaged),
        QString("No file was converted: the converter could not be prepared (Permission denied: /tmp/x)."));
    RunOutcome lost = outcome(40, 3, failuresNamed(1));
    lost.interruption = "the converter was lost.";
    EXPECT_EQ(closingMessage(lost),
              QString("Stopped: the converter was lost.\n\n3 of 40 files were converted.\n\n"
                      "1 of 40 files could not be converted:\n/in/1.tga: bad header"));
}

} // namespace
