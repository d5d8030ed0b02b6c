#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace pellucine {

// Which file a name leads to, whatever the name: its device and inode (a volume and file index where the
// system numbers files so).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& identity) const {
        return std::hash<std::uint64_t>()(identity.inode) * 31 + std::hash<std::uint64_t>()(identity.device);
    }
};

} // namespace pellucine
