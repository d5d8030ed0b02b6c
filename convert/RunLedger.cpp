/*
 * Keeps the state of every row of one conversion run across one or more converter processes.
 * plan() fills parallel per-row vectors and fails refused rows at once. rowsForNextConverter()
 * writes the rows not yet done to the wire and records in m_sent which run row each wire row is.
 * take() maps each record back through m_sent and holds a row until its outcome arrives; finish()
 * is the one place a row becomes done and the counts grow. converterEnded() fails the held rows
 * and says whether another start is allowed, and the closing reports settle repeats from the row
 * they repeat.
 */
#include "convert/RunLedger.h"

#include "platform/NativePath.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {

std::string bytesOf(const QString& path) {
    return encodePath(path).toStdString();
}

} // namespace

void RunLedger::plan(std::vector<conversion::RowPlan> plans, bool upToDateApplies,
                     std::vector<std::string> rowOptions) {
    m_plans = std::move(plans);
    m_rowOptions = std::move(rowOptions);
    // Every per-row vector is resized here, so plan() must come before any call that indexes a
    // row.
    m_done.assign(m_plans.size(), false);
    m_results.assign(m_plans.size(), std::nullopt);
    m_skipped.assign(m_plans.size(), false);
    m_outcome.files = rows();
    m_outcome.upToDateApplies = upToDateApplies;
    for (int row = 1; row <= rows(); ++row) {
        const conversion::RowPlan& rowPlan = plan(row);
        // What became of a repeat is settled at the end, from the row that converts it.
        if (rowPlan.sameAs != 0) {
            // Repeats are marked done without going through finish(), so they are never sent and
            // never counted in m_finished.
            m_done[static_cast<size_t>(row - 1)] = true;
        } else if (!rowPlan.refusal.isEmpty()) {
            m_outcome.failures.push_back({rowPlan.input, rowPlan.refusal, row});
            m_done[static_cast<size_t>(row - 1)] = true;
        }
    }
}

QByteArray RunLedger::rowsForNextConverter(bool send) {
    // m_sent is rebuilt for each converter, so record rows index only this converter's rows; with
    // send false it stays empty and rowsLeft() is false.
    m_sent.clear();
    m_held.clear();
    std::string wire;
    for (int row = 1; send && row <= rows(); ++row) {
        if (isDone(row))
            continue;
        if (!pellucine::rows::appendRow(
                wire, {bytesOf(plan(row).input), bytesOf(plan(row).output), m_rowOptions})) {
            // The row is not pushed to m_sent, so the rows after it keep consecutive wire numbers.
            finish(row, pellucine::rows::Outcome::Refused, conversion::unsendableReason());
            continue;
        }
        m_sent.push_back(row);
    }
    return QByteArray(wire.data(), static_cast<qsizetype>(wire.size()));
}

void RunLedger::take(const pellucine::rows::Record& record) {
    // Wire rows count from 1: with m_sent {2, 5}, record row 2 is run row 5, while 0 or 3 are
    // ignored.
    if (record.row == 0 || record.row > m_sent.size())
        return;
    const int row = m_sent[record.row - 1];
    if (record.outcome == pellucine::rows::Outcome::Started) {
        m_held.insert(row);
        return;
    }
    m_held.erase(row);
    // The converter gives no reason for an output up to date, and says why for one --if-exists skip left.
    if (record.outcome == pellucine::rows::Outcome::UpToDate && !record.reason.empty() && !isDone(row))
        m_skipped[static_cast<size_t>(row - 1)] = true;
    finish(row, record.outcome,
           decodePath(QByteArray(record.reason.data(), static_cast<qsizetype>(record.reason.size()))));
}

void RunLedger::finish(int row, pellucine::rows::Outcome outcome, const QString& reason) {
    // The first outcome wins; a repeated one would otherwise count the row twice.
    if (isDone(row))
        return;
    m_done[static_cast<size_t>(row - 1)] = true;
    m_results[static_cast<size_t>(row - 1)] = outcome;
    ++m_finished;
    switch (outcome) {
    case pellucine::rows::Outcome::Converted:
        ++m_outcome.converted;
        return;
    case pellucine::rows::Outcome::UpToDate:
        ++m_outcome.upToDate;
        return;
    default:
        break;
    }
    // Every outcome other than Converted and UpToDate fails; an empty reason falls back to the
    // outcome's own words.
    m_outcome.failures.push_back(
        {plan(row).input, reason.isEmpty() ? conversion::outcomeWords(outcome) : reason, row});
}

bool RunLedger::rowsLeft() const {
    return std::any_of(m_sent.begin(), m_sent.end(), [this](int row) { return !isDone(row); });
}

bool RunLedger::converterEnded(int exitCode) {
    for (int row : m_held)
        finish(row, pellucine::rows::Outcome::Refused, conversion::converterEndedReason(exitCode));
    m_held.clear();
    // m_starts grows in converterStarted(); after MostStarts starts, the run is interrupted
    // instead.
    if (m_starts < MostStarts)
        return true;
    m_outcome.interruption = conversion::converterKeptEndingReason(exitCode);
    return false;
}

int RunLedger::namedRow() {
    // A std::set is ordered, so this is the lowest held row; m_nextToStart moves only past rows
    // done or held, and m_named keeps the last row named once none is left.
    int named = m_held.empty() ? 0 : *m_held.begin();
    while (named == 0 && m_nextToStart <= rows()) {
        if (!isDone(m_nextToStart) && !m_held.count(m_nextToStart))
            named = m_nextToStart;
        else
            ++m_nextToStart;
    }
    if (named != 0)
        m_named = named;
    return m_named;
}

int RunLedger::count() const {
    // With 2 of 5 rows finished the count is 3; with all 5 finished, min(6, 5) keeps it at 5.
    return std::min(m_finished + 1, rows());
}

conversion::RunOutcome RunLedger::closingOutcome() const {
    conversion::RunOutcome outcome = m_outcome;
    conversion::settleRepeatedRows(m_plans, m_results, outcome);
    return outcome;
}

QString RunLedger::doneText(int row) const {
    using pellucine::rows::Outcome;
    const conversion::RowResult& result = m_results.at(static_cast<size_t>(row - 1));
    if (result == Outcome::Converted)
        return conversion::convertedText();
    if (result == Outcome::UpToDate)
        return m_skipped.at(static_cast<size_t>(row - 1)) ? conversion::skippedText()
                                                          : conversion::upToDateText();
    return QString();
}

QStringList RunLedger::resultTexts() const {
    QStringList texts(rows());
    for (const conversion::RowFailure& failure : closingOutcome().failures)
        texts[failure.row - 1] = failure.reason;
    // A repeat whose first row converted is named in the closing message, but did not fail.
    for (int row = 1; row <= rows(); ++row) {
        const int sameAs = plan(row).sameAs;
        // A repeat shows its first row's text, replacing any failure settled onto it.
        if (const QString done = doneText(sameAs != 0 ? sameAs : row); !done.isEmpty())
            texts[row - 1] = done;
    }
    return texts;
}

QByteArray RunLedger::failureLog() const {
    std::vector<std::pair<QByteArray, QString>> failed;
    const conversion::RunOutcome outcome = closingOutcome();
    for (const conversion::RowFailure& failure : outcome.failures) {
        const int sameAs = plan(failure.row).sameAs;
        // A repeat whose first row converted or was left is not written to the log.
        if (sameAs == 0 || doneText(sameAs).isEmpty())
            failed.emplace_back(encodePath(failure.inputPath), failure.reason);
    }
    // By path, as the converter orders its log: the same run gives the same file.
    std::stable_sort(failed.begin(), failed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray log;
    for (const auto& [path, reason] : failed)
        log += path + '\t' + encodePath(conversion::logReason(reason)) + '\n';
    return log;
}
