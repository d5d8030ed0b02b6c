#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// The file-system questions the list's adders ask, answered on POSIX. Paths are passed as text
// and encoded with the file system's encoding; names read from a folder come back as the raw
// bytes the file system gave, so that a name that does not decode can be recognised.
namespace files {

// The attribute bits the adders test. On POSIX there are no system or archive bits, so the
// exact values below never match here.
namespace attribute {
inline constexpr std::uint32_t ReadOnly = 1;
inline constexpr std::uint32_t Hidden = 2;
inline constexpr std::uint32_t System = 4;
inline constexpr std::uint32_t Directory = 16;
inline constexpr std::uint32_t Archive = 32;
inline constexpr std::uint32_t ReparsePoint = 1024;

inline constexpr std::uint32_t HiddenSystemFolder = Hidden | System | Directory;              // 22
inline constexpr std::uint32_t HiddenSystemReparseFolder = HiddenSystemFolder | ReparsePoint; // 1046
inline constexpr std::uint32_t HiddenArchiveFile = Hidden | Archive;                          // 34
} // namespace attribute

// Directory 16 (after following a symbolic link), read-only 1 when the owner can't write,
// hidden 2 for a name beginning with ".", reparse point 1024 for a symbolic link. Nothing when
// the path can't be examined.
std::optional<std::uint32_t> fileAttributesOf(const QString& path);

// An existing file that is not a folder and can be opened (for its attributes only).
bool IsExistingFile(const QString& path);

// The root of the file system: the counterpart of a drive's root folder.
bool isFileSystemRoot(const QString& path);

// The identity of a folder, so that a walk can tell when two paths lead to the same one.
struct FolderId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderId&) const = default;
};
std::optional<FolderId> folderIdOf(const QString& path);

// Why a folder's entries could not be listed, in the two kinds the scan tells apart.
enum class ListingFailure { None, PermissionDenied, PathNotFound, Other };

struct DirectoryEntry {
    QByteArray nativeName;
    bool isFolder = false; // after following a symbolic link
};

struct DirectoryListing {
    std::vector<DirectoryEntry> entries; // in the order the file system lists them, without "." and ".."
    ListingFailure failure = ListingFailure::None;
};

DirectoryListing listDirectory(const QString& folder);

// The longest path the platform accepts, in encoded bytes including the closing NUL.
int maxPathLength();
qsizetype encodedLength(const QString& path);

} // namespace files
