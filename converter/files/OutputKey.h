#pragma once

#include "FoldedCase.h"
#include "files/FileIdentity.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pellucine {

// The one rule for when two outputs of a run collide: when their keys are equal. A key is the folder that
// holds the output, by identity (for a folder not made yet, the nearest one above it that exists), and the
// path below that folder, its name last; where no folder can be looked at, the whole path with no
// identity. Whichever spelling, link or hard link leads to an output, its key is the same. In a folder that
// ignores the case of names, outputs whose caseFolded() keys are equal may be one file too: only that
// folder can tell.
struct OutputKey {
    FileIdentity folder;
    std::string below;

    OutputKey caseFolded() const { return {folder, foldedCase(below)}; }
    bool operator==(const OutputKey&) const = default;
    auto operator<=>(const OutputKey&) const = default;
};

// A key's hash taken from its parts, so that an output's hash needs no copy of its names: `folders` and
// `name` are `below` split at its last slash.
inline std::size_t hashOfOutputKey(const FileIdentity& folder, std::string_view folders,
                                   std::string_view name) {
    const std::hash<std::string_view> hash;
    return (FileIdentityHash()(folder) * 1000003u ^ hash(folders)) * 1000003u ^ hash(name);
}

struct OutputKeyHash {
    std::size_t operator()(const OutputKey& key) const {
        const std::size_t slash = key.below.find_last_of('/');
        const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        const std::string_view below = key.below;
        return hashOfOutputKey(key.folder, below.substr(0, nameAt), below.substr(nameAt));
    }
};

} // namespace pellucine
