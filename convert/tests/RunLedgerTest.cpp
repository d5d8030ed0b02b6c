#include "convert/RunLedger.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

using namespace conversion;
using pellucine::rows::Outcome;
using pellucine::rows::Record;

namespace {

QString inputOf(int row) {
    return QStringLiteral("/in/r%1.tga").arg(row);
}

// Rows /in/rN.tga into /out/rN.tiff, some repeating an earlier row, some refused while planned, and
// some whose name holds a NUL.
std::vector<RowPlan> plansFor(int rows, const std::map<int, int>& sameAs,
                              const std::map<int, QString>& refused, const std::set<int>& withNul = {}) {
    std::vector<RowPlan> plans;
    for (int row = 1; row <= rows; ++row) {
        RowPlan plan{inputOf(row), QStringLiteral("/out/r%1.tiff").arg(row), 0, {}};
        if (withNul.count(row))
            plan.input += QChar(0);
        if (const auto found = sameAs.find(row); found != sameAs.end())
            plan.sameAs = found->second;
        if (const auto found = refused.find(row); found != refused.end())
            plan.refusal = found->second;
        plans.push_back(plan);
    }
    return plans;
}

Record started(size_t row) {
    return {row, Outcome::Started, ""};
}
Record ended(size_t row, Outcome outcome, std::string reason = {}) {
    return {row, outcome, std::move(reason)};
}

struct LedgerCase {
    const char* name;
    int rows;
    std::map<int, int> sameAs;
    std::map<int, QString> refused;
    std::set<int> withNul;
    std::vector<Record> records;  // numbered as the converter numbers the rows it was sent
    std::optional<int> endedWith; // the converter's exit code, when it ended with rows left
    // What the ledger holds then.
    int converted;
    int upToDate;
    int repeated;
    std::vector<std::pair<int, QString>> failures; // by row, with the reason
    std::set<int> held;
    bool rowsLeft;
    int named;
    int count;
};

void PrintTo(const LedgerCase& c, std::ostream* out) {
    *out << c.name;
}

class RunLedgerTest : public testing::TestWithParam<LedgerCase> {};

TEST_P(RunLedgerTest, KeepsWhatBecameOfEveryRow) {
    const LedgerCase& c = GetParam();
    RunLedger ledger;
    ledger.plan(plansFor(c.rows, c.sameAs, c.refused, c.withNul), false);
    ledger.rowsForNextConverter(true);
    ledger.converterStarted();
    // The bar asks which row to name after every record, as the run shows them.
    for (const Record& record : c.records) {
        ledger.take(record);
        ledger.namedRow();
    }
    if (c.endedWith) {
        ASSERT_TRUE(ledger.rowsLeft());
        EXPECT_TRUE(ledger.converterEnded(*c.endedWith)) << "a first converter may be started again";
    }
    EXPECT_EQ(ledger.held(), c.held);
    EXPECT_EQ(ledger.rowsLeft(), c.rowsLeft);
    EXPECT_EQ(ledger.namedRow(), c.named);
    EXPECT_EQ(ledger.count(), c.count);

    const RunOutcome outcome = ledger.closingOutcome();
    EXPECT_EQ(outcome.files, c.rows);
    EXPECT_EQ(outcome.converted, c.converted);
    EXPECT_EQ(outcome.upToDate, c.upToDate);
    EXPECT_EQ(outcome.repeated, c.repeated);
    std::vector<std::pair<int, QString>> failures;
    for (const RowFailure& failure : outcome.failures) {
        EXPECT_EQ(failure.inputPath, ledger.plan(failure.row).input);
        failures.emplace_back(failure.row, failure.reason);
    }
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, c.failures);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RunLedgerTest,
    testing::Values(
        // A second outcome for a row is no news.
        LedgerCase{"in_order",
                   3,
                   {},
                   {},
                   {},
                   {started(1), ended(1, Outcome::Converted), started(2), ended(2, Outcome::Converted),
                    started(3), ended(3, Outcome::UpToDate), ended(1, Outcome::Malformed)},
                   std::nullopt,
                   2,
                   1,
                   0,
                   {},
                   {},
                   false,
                   3,
                   3},
        // Outcomes come as rows finish; the bar names the first row still held.
        LedgerCase{"out_of_order",
                   3,
                   {},
                   {},
                   {},
                   {started(1), started(2), started(3), ended(3, Outcome::Converted),
                    ended(2, Outcome::Malformed, "a bad header")},
                   std::nullopt,
                   1,
                   0,
                   0,
                   {{2, "a bad header"}},
                   {1},
                   true,
                   1,
                   3},
        // Without a reason of the converter's, the window's words for the outcome.
        LedgerCase{"outcome_words",
                   2,
                   {},
                   {},
                   {},
                   {started(1), ended(1, Outcome::TooLarge), started(2), ended(2, Outcome::Truncated)},
                   std::nullopt,
                   0,
                   0,
                   0,
                   {{1, "the image is too large"}, {2, "the file ends too early"}},
                   {},
                   false,
                   2,
                   2},
        // The row it held fails, named with how it ended; the row it never took waits for the next.
        LedgerCase{"converter_ended_with_rows_held",
                   3,
                   {},
                   {},
                   {},
                   {started(1), started(2), ended(2, Outcome::Converted)},
                   137,
                   1,
                   0,
                   0,
                   {{1, converterEndedReason(137)}},
                   {},
                   true,
                   3,
                   3},
        LedgerCase{"record_naming_no_row_sent",
                   2,
                   {},
                   {},
                   {},
                   {started(1), ended(5, Outcome::Converted), ended(0, Outcome::Converted), started(3),
                    ended(1, Outcome::Converted)},
                   std::nullopt,
                   1,
                   0,
                   0,
                   {},
                   {},
                   true,
                   2,
                   2},
        // Rows 2 and 4 repeat rows 1 and 3, which the converter knows as its rows 1 and 2.
        LedgerCase{"repeats_settled_from_their_first_row",
                   4,
                   {{2, 1}, {4, 3}},
                   {},
                   {},
                   {started(1), ended(1, Outcome::Converted), started(2), ended(2, Outcome::Truncated)},
                   std::nullopt,
                   1,
                   0,
                   1,
                   {{2, sameAsReason(1)},
                    {3, "the file ends too early"},
                    {4, sameAsFailedReason(3, "the file ends too early")}},
                   {},
                   false,
                   3,
                   3},
        // Refused while planned and unsendable rows fail without a converter; the rows after them keep
        // the converter's numbers.
        LedgerCase{"refused_and_unsendable_rows",
                   4,
                   {},
                   {{1, "not a TGA"}},
                   {2},
                   {started(1), ended(1, Outcome::Converted), started(2), ended(2, Outcome::Converted)},
                   std::nullopt,
                   2,
                   0,
                   0,
                   {{1, "not a TGA"}, {2, unsendableReason()}},
                   {},
                   false,
                   4,
                   4}),
    [](const testing::TestParamInfo<LedgerCase>& info) { return std::string(info.param.name); });

TEST(RunLedger, SendsOnlyTheRowsNotDoneToTheNextConverter) {
    RunLedger ledger;
    ledger.plan(plansFor(3, {}, {}), false);
    const QByteArray first = ledger.rowsForNextConverter(true);
    ledger.converterStarted();
    ledger.take(started(2));
    ledger.take(ended(2, Outcome::Converted));
    ledger.take(started(1));
    ASSERT_TRUE(ledger.converterEnded(139));
    std::string expected;
    ASSERT_TRUE(pellucine::rows::appendRow(expected, {"/in/r3.tga", "/out/r3.tiff", {}}));
    EXPECT_EQ(ledger.rowsForNextConverter(true).toStdString(), expected);
    ledger.converterStarted();
    // The new converter numbers its rows afresh: its row 1 is the run's row 3.
    ledger.take(ended(1, Outcome::Converted));
    EXPECT_FALSE(ledger.rowsLeft());
    EXPECT_EQ(ledger.closingOutcome().converted, 2);
    EXPECT_GT(first.size(), static_cast<qsizetype>(expected.size()));
    EXPECT_TRUE(ledger.rowsForNextConverter(false).isEmpty());
    EXPECT_FALSE(ledger.anySent());
}

// Each row says what became of it; a repeat says what its first row does. Only the rows that failed are
// logged, by path, each on one line: a reason of the window's that names a newline has it escaped.
TEST(RunLedger, TellsEachRowsResultAndLogsOnlyTheRowsThatFailed) {
    RunLedger ledger;
    // Row 1 is refused while planned; row 5 repeats row 2, and row 6 row 4.
    ledger.plan(plansFor(8, {{5, 2}, {6, 4}}, {{1, "not converted: into /out/x\ny"}}), false,
                {"--if-exists", "skip"});
    const QByteArray rows = ledger.rowsForNextConverter(true);
    std::string first;
    ASSERT_TRUE(pellucine::rows::appendRow(first, {"/in/r2.tga", "/out/r2.tiff", {"--if-exists", "skip"}}));
    EXPECT_TRUE(rows.startsWith(QByteArray::fromStdString(first))) << "each row carries the run's options";
    ledger.converterStarted();
    // The converter's rows 1 to 5 are the run's rows 2, 3, 4, 7 and 8; row 8 never finishes.
    for (const Record& record : {ended(1, Outcome::Converted), ended(2, Outcome::UpToDate),
                                 ended(3, Outcome::UpToDate, "skipped: /out/r4.tiff exists"),
                                 ended(4, Outcome::Truncated, "truncated pixel data")})
        ledger.take(record);

    EXPECT_EQ(ledger.resultTexts(),
              (QStringList{"not converted: into /out/x\ny", "Converted", "Up to date", "Skipped", "Converted",
                           "Skipped", "truncated pixel data", ""}));
    EXPECT_EQ(ledger.failureLog(), "/in/r1.tga\tnot converted: into /out/x\\ny\n"
                                   "/in/r7.tga\ttruncated pixel data\n");
}

TEST(RunLedger, StartsAConverterAtMostThreeTimes) {
    RunLedger ledger;
    ledger.plan(plansFor(5, {}, {}), false);
    for (int start = 1; start <= RunLedger::MostStarts; ++start) {
        ledger.rowsForNextConverter(true);
        ledger.converterStarted();
        ledger.take(started(1));
        ASSERT_TRUE(ledger.rowsLeft());
        EXPECT_EQ(ledger.converterEnded(134), start < RunLedger::MostStarts) << "start " << start;
    }
    EXPECT_EQ(RunLedger::MostStarts, 3);
    EXPECT_EQ(ledger.outcome().interruption, converterKeptEndingReason(134));
    EXPECT_EQ(ledger.closingOutcome().failures.size(), 3u) << "each converter failed the row it held";
}

} // namespace
