#pragma once

#include "files/WrittenOutputs.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellucine {

// The inputs a run did not convert, each with its reason, from any thread: what --log writes once the run
// ends.
class FailureList {
public:
    struct Failure {
        std::string input;
        std::string reason;
    };

    void add(const std::string& input, const std::string& reason);
    // Every failure so far, by its input's name: the same run gives the same log, whichever thread was first.
    std::vector<Failure> sorted() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Failure> m_failures;
};

// The log's bytes: a line a failure, "INPUT<TAB>REASON\n", the input as given and the reason escaped as
// messages are, so that it stays on its line; with `nulEnded`, "INPUT\0REASON\0", both as they are.
std::string failureLogText(const std::vector<FailureList::Failure>& failures, bool nulEnded);

// Writes `text` to the file `path` as a result is written (OutputFile): complete or not at all, never over
// a result `written` holds. Why it could not be, or nothing.
std::optional<std::string> writeWholeFile(const std::string& path, const std::string& text,
                                          WrittenOutputs& written);

} // namespace pellucine
