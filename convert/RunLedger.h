#pragma once

#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "convert/RunDecisions.h"

// What a run knows of its rows, from the plans to the closing message: which rows are done, which a
// converter holds (took up without their outcome yet) and which it was sent, how many converters were
// started, what the run came to, and which row the bar names. Fed the converters' records; it starts
// nothing and waits for nothing.
class RunLedger {
public:
    // A converter that ends unexpectedly is started again for the rows it left, this many starts in all.
    static constexpr int MostStarts = 3;

    // The plans of the run's rows, in order: refused rows fail at once, and repeats wait for their first
    // row. Why the run can't go on, when that was known before, stays. Every row is sent with
    // rowOptions, the converter's words for the run's choice.
    void plan(std::vector<conversion::RowPlan> plans, bool upToDateApplies,
              std::vector<std::string> rowOptions = {});

    int rows() const { return static_cast<int>(m_plans.size()); }
    const conversion::RowPlan& plan(int row) const { return m_plans.at(static_cast<size_t>(row - 1)); }

    // The rows not done yet, as the wire carries them, for a new converter; with send false, none.
    // A row the wire can't carry (a NUL in a name, which no file has) fails here: sent, it would shift
    // every row after it.
    QByteArray rowsForNextConverter(bool send);
    bool anySent() const { return !m_sent.empty(); }
    void converterStarted() { ++m_starts; }

    // One record of the converter sent the latest rows. One that names no row sent broke the contract,
    // and is passed over: the row it meant ends up among those held.
    void take(const pellucine::rows::Record& record);
    // The rows the latest converter took up and gave no outcome for, by row from 1.
    const std::set<int>& held() const { return m_held; }
    // Whether some row sent to the latest converter has no outcome yet.
    bool rowsLeft() const;
    // The latest converter ended, with this exit code, without the outcomes of some rows: those it held
    // fail, the others wait for the next converter. False when no converter may be started again: the
    // run is interrupted then.
    bool converterEnded(int exitCode);

    // The row (from 1) the bar names: the first held, or else the next to start; once every row is done,
    // the last one named. 0 before any.
    int namedRow();
    // The count the bar shows with it: rows done, and the one converting.
    int count() const;

    conversion::RunOutcome& outcome() { return m_outcome; }
    // What the run came to, with the repeats settled from the rows they repeat.
    conversion::RunOutcome closingOutcome() const;

    // What the list's "Result" column says of each row, in row order: "Converted", "Up to date",
    // "Skipped", or why it failed; nothing for a row the run never finished. A repeat says what its first
    // row does, or why it failed.
    QStringList resultTexts() const;
    // The rows that failed as the converter's --log writes them, one line each, by path.
    QByteArray failureLog() const;

private:
    void finish(int row, pellucine::rows::Outcome outcome, const QString& reason);
    bool isDone(int row) const { return m_done.at(static_cast<size_t>(row - 1)); }
    // What the "Result" column says of a row the converter converted or left, else nothing.
    QString doneText(int row) const;

    std::vector<conversion::RowPlan> m_plans;     // by row, from 0
    std::vector<bool> m_done;                     // by row, from 0: its outcome is known
    std::vector<conversion::RowResult> m_results; // by row, from 0: what the converter said of it
    std::vector<bool> m_skipped;                  // by row, from 0: left by --if-exists skip
    std::vector<std::string> m_rowOptions;
    std::vector<int> m_sent; // by the converter's row, from 1: the run's row
    std::set<int> m_held;
    int m_starts = 0;
    int m_finished = 0;    // rows whose outcome came from a converter, or that failed on the way
    int m_nextToStart = 1; // no row before it waits for a converter
    int m_named = 0;
    conversion::RunOutcome m_outcome;
};
