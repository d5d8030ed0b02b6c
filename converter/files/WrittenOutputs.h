#pragma once

#include "files/FileIdentity.h"
#include "files/OutputKey.h"

#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pellucine {

// Every output a run has written, by folder and name, in whichever form it runs (one file, a batch, rows):
// no result of a run may replace another. A folder that ignores the case of names (FAT, exFAT, SMB, a
// case-folding ext4 folder) holds Photo.tiff and photo.tiff as one file, so names are kept under their
// OutputKey's caseFolded() key, and the folder is asked only when two names meet there. Each run has its
// own (RunContext), so that runs in one process (tests) are apart.
class WrittenOutputs {
public:
    struct Written {
        std::string name;  // as written
        std::string input; // as given
    };

    // Held while an output's name is looked at and taken, by whoever takes a name in `folder` that folds
    // as `name` does: two such names are then taken one after the other, where a file system that can't
    // rename without replacing (FAT through FUSE) would let both look free and both be taken.
    std::unique_lock<std::mutex> lockName(const FileIdentity& folder, std::string_view name);

    // Any thread. An output is added before it is renamed into place and removed again when the rename
    // fails.
    void add(const FileIdentity& folder, const std::string& name, const std::string& input);
    void remove(const FileIdentity& folder, const std::string& name);
    // The outputs written in `folder` whose names differ from `name` at most by letter case.
    std::vector<Written> sameButForCase(const FileIdentity& folder, std::string_view name) const;

private:
    static OutputKey keyOf(const FileIdentity& folder, std::string_view name) {
        return OutputKey{folder, std::string(name)}.caseFolded();
    }

    std::array<std::mutex, 64> m_nameLocks;
    mutable std::mutex m_mutex;
    std::unordered_map<OutputKey, std::vector<Written>, OutputKeyHash> m_written;
};

} // namespace pellucine
