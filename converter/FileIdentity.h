#pragma once

#include <cstddef>
#include <functional>
#include <sys/stat.h>

namespace pellucine {

// Which file a name leads to, whatever the name: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const struct stat& st) { return {st.st_dev, st.st_ino}; }
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
        return std::hash<ino_t>()(identity.inode) * 31 + std::hash<dev_t>()(identity.device);
    }
};

} // namespace pellucine
