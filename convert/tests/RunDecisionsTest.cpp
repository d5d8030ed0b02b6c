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
        // Saying nothing, it is known only to have failed, or not to have understood its command line.
        ReasonCase{"refused silently", WaitOutcome::exited(4), false, "",
                   "the converter failed (exit status 4)"},
        ReasonCase{"did not understand its command line", WaitOutcome::exited(2), false, "",
                   "the converter did not understand its command line"},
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

RunOutcome outcome(int files, int converted, std::vector<RowFailure> failures, bool stopped = false,
                   const char* interruption = "") {
    RunOutcome outcome;
    outcome.files = files;
    outcome.converted = converted;
    outcome.stopped = stopped;
    outcome.interruption = QString::fromUtf8(interruption);
    outcome.failures = std::move(failures);
    return outcome;
}

struct ClosingCase {
    const char* name;
    RunOutcome outcome;
    QString expected;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosingMessageTest : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingMessageTest, SaysHowTheRunEndedThenWhatWentWrong) {
    EXPECT_EQ(closingMessage(GetParam().outcome), GetParam().expected);
}

// The ten failures named, then the count of the rest.
QString firstTenOfThirteen() {
    QString message = "Done.\n\n13 of 40 files could not be converted:";
    for (const RowFailure& failure : failuresNamed(10))
        message += "\n" + failure.inputPath + (failure.reason.isEmpty() ? "" : ": " + failure.reason);
    return message + "\nand 3 more";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosingMessageTest,
    testing::Values(
        ClosingCase{"every_file_converted", outcome(3, 3, {}), "Done."},
        ClosingCase{"failures_with_and_without_reasons", outcome(5, 3, failuresNamed(2)),
                    "Done.\n\n2 of 5 files could not be converted:\n/in/1.tga: bad header\n/in/2.tga"},
        ClosingCase{"the_one_file_failed", outcome(1, 0, failuresNamed(1)),
                    "Done.\n\n1 of 1 file could not be converted:\n/in/1.tga: bad header"},
        ClosingCase{"stopped", outcome(500, 3, {}, true), "Stopped.\n\n3 of 500 files were converted."},
        ClosingCase{"stopped_after_a_failure", outcome(10, 2, failuresNamed(1), true),
                    "Stopped.\n\n2 of 10 files were converted.\n\n1 of 10 files could not be converted:\n"
                    "/in/1.tga: bad header"},
        ClosingCase{"more_than_ten_failures", outcome(40, 27, failuresNamed(13)), firstTenOfThirteen()},
        ClosingCase{"nothing_could_start", outcome(4, 0, {}, false, "the converter could not be prepared."),
                    "No file was converted: the converter could not be prepared."},
        ClosingCase{"could_not_go_on", outcome(40, 3, failuresNamed(1), false, "the converter was lost."),
                    "Stopped: the converter was lost.\n\n3 of 40 files were converted.\n\n"
                    "1 of 40 files could not be converted:\n/in/1.tga: bad header"}),
    [](const testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

} // namespace
