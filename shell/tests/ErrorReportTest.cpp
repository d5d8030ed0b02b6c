/*
 * Tests the error report's text, and GuardedProcedure's step, test and value calls, against
 * scripted dialogs. The text cases check the exact joining: the description, CR LF, the procedure
 * id followed by "at line N", two bare CRs, then the request to email. The guarded cases show that
 * a failure in any step is reported at that step's line and the procedure then goes on to the next
 * step. A failing test answers true, and a failing value yields its fallback.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <vector>

#include "shell/ErrorReport.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

// Each case holds the description, id and line fed in, and the whole text expected back.
struct ReportTextCase {
    const char* name;
    QString description;
    QString procedureId;
    int line;
    QString expected;
};

// Names each case in gtest's output by its name alone, instead of printing the QStrings.
void PrintTo(const ReportTextCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorReportTextTest : public testing::TestWithParam<ReportTextCase> {};

TEST_P(ErrorReportTextTest, JoinsThePiecesWithOneCrLfAndTwoBareCrs) {
    const ReportTextCase& c = GetParam();
    // A fixed address here keeps the expected texts the same whatever support address the build
    // sets.
    EXPECT_EQ(errorReportText(c.procedureId, c.line, c.description, QStringLiteral("help@example.org")),
              c.expected);
}

// The empty-description case shows that the text still starts with the CR LF.
INSTANTIATE_TEST_SUITE_P(
    KnownFailures, ErrorReportTextTest,
    testing::Values(
        ReportTextCase{"TypeMismatchAtStartUp", "Type mismatch", procedure_id::FormLoad, 138,
                       "Type mismatch\r\nin Pellucine2021/08/31.Form1.Form_Load at line 138\r\r"
                       "Please email screenshot of this message to help@example.org"},
        ReportTextCase{"EmptyDescription", "", procedure_id::BrowseOutputFolder, 102,
                       "\r\nin Pellucine2021/08/31.Form1.PushButton9_Click at line 102\r\r"
                       "Please email screenshot of this message to help@example.org"},
        ReportTextCase{
            "FolderScanId", "Path not found", procedure_id::FolderScan, 1000,
            "Path not found\r\nin OrrelinTitle2021/08/31.AddFolder.GetSubDirectories2016 at line 1000\r\r"
            "Please email screenshot of this message to help@example.org"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets fresh dialogs, a report with no owner window that writes into them, and a
// procedure guarded under the Start button's id.
class GuardedProcedureTest : public testing::Test {
protected:
    std::vector<QString> reports() const { return dialogs.errorReports(); }
    QString reportAt(int line, const QString& description) const {
        // Builds the text expected at a line, using the same build support address as the report.
        return errorReportText(procedure_id::StartConverting, line, description, PELLUCINE_SUPPORT_EMAIL);
    }

    ScriptedDialogs dialogs;
    // Members are built in declaration order, so dialogs must come before report, and report
    // before procedure.
    ErrorReport report{dialogs, nullptr, PELLUCINE_SUPPORT_EMAIL};
    GuardedProcedure procedure{report, procedure_id::StartConverting};
    std::vector<int> ran;
};

TEST_F(GuardedProcedureTest, ShowsTheWarningBoxWithTheSupportAddress) {
    procedure.step(100, [] { throw StepFailure(failure::FileNotFound); });

    // One failure gives exactly one box: the caption, a warning icon, OK only, and the failure's
    // description.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const ScriptedDialogs::Message& box = dialogs.messages.front();
    EXPECT_EQ(box.caption, "Application Error");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.text, reportAt(100, "File not found"));
}

TEST_F(GuardedProcedureTest, AFailedConditionLetsItsGuardedStepsRun) {
    // The condition throws, yet the true branch runs, because a failed test is reported and then
    // answers true.
    if (procedure.test(106, []() -> bool { throw StepFailure(failure::DivisionByZero); }))
        procedure.step(108, [&] { ran.push_back(108); });
    else
        procedure.step(154, [&] { ran.push_back(154); });

    EXPECT_EQ(ran, std::vector<int>{108});
    EXPECT_EQ(reports(), std::vector<QString>{reportAt(106, "Division by zero")});
}

TEST_F(GuardedProcedureTest, EachFailureGivesItsOwnReportAndTheProcedureRunsToItsEnd) {
    procedure.step(100, [] { throw StepFailure(failure::PathNotFound); });
    procedure.step(102, [&] { ran.push_back(102); });
    // A standard exception is reported too, with its what() text as the description.
    procedure.step(104, [] { throw std::runtime_error("disk on fire"); });
    procedure.step(106, [&] { ran.push_back(106); });

    EXPECT_EQ(ran, (std::vector<int>{102, 106}));
    EXPECT_EQ(reports(),
              (std::vector<QString>{reportAt(100, "Path not found"), reportAt(104, "disk on fire")}));
}

TEST_F(GuardedProcedureTest, AFailureInACalledHelperIsReportedAtTheCallersLineAndEndsTheHelper) {
    const auto helper = [&] {
        ran.push_back(1);
        throw StepFailure(failure::InvalidArgument);
        ran.push_back(2);
    };
    procedure.step(136, helper);
    procedure.step(138, [&] { ran.push_back(138); });

    EXPECT_EQ(ran, (std::vector<int>{1, 138}));
    EXPECT_EQ(reports(), std::vector<QString>{reportAt(136, "Invalid procedure call or argument")});
}

TEST_F(GuardedProcedureTest, AFailedValueStepYieldsTheFallback) {
    const QString value = procedure.value(
        102, []() -> QString { throw StepFailure(failure::PermissionDenied); }, QString("none"));
    // The throwing step yields the fallback "none". This one returns 7 and reports nothing, so
    // there is only one report.
    const int good = procedure.value(
        104, [] { return 7; }, 0);

    EXPECT_EQ(value, "none");
    EXPECT_EQ(good, 7);
    EXPECT_EQ(reports(), std::vector<QString>{reportAt(102, "Permission denied")});
}

} // namespace
