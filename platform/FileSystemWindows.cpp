#include "platform/FileSystem.h"

#include "platform/NativePath.h"
#include "platform/StepFailure.h"
#include "platform/Win32Support.h"

#include <algorithm>

namespace files {

namespace {

using win32::UniqueHandle;

enum class Kind { File, Folder, Pipe, Device, Other };

// What stands at a path after following links. An identity only where the system gives one.
struct Status {
    Kind kind = Kind::Other;
    qint64 size = 0;
    std::optional<FileId> id;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isFolderAttribute(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

qint64 sizeOf(DWORD high, DWORD low) {
    return static_cast<qint64>(static_cast<std::uint64_t>(high) << 32 | low);
}

// Opens what the path leads to, following links; a folder too, which only backup semantics opens. A
// device is never opened. Fails with ERROR_FILE_NOT_FOUND for the empty path.
UniqueHandle openPath(const QString& path, DWORD access, DWORD flags = 0) {
    if (path.isEmpty()) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return UniqueHandle();
    }
    return UniqueHandle(::CreateFileW(win32::systemPath(path).c_str(), access, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

std::optional<Status> statusOfHandle(HANDLE handle) {
    switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return Status{Kind::Pipe, 0, std::nullopt};
    case FILE_TYPE_CHAR:
        return Status{Kind::Device, 0, std::nullopt};
    default:
        return Status{Kind::Other, 0, std::nullopt};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return Status{isFolderAttribute(info.dwFileAttributes) ? Kind::Folder : Kind::File,
                  sizeOf(info.nFileSizeHigh, info.nFileSizeLow),
                  FileId{info.dwVolumeSerialNumber,
                         static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow}};
}

// After following links. An open for attributes only never waits; a device's name is not opened at
// all. What can't be opened even so (a file another program holds without sharing) is told by its
// attributes alone, when no link stands in between.
std::optional<Status> statusOf(const QString& path) {
    if (!path.isEmpty() && win32::isDevicePath(path))
        return Status{Kind::Device, 0, std::nullopt};
    if (const UniqueHandle handle = openPath(path, FILE_READ_ATTRIBUTES))
        return statusOfHandle(handle.get());
    const DWORD error = ::GetLastError();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
        !::GetFileAttributesExW(win32::systemPath(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::SetLastError(error);
        return std::nullopt;
    }
    return Status{isFolderAttribute(data.dwFileAttributes) ? Kind::Folder : Kind::File,
                  sizeOf(data.nFileSizeHigh, data.nFileSizeLow), std::nullopt};
}

QString describeKind(Kind kind) {
    switch (kind) {
    case Kind::Folder:
        return QStringLiteral("a folder");
    case Kind::Pipe:
        return QStringLiteral("a pipe");
    case Kind::Device:
        return QStringLiteral("a device");
    case Kind::File:
    case Kind::Other:
        break;
    }
    return QStringLiteral("not a regular file");
}

// Longer than the system takes, as a whole or in one of its names.
bool isTooLong(const QString& path) {
    if (static_cast<qsizetype>(win32::systemPath(path).size()) >= win32::LongestPath)
        return true;
    qsizetype nameLength = 0;
    for (const QChar c : path) {
        nameLength = c == u'/' || c == u'\\' ? 0 : nameLength + 1;
        if (nameLength > win32::LongestName)
            return true;
    }
    return false;
}

bool isNotFound(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    // A name no file can have (one holding "?" or "<") is one no file has.
    case ERROR_INVALID_NAME:
        return true;
    default:
        return false;
    }
}

ListingFailure failureOf(DWORD error) {
    if (error == ERROR_ACCESS_DENIED)
        return ListingFailure::PermissionDenied;
    return isNotFound(error) ? ListingFailure::PathNotFound : ListingFailure::Other;
}

QString withSeparator(const QString& folder) {
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

// The folder's entries as the system lists them, "." and ".." left out; `entry` sees each and says
// whether to go on. ERROR_SUCCESS when the whole folder was listed.
template <typename Visit> DWORD forEachEntry(const QString& folder, Visit entry) {
    if (folder.isEmpty())
        return ERROR_PATH_NOT_FOUND;
    std::wstring pattern = win32::systemPath(folder);
    if (!pattern.ends_with(L'\\') && !pattern.ends_with(L'/'))
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const win32::FindHandle listing(::FindFirstFileExW(
        pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!listing) {
        const DWORD error = ::GetLastError();
        // A drive's empty root lists nothing at all, not even ".".
        return error == ERROR_FILE_NOT_FOUND && isFolder(folder) ? ERROR_SUCCESS : error;
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L".." && !entry(found))
            return ERROR_SUCCESS;
    } while (::FindNextFileW(listing.get(), &found));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

} // namespace

bool IsExistingFile(const QString& path) {
    const auto status = statusOf(path);
    return status && status->kind == Kind::File;
}

PathProblem problemOf(const QString& path) {
    if (path.isEmpty())
        return PathProblem::NotFound;
    if (isTooLong(path))
        return PathProblem::NameTooLong;
    if (statusOf(path))
        return PathProblem::None;
    const DWORD error = ::GetLastError();
    if (isNotFound(error)) {
        // The name itself is there, as a link to nothing.
        const DWORD attributes = ::GetFileAttributesW(win32::systemPath(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? PathProblem::DanglingLink
                   : PathProblem::NotFound;
    }
    switch (error) {
    case ERROR_CANT_RESOLVE_FILENAME:
        return PathProblem::LinkLoop;
    case ERROR_FILENAME_EXCED_RANGE:
        return PathProblem::NameTooLong;
    case ERROR_ACCESS_DENIED:
        return PathProblem::NoAccess;
    default:
        return PathProblem::Other;
    }
}

bool exists(const QString& path) {
    return statusOf(path).has_value();
}

bool isFolder(const QString& path) {
    const auto status = statusOf(path);
    return status && status->kind == Kind::Folder;
}

std::optional<FileId> fileIdOf(const QString& path) {
    const auto status = statusOf(path);
    return status ? status->id : std::nullopt;
}

std::optional<FileId> folderIdOf(const QString& path) {
    const auto status = statusOf(path);
    return status && status->kind == Kind::Folder ? status->id : std::nullopt;
}

namespace {

// Refuses, in the words of the error report, what is not a regular file of at most maxBytes.
void checkSmallRegularFile(const Status& status, const QString& path, qsizetype maxBytes) {
    if (status.kind != Kind::File)
        throw StepFailure(QStringLiteral("Not a regular file (") + describeKind(status.kind) +
                          QStringLiteral("): ") + path);
    if (status.size > maxBytes)
        throw StepFailure(QStringLiteral("File larger than %1 bytes: ").arg(maxBytes) + path);
}

[[noreturn]] void failOn(const QString& path) {
    throw StepFailure(win32::describeError(::GetLastError(), path));
}

// Reads up to `count` bytes from the start of an open file; nothing when a read fails.
std::optional<QByteArray> readUpTo(HANDLE file, qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < count) {
        const DWORD asked = static_cast<DWORD>(std::min<qsizetype>(count - done, 1 << 20));
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data() + done, asked, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break; // it shrank meanwhile: what was there is all there is
        done += got;
    }
    bytes.truncate(done);
    return bytes;
}

// Opened for reading only once the handle shows a file on disk: the kind is asked of the open file, so
// nothing can take the checked file's place in between.
UniqueHandle openForReading(const QString& path) {
    if (!path.isEmpty() && win32::isDevicePath(path)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return UniqueHandle();
    }
    return openPath(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
}

} // namespace

void checkSmallRegularFile(const QString& path, qsizetype maxBytes) {
    const auto status = statusOf(path);
    if (!status)
        failOn(path);
    checkSmallRegularFile(*status, path, maxBytes);
}

QByteArray readSmallRegularFile(const QString& path, qsizetype maxBytes) {
    checkSmallRegularFile(path, maxBytes);
    const UniqueHandle file = openForReading(path);
    if (!file)
        failOn(path);
    const auto status = statusOfHandle(file.get());
    if (!status)
        failOn(path);
    checkSmallRegularFile(*status, path, maxBytes);
    const std::optional<QByteArray> bytes = readUpTo(file.get(), status->size);
    if (!bytes)
        failOn(path);
    return *bytes;
}

std::optional<QByteArray> firstBytesOfFile(const QString& path, qsizetype count) {
    const UniqueHandle file = openForReading(path);
    if (!file)
        return std::nullopt;
    const auto status = statusOfHandle(file.get());
    if (!status || status->kind != Kind::File)
        return std::nullopt;
    return readUpTo(file.get(), count);
}

bool isSomethingOtherThanAFile(const QString& path) {
    const auto status = statusOf(path);
    return status && status->kind != Kind::File;
}

DirectoryListing listDirectory(const QString& folder) {
    DirectoryListing listing;
    const QString separated = withSeparator(folder);
    const DWORD error = forEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        const QString name = win32::fromWide(found.cFileName);
        // A link to a folder is a folder when what it leads to is one.
        const bool folderEntry = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                     ? isFolder(separated + name)
                                     : isFolderAttribute(found.dwFileAttributes);
        listing.entries.push_back({encodePath(name), folderEntry});
        return true;
    });
    if (error != ERROR_SUCCESS)
        listing.failure = failureOf(error);
    return listing;
}

QStringList removeFilesNamed(const QString& folder, const QByteArray& prefix, const QByteArray& suffix) {
    QStringList notRemoved;
    const QString separated = withSeparator(folder);
    forEachEntry(folder, [&](const WIN32_FIND_DATAW& found) {
        const QString name = win32::fromWide(found.cFileName);
        const QByteArray encoded = encodePath(name);
        // A link is never followed, nor removed: only what the converter writes, files of its own.
        constexpr DWORD NotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!encoded.startsWith(prefix) || !encoded.endsWith(suffix) ||
            encoded.size() < prefix.size() + suffix.size() || (found.dwFileAttributes & NotAFile) != 0)
            return true;
        const QString path = separated + name;
        if (::DeleteFileW(win32::systemPath(path).c_str()))
            return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            notRemoved.append(path + QStringLiteral(": ") + win32::errorText(error));
        return true;
    });
    return notRemoved;
}

QString currentFolder() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return QString();
    std::wstring folder(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
    if (length == 0 || length >= size)
        return QString();
    return win32::fromWide(folder.data(), length);
}

int maxPathLength() {
    return win32::LongestPath;
}

// In UTF-16 units, as the system is given it.
qsizetype encodedLength(const QString& path) {
    return static_cast<qsizetype>(win32::systemPath(path).size());
}

} // namespace files
