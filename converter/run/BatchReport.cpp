/*
 * Reports a batch on standard error from many threads at once. Each public call builds its message
 * line before taking `m_mutex`, then writes it and updates the counters under the lock. Every
 * file's outcome goes through `fileDone`, which counts it and redraws the progress line at a
 * limited rate. `finish` must come last: it clears the progress line, writes the counts and
 * summary lines, and turns the tallies into the exit status.
 */
#include "run/BatchReport.h"

#include "contract/Outcomes.h"
#include "run/MessageLines.h"

namespace pellucine {

namespace {

// Often enough to look alive, seldom enough to cost nothing beside the conversions.
constexpr std::chrono::milliseconds kRedrawEvery{100};

// 4997 as "4,997".
std::string withThousands(std::size_t count) {
    // The commas go in from the right end leftwards, so each later insert does not shift the
    // places still to come. For example, "4997" has `at` = 1 and becomes "4,997"; "123" starts at
    // 0 and gets no comma.
    std::string digits = std::to_string(count);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

} // namespace

std::string doneReason(Done done, const std::string& output) {
    switch (done) {
    case Done::UpToDate:
        return output + " is up to date";
    case Done::Skipped:
        return "skipped: " + output + " exists";
    case Done::Converted:
        break;
    }
    return "converted to " + output;
}

// Quiet never draws the progress line, even on a terminal.
BatchReport::BatchReport(std::ostream& err, bool progress, std::size_t total, ReportSettings settings)
    : m_err(err), m_progress(progress && settings.verbosity != Verbosity::Quiet), m_settings(settings),
      m_total(total) {}

void BatchReport::done(const std::string& input, Done done, const std::string& output) {
    // The line is formatted before locking so other threads are not held up by string work.
    const std::string line = m_settings.verbosity == Verbosity::Verbose
                                 ? messageLine(input, doneReason(done, output))
                                 : std::string();
    const std::lock_guard lock(m_mutex);
    if (!line.empty())
        writeLine(line);
    // Failures are not counted here; they reach `m_done` through `failed`.
    m_upToDate += done == Done::UpToDate ? 1 : 0;
    m_skipped += done == Done::Skipped ? 1 : 0;
    fileDone();
}

void BatchReport::failed(const std::string& input, const std::string& reason) {
    if (m_settings.failures)
        m_settings.failures->add(input, reason);
    const std::string line = messageLine(input, reason);
    const std::lock_guard lock(m_mutex);
    writeLine(line);
    ++m_failed;
    fileDone();
}

void BatchReport::folderUnreadable(const std::string& folder, const std::string& reason) {
    if (m_settings.failures)
        m_settings.failures->add(folder, reason);
    const std::string line = messageLine(folder, reason);
    const std::lock_guard lock(m_mutex);
    writeLine(line);
    ++m_unreadableFolders;
}

void BatchReport::note(const std::string& input, const std::string& text) {
    if (m_settings.verbosity == Verbosity::Quiet)
        return;
    const std::string line = messageLine(input, text);
    const std::lock_guard lock(m_mutex);
    writeLine(line);
}

// "4,997 up to date, 3 converted", with the counts of what the batch may leave.
std::string BatchReport::countsLine() const {
    std::string counts;
    if (m_settings.updating)
        counts += withThousands(m_upToDate) + " up to date, ";
    if (m_settings.skipping)
        counts += withThousands(m_skipped) + " skipped, ";
    // Converted is what remains of the files done. For example, 5000 done, 4997 up to date and 0
    // failed gives "3 converted".
    return counts + withThousands(m_done - m_upToDate - m_skipped - m_failed) + " converted";
}

int BatchReport::finish() {
    const std::lock_guard lock(m_mutex);
    clearProgress();
    // The counts line only appears where the progress line would, and only when some outputs could
    // be left as they were.
    if (m_progress && (m_settings.updating || m_settings.skipping))
        m_err << messageLine(countsLine());
    std::string summary;
    if (m_failed > 0)
        summary = std::to_string(m_failed) + " of " + std::to_string(m_total) + " files failed";
    if (m_unreadableFolders > 0)
        summary += (summary.empty() ? "" : ", ") + std::to_string(m_unreadableFolders) +
                   (m_unreadableFolders == 1 ? " folder" : " folders") + " could not be read";
    if (!summary.empty())
        m_err << messageLine(summary);
    m_err << std::flush;
    return summary.empty() ? ExitOk : ExitSomeFailed;
}

void BatchReport::writeLine(const std::string& line) {
    // Erases a drawn progress line first, so the message does not start in the middle of it.
    clearProgress();
    m_err << line << std::flush;
}

void BatchReport::fileDone() {
    ++m_done;
    if (!m_progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Redraws only when nothing is shown yet, when 100 ms have passed, or for the last file, so
    // the final count is always drawn.
    if (m_drawnLength > 0 && now - m_lastDrawn < kRedrawEvery && m_done != m_total)
        return;
    m_lastDrawn = now;
    drawProgress();
}

// Redrawn over itself, padded to cover a longer line drawn before.
void BatchReport::drawProgress() {
    std::string line = std::to_string(m_done) + "/" + std::to_string(m_total) + " files, " +
                       std::to_string(m_failed) + " failed";
    const std::size_t length = line.size();
    // Padding covers what is left of a longer earlier line, such as "10/12 files, 10 failed"
    // followed by a shorter one.
    if (length < m_drawnLength)
        line.append(m_drawnLength - length, ' ');
    m_err << '\r' << line << std::flush;
    m_drawnLength = length;
}

void BatchReport::clearProgress() {
    if (m_drawnLength == 0)
        return;
    // Blanks the line and returns to its start, so the next text begins at column zero.
    m_err << '\r' << std::string(m_drawnLength, ' ') << '\r';
    m_drawnLength = 0;
}

} // namespace pellucine
