/*
 * Answers questions about paths on POSIX systems, and reads, lists and removes files, turning each
 * path into the file system's bytes with encodePath first. Most queries go through stat, which
 * follows links, and they report an empty or missing path as absent rather than failing. The
 * readers open the path first and check the open descriptor, so the kind and size they check
 * belong to the file they actually read. The reading steps throw StepFailure with the system's
 * error text and the path, while listing and removal report problems in their return values.
 */
#include "platform/FileSystem.h"

#include "platform/FileDescriptor.h"
#include "platform/NativePath.h"
#include "platform/StepFailure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QByteArray encoded(const QString& path) {
    return encodePath(path);
}

std::optional<struct stat> statOf(const QString& path) {
    struct stat info {};
    // The empty path is refused before the call, so it reads as absent. Because stat follows
    // links, a link reports what it leads to, and a dangling link reads as absent too.
    if (path.isEmpty() || ::stat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// Device and inode together identify a file, so two paths with equal ids lead to the same file
// whatever links they pass through.
FileId idOf(const struct stat& info) {
    return FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

QString describeKind(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    // The fallback covers any kind not named above; here it is only reached with modes that
    // already failed S_ISREG.
    return QStringLiteral("not a regular file");
}

// Maps an errno from opendir to the three listing outcomes; for example, ENOTDIR, a path running
// through a regular file, counts as not found just like ENOENT.
ListingFailure failureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ListingFailure::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return ListingFailure::PathNotFound;
    default:
        return ListingFailure::Other;
    }
}

bool isDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// d_type is only a hint. A link or DT_UNKNOWN needs fstatat, which follows links relative to the
// open folder, so a link to a folder counts as a folder and a dangling link does not.
bool entryIsFolder(int folderFd, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat target {};
    return ::fstatat(folderFd, entry.d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
}

} // namespace

bool IsExistingFile(const QString& path) {
    if (path.isEmpty())
        return false;
    // O_PATH opens without asking for read or write access, as an attributes-only open does.
    const FileDescriptor fd(::open(encoded(path).constData(), O_PATH | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat info {};
    // Only a regular file passes; a folder or a pipe opens fine with O_PATH but fails here.
    return ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
}

PathProblem problemOf(const QString& path) {
    struct stat info {};
    const QByteArray native = encoded(path);
    if (path.isEmpty())
        return PathProblem::NotFound;
    if (::stat(native.constData(), &info) == 0)
        return PathProblem::None;
    // errno still holds the stat failure, since nothing runs in between.
    switch (errno) {
    case ELOOP:
        return PathProblem::LinkLoop;
    case ENAMETOOLONG:
        return PathProblem::NameTooLong;
    case EACCES:
        return PathProblem::NoAccess;
    case ENOENT:
    case ENOTDIR:
        // The name itself is there, as a link to nothing.
        return ::lstat(native.constData(), &info) == 0 && S_ISLNK(info.st_mode) ? PathProblem::DanglingLink
                                                                                : PathProblem::NotFound;
    default:
        return PathProblem::Other;
    }
}

bool exists(const QString& path) {
    return statOf(path).has_value();
}

bool isFolder(const QString& path) {
    const auto info = statOf(path);
    return info && S_ISDIR(info->st_mode);
}

std::optional<FileId> fileIdOf(const QString& path) {
    const auto info = statOf(path);
    return info ? std::optional(idOf(*info)) : std::nullopt;
}

std::optional<FileId> folderIdOf(const QString& path) {
    const auto info = statOf(path);
    return info && S_ISDIR(info->st_mode) ? std::optional(idOf(*info)) : std::nullopt;
}

namespace {

// Refuses, in the words of the error report, what is not a regular file of at most maxBytes.
void checkSmallRegularFile(const struct stat& info, const QString& path, qsizetype maxBytes) {
    if (!S_ISREG(info.st_mode))
        throw StepFailure(QStringLiteral("Not a regular file (") + describeKind(info.st_mode) +
                          QStringLiteral("): ") + path);
    // The size is compared before any buffer is made, so an oversized file is refused unread; with
    // maxBytes 1024, a 1025-byte file is refused and one of exactly 1024 bytes is taken.
    if (info.st_size > maxBytes)
        throw StepFailure(QStringLiteral("File larger than %1 bytes: ").arg(maxBytes) + path);
}

// Reads errno at once, so it must be called straight after the failing call, before anything else
// can change errno.
[[noreturn]] void failOn(const QString& path) {
    throw StepFailure(qt_error_string(errno) + QStringLiteral(": ") + path);
}

} // namespace

void checkSmallRegularFile(const QString& path, qsizetype maxBytes) {
    const auto info = statOf(path);
    if (!info)
        failOn(path);
    checkSmallRegularFile(*info, path, maxBytes);
}

QByteArray readSmallRegularFile(const QString& path, qsizetype maxBytes) {
    // Opening a pipe for reading would wait for a writer; without blocking it opens at once.
    const FileDescriptor file(
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // The checks run on the descriptor, not the path, so the file checked is the file read even if
    // the path is replaced meanwhile.
    if (!file.valid() || ::fstat(file.get(), &info) != 0)
        failOn(path);
    checkSmallRegularFile(info, path, maxBytes);
    // Sized from fstat, and the loop reads until the buffer is full or the file ends. With 100
    // bytes expected and 60 read, truncate leaves 60; a file that grew is read only up to the size
    // seen.
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        // A read interrupted by a signal is retried, not treated as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failOn(path);
        if (got == 0)
            break; // it shrank meanwhile: what was there is all there is
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// Unlike readSmallRegularFile, this sets no size limit and reports every failure, a non-regular
// file included, as nullopt. A file shorter than count yields what it has: count 16 on a 5-byte
// file gives 5 bytes.
std::optional<QByteArray> firstBytesOfFile(const QString& path, qsizetype count) {
    const FileDescriptor file(
        ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < count) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

bool isSomethingOtherThanAFile(const QString& path) {
    const auto info = statOf(path);
    // A missing path answers false; only an existing target that is not a regular file answers
    // true.
    return info && !S_ISREG(info->st_mode);
}

DirectoryListing listDirectory(const QString& folder) {
    DirectoryListing listing;
    // The empty folder is never passed to opendir and is reported as not found; failureOf reads
    // errno straight after opendir.
    const DirectoryHandle dir(folder.isEmpty() ? nullptr : ::opendir(encoded(folder).constData()));
    if (!dir) {
        listing.failure = folder.isEmpty() ? ListingFailure::PathNotFound : failureOf(errno);
        return listing;
    }
    const int folderFd = ::dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first and only a
        // real error leaves it set.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                listing.failure = ListingFailure::Other;
            break;
        }
        if (isDot(entry->d_name))
            continue;
        // Names are kept as the raw bytes the system gave, so any name can be opened again later.
        listing.entries.push_back({QByteArray(entry->d_name), entryIsFolder(folderFd, *entry)});
    }
    return listing;
}

QStringList removeFilesNamed(const QString& folder, const QByteArray& prefix, const QByteArray& suffix) {
    QStringList notRemoved;
    const DirectoryHandle dir(::opendir(encoded(folder).constData()));
    if (!dir)
        return notRemoved;
    const int folderFd = ::dirfd(dir.get());
    for (;;) {
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        struct stat info {};
        // The length test keeps prefix and suffix from overlapping: with prefix "ab" and suffix
        // "bc", the name "abc" matches both but has 3 bytes, under 4, and is skipped.
        // AT_SYMLINK_NOFOLLOW makes a link fail S_ISREG, so links are neither followed nor
        // removed; folders and the dot entries fail it too.
        if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
            name.size() < prefix.size() + suffix.size() ||
            ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A file that vanished before unlinkat counts as removed. Any other failure is reported,
        // with errno saved before building the message can change it.
        if (::unlinkat(folderFd, entry->d_name, 0) == 0 || errno == ENOENT)
            continue;
        const int error = errno;
        const QString separated = folder.endsWith(u'/') ? folder : folder + u'/';
        notRemoved.append(separated + decodePath(name) + QStringLiteral(": ") + qt_error_string(error));
    }
    return notRemoved;
}

QString currentFolder() {
    // getcwd with a null buffer and size 0 allocates a buffer of the needed size, which the
    // unique_ptr frees; on failure the result is an empty string.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? decodePath(folder.get()) : QString();
}

int maxPathLength() {
    return PATH_MAX;
}

// Counts bytes as the file system holds them, so a non-ASCII character counts 2 to 4 and an
// escaped byte counts 1.
qsizetype encodedLength(const QString& path) {
    return encoded(path).size();
}

} // namespace files
