#pragma once

// For the POSIX files of files/ only: the system's stat as the seam's types.

#include "System.h"

#include <sys/stat.h>

namespace pellucine {

inline FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

inline FileTime fileTime(const timespec& time) {
    return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int64_t>(time.tv_nsec)};
}

inline FileStatus statusFrom(const struct stat& st) {
    const FileKind kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                          : S_ISDIR(st.st_mode) ? FileKind::Folder
                          : S_ISLNK(st.st_mode) ? FileKind::Link
                                                : FileKind::Other;
    return {identityOf(st), kind, fileTime(st.st_mtim), static_cast<std::uint64_t>(st.st_size)};
}

} // namespace pellucine
