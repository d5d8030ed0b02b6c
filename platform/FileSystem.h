#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file-system questions the window asks. Paths are passed as text and encoded exactly
// (encodePath); names read from a folder come back as the bytes encodePath gives for them: on POSIX
// the raw bytes the file system gave, so that a name that is not UTF-8 can be recognised; on Windows
// the UTF-16 name as WTF-8.
//
// Windows: "after following links" covers symbolic links and junctions. Asking what stands at a path
// opens it for its attributes only, which never waits; a device's name (NUL, COM1, \\.\pipe\x) is never
// opened and stands for a device. A file's identity is its volume's serial number and its file index.
namespace files {

// An existing regular file (after following links) that can be opened for its attributes only. A
// pipe, a socket or a device is no file to convert: reading one could wait for ever.
bool IsExistingFile(const QString& path);

// Why nothing can be reached at a path, as far as the system tells: a path that leads to something
// has none.
enum class PathProblem { None, NotFound, DanglingLink, LinkLoop, NameTooLong, NoAccess, Other };
PathProblem problemOf(const QString& path);

// Whether something exists at the path, after following links; whether that is a folder.
bool exists(const QString& path);
bool isFolder(const QString& path);

// The identity of a file or folder, so that two paths (through links, or spelt differently) can be
// told to lead to the same one.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};
// After following links; nothing when the path leads nowhere.
std::optional<FileId> fileIdOf(const QString& path);
// The same for a folder only.
std::optional<FileId> folderIdOf(const QString& path);

// Throws StepFailure, describing what stands at the path, unless it is a regular file (after
// following links) of at most maxBytes. Opens nothing, so a pipe or a device can't make it wait.
void checkSmallRegularFile(const QString& path, qsizetype maxBytes);
// Reads such a file whole, without ever blocking on what stands at the path; throws as above.
QByteArray readSmallRegularFile(const QString& path, qsizetype maxBytes);

// The first `count` bytes of a regular file (after following links), fewer when it is shorter; nothing
// when no regular file can be opened and read there. Never waits on a pipe or a device.
std::optional<QByteArray> firstBytesOfFile(const QString& path, qsizetype count);

// Something other than a regular file (a pipe, a device, a folder) stands at the path.
bool isSomethingOtherThanAFile(const QString& path);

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

// Removes the regular files of the folder whose names start with `prefix` and end with `suffix`, never
// following a link. Returns each one that could not be removed, as its path, ": " and the reason.
QStringList removeFilesNamed(const QString& folder, const QByteArray& prefix, const QByteArray& suffix);

// The process's working folder, byte for byte; the empty text when it can't be named (it was
// removed, or it is too long).
QString currentFolder();

// The longest path the platform accepts, in encoded bytes including the closing NUL; on Windows in
// UTF-16 units (32767, the \\?\ form's limit), which encodedLength counts there too.
int maxPathLength();
qsizetype encodedLength(const QString& path);

} // namespace files
