#pragma once

#include "run/Conversion.h"
#include "run/FailureLog.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

namespace pellucine {

// How much the converter says on standard error besides each failure's line.
enum class Verbosity {
    Quiet,   // -q: the failures and their summary only
    Normal,  // and a repeat's note, the progress line and the counts on a terminal
    Verbose, // -v: and a line for each file done
};

// What a file done is, in a line of its own (-v) or a skipped row's record: "converted to OUT".
std::string doneReason(Done done, const std::string& output);

struct ReportSettings {
    bool updating = false; // -u: the outputs left up to date are counted
    bool skipping = false; // --if-exists skip: the outputs left as they were are counted
    Verbosity verbosity = Verbosity::Normal;
    FailureList* failures = nullptr; // each failure noted there too, for --log
};

// What a batch tells on standard error, from any thread: one line per failed file or unreadable folder,
// in the single form's words, and at the end one summary line when anything failed. On a terminal a
// progress line ("1234/5000 files, 3 failed") rewrites itself in place and is cleared at the end, and a
// batch that leaves outputs as they are (-u, --if-exists skip) ends with a line that says how many it
// left ("4,997 up to date, 3 converted"). Control characters in names are escaped so that every message
// stays one line.
class BatchReport {
public:
    // `total` counts files; a folder that could not be read is not one. `progress`: on a terminal.
    BatchReport(std::ostream& err, bool progress, std::size_t total, ReportSettings settings = {});

    // A file converted, or its output left as it was.
    void done(const std::string& input, Done done, const std::string& output);
    void failed(const std::string& input, const std::string& reason);
    void folderUnreadable(const std::string& folder, const std::string& reason);
    // A line about an input that is neither a file done nor a failure.
    void note(const std::string& input, const std::string& text);
    // Clears the progress line and writes the summary; returns the exit status: 0 when every file
    // converted and every folder was read, 1 otherwise.
    int finish();

private:
    void fileDone(); // with m_mutex held
    void writeLine(const std::string& line);
    void drawProgress();
    void clearProgress();
    std::string countsLine() const;

    std::mutex m_mutex;
    std::ostream& m_err;
    const bool m_progress;
    const ReportSettings m_settings;
    const std::size_t m_total;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::size_t m_upToDate = 0;
    std::size_t m_skipped = 0;
    std::size_t m_unreadableFolders = 0;
    std::size_t m_drawnLength = 0;
    std::chrono::steady_clock::time_point m_lastDrawn;
};

} // namespace pellucine
