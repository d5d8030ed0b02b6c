/*
 * Collects a batch's outcomes from any number of threads under one mutex. Each failed file becomes
 * one escaped line on the error stream. When progress is on, a "done/total files, failed" line is
 * redrawn in place with carriage returns. A failure first wipes that line so its message starts at
 * the left edge. finish wipes it for the last time, adds a summary when anything failed and gives
 * the exit status.
 */
#include "BatchReport.h"

#include <cstdio>

namespace pellucine {

namespace {

// Often enough to look alive, seldom enough to cost nothing beside the conversions.
constexpr std::chrono::milliseconds kRedrawEvery{100};

} // namespace

// Control bytes become visible escapes, so a reason or path can't move the cursor or split the
// line; a bell byte 0x07 becomes the four characters \x07. Backslash is doubled first, so a
// literal "\n" in a name stays distinct from an escaped newline.
std::string escapeControlCharacters(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Four characters of the escape plus the terminating NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

BatchReport::BatchReport(std::ostream& err, bool progress, std::size_t total)
    : m_err(err), m_progress(progress), m_total(total) {}

void BatchReport::converted() {
    const std::lock_guard lock(m_mutex);
    fileDone();
}

void BatchReport::failed(const std::string& input, const std::string& reason) {
    // The line is built and escaped before the lock is taken, which keeps the time under the mutex
    // short.
    const std::string line = escapeControlCharacters("pellucine-convert: " + input + ": " + reason) + "\n";
    const std::lock_guard lock(m_mutex);
    clearProgress();
    m_err << line << std::flush;
    ++m_failed;
    fileDone();
}

int BatchReport::finish() {
    const std::lock_guard lock(m_mutex);
    clearProgress();
    if (m_failed > 0)
        m_err << "pellucine-convert: " << m_failed << " of " << m_total << " files failed\n";
    m_err << std::flush;
    return m_failed > 0 ? 1 : 0;
}

void BatchReport::fileDone() {
    ++m_done;
    if (!m_progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first draw always happens, because nothing is drawn yet. Later draws are skipped within
    // 100 ms of the last one, except for the final file, so the closing count always shows.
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
    // If a 22-character line was drawn before and this one has 21, one trailing space covers the
    // leftover character.
    if (length < m_drawnLength)
        line.append(m_drawnLength - length, ' ');
    m_err << '\r' << line << std::flush;
    m_drawnLength = length;
}

void BatchReport::clearProgress() {
    if (m_drawnLength == 0)
        return;
    // Overwrites the drawn line with spaces and returns to the line's start, so the next message
    // prints over a blank line.
    m_err << '\r' << std::string(m_drawnLength, ' ') << '\r';
    m_drawnLength = 0;
}

} // namespace pellucine
