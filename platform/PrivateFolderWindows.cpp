#include "platform/PrivateFolder.h"

#include "platform/FileDescriptor.h"
#include "platform/StepFailure.h"
#include "platform/Win32Support.h"

#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <cstddef>
#include <vector>

namespace {

using win32::UniqueHandle;

QString describeError(DWORD error, const QString& path) {
    return win32::describeError(error, QDir::toNativeSeparators(path));
}

QString joined(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

[[noreturn]] void refuse(const QString& folder) {
    throw StepFailure(QStringLiteral("Permission denied: ") + QDir::toNativeSeparators(folder) +
                      QStringLiteral(" is not a private folder of this user"));
}

struct LocalFreer {
    void operator()(wchar_t* memory) const { ::LocalFree(memory); }
};

// This user's security identifier ("S-1-5-21-..."), which no other account shares; the user's name
// where the process's token can't be read.
QString userTag() {
    HANDLE opened = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        const UniqueHandle token(opened);
        DWORD size = 0;
        ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::vector<std::byte> user(size);
        wchar_t* text = nullptr;
        if (size > 0 && ::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size) &&
            ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
            const std::unique_ptr<wchar_t, LocalFreer> sid(text);
            return win32::fromWide(sid.get());
        }
    }
    wchar_t name[257] = {};
    DWORD length = static_cast<DWORD>(std::size(name));
    return ::GetUserNameW(name, &length) ? win32::fromWide(name) : QStringLiteral("user");
}

// Opening the name itself, never what a reparse point there leads to, and asking the open folder
// closes the gap between a check of the name and its use.
void checkPrivate(const QString& folder) {
    const UniqueHandle opened(
        ::CreateFileW(win32::systemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened)
        throw StepFailure(describeError(::GetLastError(), folder));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(opened.get(), &info))
        throw StepFailure(describeError(::GetLastError(), folder));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        refuse(folder);
}

QString randomPart() {
    static constexpr char Characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString part;
    for (int i = 0; i < 6; ++i)
        part += QLatin1Char(Characters[QRandomGenerator::system()->bounded(int(std::size(Characters)) - 1)]);
    return part;
}

class TemporaryName {
public:
    explicit TemporaryName(std::wstring name) : m_name(std::move(name)) {}
    ~TemporaryName() {
        if (!m_kept)
            ::DeleteFileW(m_name.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    void keep() { m_kept = true; }

private:
    std::wstring m_name;
    bool m_kept = false;
};

void writeAll(HANDLE file, const QByteArray& bytes, const QString& path) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const DWORD asked = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.constData() + done, asked, &written, nullptr))
            throw StepFailure(describeError(::GetLastError(), path));
        done += written;
    }
}

} // namespace

QString temporaryFolder() {
    // The size it needs, closing NUL included; then the path, without it.
    const DWORD size = ::GetTempPathW(0, nullptr);
    std::wstring folder(size, L'\0');
    const DWORD length = size > 0 ? ::GetTempPathW(size, folder.data()) : 0;
    folder.resize(length < size ? length : 0);
    QString path = QDir::fromNativeSeparators(win32::fromWide(folder.data(), std::ssize(folder)));
    // "C:\...\Temp\" without its last separator, as TEMP itself reads; a drive's root keeps it.
    if (path.endsWith(u'/') && path.size() > 3)
        path.chop(1);
    return path;
}

QString privateTempFolder() {
    const QString folder = joined(temporaryFolder(), QStringLiteral("pellucine-") + userTag());
    if (!::CreateDirectoryW(win32::systemPath(folder).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        throw StepFailure(describeError(::GetLastError(), folder));
    checkPrivate(folder);
    return folder;
}

void replaceFileAtomically(const QString& path, const QByteArray& bytes) {
    const std::wstring target = win32::systemPath(path);
    const std::wstring temporary = win32::systemPath(path + QLatin1Char('.') + randomPart());
    TemporaryName cleanup(temporary);
    // Declared after its name, so that it is closed before the name is removed.
    UniqueHandle file(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        cleanup.keep(); // nothing was made, and what stands there is another's
        throw StepFailure(describeError(::GetLastError(), path));
    }
    writeAll(file.get(), bytes, path);
    if (!::CloseHandle(file.release()))
        throw StepFailure(describeError(::GetLastError(), path));
    // Renames over what is at path: a symbolic link there is replaced, never followed.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw StepFailure(describeError(::GetLastError(), path));
    cleanup.keep();
}

namespace {

const QString RunFolderPrefix = QStringLiteral("run-");

// A run holds its folder open without letting anyone delete it: so another run can neither remove it nor
// take it for one left behind.
UniqueHandle holdFolder(const QString& folder) {
    return UniqueHandle(::CreateFileW(win32::systemPath(folder).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool markForDeletion(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The names in a folder, without "." and "..", each with its attributes.
std::vector<WIN32_FIND_DATAW> entriesOf(const QString& folder) {
    std::vector<WIN32_FIND_DATAW> entries;
    const std::wstring pattern = win32::systemPath(joined(folder, QStringLiteral("*")));
    WIN32_FIND_DATAW found{};
    const win32::FindHandle listing(
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
    if (!listing)
        return entries;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..")
            entries.push_back(found);
    } while (::FindNextFileW(listing.get(), &found));
    return entries;
}

// The names of the files (not folders) in a folder open for listing. Read through the handle: a listing
// by name opens the folder again, which the handle's leave to delete may refuse.
std::vector<QString> filesIn(HANDLE folder) {
    std::vector<QString> names;
    std::vector<std::byte> buffer(64 * 1024);
    for (auto kind = FileIdBothDirectoryRestartInfo;
         ::GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()));
         kind = FileIdBothDirectoryInfo) {
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            if ((entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                names.push_back(win32::fromWide(entry->FileName, entry->FileNameLength / sizeof(wchar_t)));
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    return names;
}

// Removes a folder left by a run that no longer runs: one nobody holds. Opening it for deletion is what
// tells: a live run's hold refuses that open, and once it is open no run can take hold of it.
void removeIfAbandoned(const QString& folder) {
    const UniqueHandle taken(::CreateFileW(
        win32::systemPath(folder).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!taken || !::GetFileInformationByHandle(taken.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return;
    // Its files, and a link among them as the link itself; a folder in it keeps it.
    for (const QString& name : filesIn(taken.get()))
        ::DeleteFileW(win32::systemPath(joined(folder, name)).c_str());
    markForDeletion(taken.get());
}

void removeAbandonedRunFolders(const QString& privateFolder) {
    for (const WIN32_FIND_DATAW& entry : entriesOf(privateFolder)) {
        const QString name = win32::fromWide(entry.cFileName);
        if (name.startsWith(RunFolderPrefix) && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            removeIfAbandoned(joined(privateFolder, name));
    }
}

} // namespace

RunFolder RunFolder::create() {
    const QString privateFolder = privateTempFolder();
    removeAbandonedRunFolders(privateFolder);
    // Made under its final name and then held. Another run that cleans up in between may take the empty
    // folder for one left behind and remove it; then holding it fails, and another name is tried.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = joined(privateFolder, RunFolderPrefix + randomPart());
        if (!::CreateDirectoryW(win32::systemPath(path).c_str(), nullptr)) {
            error = ::GetLastError();
            if (error == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        UniqueHandle held = holdFolder(path);
        if (!held) {
            error = ::GetLastError();
            continue;
        }
        const int lock = ::_open_osfhandle(reinterpret_cast<intptr_t>(held.get()), _O_RDONLY);
        if (lock < 0) {
            error = ERROR_TOO_MANY_OPEN_FILES;
            markForDeletion(held.get());
            break;
        }
        held.release();
        return RunFolder(path, FileDescriptor(lock));
    }
    throw StepFailure(describeError(error, privateFolder));
}

RunFolder::RunFolder(QString path, FileDescriptor lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}
RunFolder::RunFolder(RunFolder&&) noexcept = default;
RunFolder::~RunFolder() = default;

void RunFolder::remove() {
    // Through the handle that holds it: a removal by name asks to delete, which the hold refuses.
    if (!m_lock.valid())
        return;
    if (markForDeletion(reinterpret_cast<HANDLE>(::_get_osfhandle(m_lock.get()))))
        m_lock.reset(); // it goes as the handle closes
}
