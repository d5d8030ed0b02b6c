/*
 * Collects the failed inputs from any thread and turns them into the text and file that --log
 * writes. FailureList guards its vector with a mutex; sorted() copies it under the lock and orders
 * the copy by input name. failureLogText formats that ordered list, and writeWholeFile writes the
 * result through OutputFile, returning any ConvertError's message instead of throwing it.
 */
#include "run/FailureLog.h"

#include "files/ConvertError.h"
#include "files/OutputFile.h"
#include "files/System.h"
#include "run/MessageLines.h"

#include <algorithm>
#include <cstring>

namespace pellucine {

void FailureList::add(const std::string& input, const std::string& reason) {
    const std::lock_guard lock(m_mutex);
    m_failures.push_back({input, reason});
}

std::vector<FailureList::Failure> FailureList::sorted() const {
    std::vector<Failure> failures;
    {
        const std::lock_guard lock(m_mutex);
        // The vector is copied under the lock and sorted outside it, so add() from a worker never
        // waits for a sort.
        failures = m_failures;
    }
    // The sort is stable, so two failures of the same input keep the order they were added in.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const Failure& a, const Failure& b) { return a.input < b.input; });
    return failures;
}

std::string failureLogText(const std::vector<FailureList::Failure>& failures, bool nulEnded) {
    std::string text;
    for (const FailureList::Failure& failure : failures) {
        text += failure.input;
        text += nulEnded ? '\0' : '\t';
        text += nulEnded ? failure.reason : escapeControlCharacters(failure.reason);
        text += nulEnded ? '\0' : '\n';
    }
    return text;
}

std::optional<std::string> writeWholeFile(const std::string& path, const std::string& text,
                                          WrittenOutputs& written) {
    try {
        OutputFile file = OutputFile::create(path, {}, FileIdentity{}, written);
        file.writeAndCommit([&](int fd) {
            WritePiece piece{text.data(), text.size()};
            // An empty text makes no write call; a nonzero error number from the write becomes a
            // ConvertError, which the catch below turns into the returned reason.
            if (const int error = text.empty() ? 0 : writeWholeAt(fd, {&piece, 1}, 0))
                throw ConvertError(ErrorKind::Io, std::string("cannot write: ") + std::strerror(error));
        });
        return std::nullopt;
    } catch (const ConvertError& error) {
        return error.what();
    }
}

} // namespace pellucine
