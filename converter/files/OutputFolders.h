#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace pellucine {

// The folders a batch writes into, created as needed (mode 0777 less the umask) by whichever thread needs
// one first. Each folder is looked at once: the ones known to exist are remembered.
class OutputFolders {
public:
    // Empty when `folder` exists or was created with its missing parents; else why not.
    std::optional<std::string> ensure(const std::string& folder);

private:
    std::optional<std::string> create(const std::string& folder);

    std::mutex m_mutex;
    std::unordered_set<std::string> m_existing;
};

} // namespace pellucine
